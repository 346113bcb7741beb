#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

// The server of the virtual CAN bus. Qt's virtual CAN clients and ours connect to it unchanged;
// it checks every line and passes on only well-formed frames, to the other clients of the
// frame's interface. Whatever a client sends, the server keeps serving the others.
class CanHub : public QObject
{
    Q_OBJECT

public:
    explicit CanHub(QObject *parent = nullptr);
    ~CanHub() override;

    // On the loopback address only. False, with the reason, when the port is taken.
    bool listen(quint16 port, QString *why);
    quint16 port() const { return server.serverPort(); }
    int clientCount() const { return int(clients.size()); }

    // idle() once no client has been connected for ms (0: never).
    void setIdleExit(int ms);

signals:
    void idle();

private:
    struct Client
    {
        QByteArray input;
        bool discardingLine = false;
        QSet<QByteArray> interfaces;
        QElapsedTimer since;
    };

    void acceptClients();
    void readClient(QTcpSocket *socket);
    static void listen(Client &client, const QByteArray &interface);
    void handleLine(QTcpSocket *from, Client &client, QByteArrayView line);
    void catchUpNewcomers(QTcpSocket *from);
    void forward(QTcpSocket *from, const QByteArray &interface, const QByteArray &line);
    void dropClient(QTcpSocket *socket);
    void updateIdleTimer();

    QTcpServer server;
    QHash<QTcpSocket *, Client> clients;
    QTimer idleTimer;
};
