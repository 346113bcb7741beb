#pragma once

#include <QByteArray>

#include <atomic>
#include <thread>
#include <vector>

// Senders that connect to the hub over and over, each connection sending a block of frames and
// closing; at the client limit every one of them meets a full hub.
class HubFlood
{
public:
    // Each thread opens its connections, sends the block on each, then closes them all.
    HubFlood(quint16 port, int threads, int connectionsEach, qsizetype bytesEach);
    ~HubFlood();
    HubFlood(const HubFlood &) = delete;
    HubFlood &operator=(const HubFlood &) = delete;

    qint64 connections() const { return connected.load(); }

private:
    void run(std::stop_token stop);

    const quint16 port;
    const int connectionsEach;
    QByteArray block;
    std::atomic<qint64> connected = 0;
    std::vector<std::jthread> workers;
};
