#pragma once

#include <QByteArray>
#include <QCanBusFrame>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A stand-in for the bus server that the test steers: it keeps the frames its clients send
// on can0, floods them with frames of its own, and cuts them off the way a server cuts off a
// client that falls behind.
class TestHub : public QObject
{
    Q_OBJECT

public:
    explicit TestHub(QObject *parent = nullptr);

    // On a free loopback port.
    bool listen();
    // The bus as TARVIX_CAN names it.
    QString busChoice() const;

    int clientCount() const { return int(clients.size()); }
    // Connections that said they listen to can0, over the hub's life.
    int joins() const { return joinCount; }
    QList<QCanBusFrame> frames() const { return received; }

    // Every client is aborted at once, as a server does with one that no longer reads.
    void cutAll();
    // count frames to every client: what the connection takes goes at once, the hub holds the rest.
    void flood(int count);
    // Bytes sent to the clients that none has read yet: those the hub still holds and those the
    // kernel holds between them.
    qint64 unread() const;

private:
    void accept();
    void read(QTcpSocket *client);

    QTcpServer server;
    QList<QTcpSocket *> clients;
    QHash<QTcpSocket *, QByteArray> input;
    QList<QCanBusFrame> received;
    int joinCount = 0;
};
