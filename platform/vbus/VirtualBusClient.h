#pragma once

#include "VirtualBusAddress.h"

#include <QByteArray>
#include <QCanBusFrame>
#include <QList>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A client of the virtual CAN bus that reads its socket on a thread of its own, as an adapter's
// driver fills its receive queue while the program is busy. Every line from the server is
// checked before it becomes a frame. When the queue is full the thread stops reading, so a slow
// consumer holds the sender back instead of losing frames. No Qt object lives on that thread.
class VirtualBusClient
{
public:
    // A frame's arrival time on the monotonic clock, as every reader of the bus stamps it.
    static QCanBusFrame::TimeStamp receiveTime();

    enum class State { Unconnected, Connected, Lost };
    enum class WriteResult { Queued, NotConnected, BufferFull, NotCarried };

    explicit VirtualBusClient(std::size_t queueCapacity = 32768);
    ~VirtualBusClient();
    VirtualBusClient(const VirtualBusClient &) = delete;
    VirtualBusClient &operator=(const VirtualBusClient &) = delete;

    // Called on the reader thread: after frames were queued, and once when the bus is lost.
    // Set them before open().
    void setReceiveHandler(std::function<void()> handler) { onReceived = std::move(handler); }
    void setLostHandler(std::function<void()> handler) { onLost = std::move(handler); }

    // Connects within timeoutMs, starting the bus server when a loopback address has none.
    // False with the reason in *why otherwise.
    bool open(const VirtualBusAddress &address, QString *why, int timeoutMs = 3000);
    void close();

    State state() const { return currentState.load(); }
    QString lostReason() const;

    WriteResult write(const QCanBusFrame &frame);
    // Waits until everything written so far has been taken in by the server's end of the
    // connection (acknowledged by its host). False when the connection has ended or broken,
    // or is still behind after timeoutMs. Not on the reader's thread.
    bool waitForWritten(int timeoutMs);

    // Any thread. Each received frame carries its receive time (monotonic clock).
    bool take(QCanBusFrame *frame);
    QList<QCanBusFrame> takeAll();
    std::size_t queued() const;
    std::size_t capacity() const { return queueCapacity; }

private:
    void run();
    void readSocket();
    void processInput();
    void flushOutput();
    void flushBeforeClosing();
    void markLost(const QString &reason);
    bool queueHasRoom() const;
    void wake();

    const std::size_t queueCapacity;
    std::function<void()> onReceived;
    std::function<void()> onLost;
    QByteArray interface;

    int socketFd = -1;
    int wakeFd = -1;
    std::thread reader;
    std::atomic<bool> stopping = false;
    std::atomic<State> currentState = State::Unconnected;

    mutable std::mutex queueMutex;
    std::deque<QCanBusFrame> queue;
    std::atomic<bool> readerWaitsForRoom = false;

    mutable std::mutex outMutex;
    QByteArray output;
    QString reasonLost;

    // Reader thread only.
    QByteArray input;
    bool discardingLine = false;
};
