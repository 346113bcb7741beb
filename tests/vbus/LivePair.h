#pragma once

#include <QtGlobal>

#include <atomic>
#include <thread>
#include <vector>

// A sender and a reader of one interface on the hub: how long each frame of a steady stream takes
// from one to the other.
class LivePair
{
public:
    struct Figures
    {
        qint64 sent = 0;
        qint64 heard = 0;
        double medianMs = 0;
        double maxMs = 0;
        int silentSeconds = 0; // whole seconds of the run in which the reader heard nothing
        int seconds = 0;
    };

    // Connects both; the sender names another interface, so that it is a client of its own.
    LivePair(quint16 port, int periodUs);
    ~LivePair();
    LivePair(const LivePair &) = delete;
    LivePair &operator=(const LivePair &) = delete;

    bool isConnected() const { return senderFd >= 0 && readerFd >= 0; }
    int readerDescriptor() const { return readerFd; }
    int senderDescriptor() const { return senderFd; }
    // Sends for that long, then waits a little for the last frames.
    Figures measure(int seconds);

private:
    void send(std::stop_token stop, int seconds);
    void read(std::stop_token stop);
    Figures figures(int seconds, qint64 sent) const;

    const int periodUs;
    int senderFd = -1;
    int readerFd = -1;
    qint64 startNs = 0;
    std::vector<std::atomic<qint64>> sentAt;  // ns from the start of the run, per frame
    std::vector<std::atomic<qint64>> heardAt; // ns, 0 while not heard
    std::atomic<qint64> heardCount = 0;
};
