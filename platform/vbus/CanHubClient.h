#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <deque>

class QSocketNotifier;

// One connection to the bus server: its socket, the unfinished end of what it sent, and the
// lines it has yet to be sent. Nothing here ever blocks: reading stops at a budget or when the
// socket has nothing more, writing stops when the socket takes no more.
class CanHubClient : public QObject
{
    Q_OBJECT

public:
    // Takes the connected, non-blocking socket.
    CanHubClient(int fd, quint64 number, QObject *parent = nullptr);
    ~CanHubClient() override;

    // "client 7 (port 40312)", for the server's messages.
    QString name() const;
    int descriptor() const { return fd; }
    qint64 ageMs() const { return age.elapsed(); }

    QList<QByteArray> interfaces;
    // Whether it has said anything well-formed: named an interface or sent a frame.
    bool introduced = false;

    // Complete lines read so far, without their line feeds; cleared by the caller.
    QList<QByteArray> lines;
    // Reads at most budget bytes into lines and says how many it took. Once the peer has closed
    // (or reset) the connection, hasEnded() says so, and everything it sent is among lines.
    qsizetype read(qsizetype budget);
    bool hasEnded() const { return ended; }
    // Whether the peer has closed or reset the connection; what it sent may still wait to be read.
    bool peerHasLeft();

    // Appends a line to what the peer is still to be sent; nothing once it can take no more.
    void queue(const QByteArray &line);
    qint64 backlog() const { return queuedBytes; }
    // The most it has been behind since the last time it caught up.
    qint64 peakBacklog() const { return peak; }
    // How long it has been behind without catching up; -1 when it has nothing waiting.
    qint64 behindNs() const { return behind.isValid() ? behind.nsecsElapsed() : -1; }
    // Writes what the socket takes now; the write notifier carries on with the rest.
    void flush();
    // The peer can no longer be written to: it reset the connection.
    bool isDeaf() const { return deaf; }

    // Both stop watching the socket and close it at once. A close lets the peer read to the end
    // of what it was sent; it is for a connection whose input has been read to its end, as
    // unread input makes the kernel reset it all the same.
    void close();
    // A reset drops what the peer has not taken and tells it it was turned away.
    void reset();

signals:
    void readable(CanHubClient *client);
    // Emitted by flush when the backlog has gone, with how far behind the client had been.
    void caughtUp(CanHubClient *client, qint64 peakBacklog);

private:
    void takeLines(QByteArrayView data);
    void watchWrites(bool on);
    void release(bool abortive);

    int fd = -1;
    quint64 number = 0;
    quint16 peerPort = 0;
    QElapsedTimer age;
    QSocketNotifier *readNotifier = nullptr;
    QSocketNotifier *writeNotifier = nullptr;

    QByteArray partial;
    bool discardingLine = false;
    bool ended = false;
    bool left = false;

    std::deque<QByteArray> output;
    qsizetype writtenOfFront = 0;
    qint64 queuedBytes = 0;
    qint64 peak = 0;
    QElapsedTimer behind;
    bool deaf = false;
};
