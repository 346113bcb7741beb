#pragma once

#include <QByteArray>
#include <QSet>

#include <atomic>
#include <mutex>
#include <thread>

// Reads a client's socket on a thread and keeps the lines it hears, or only counts them.
class HubListener
{
public:
    // Takes the socket.
    HubListener(int fd, bool keepLines);
    ~HubListener();
    HubListener(const HubListener &) = delete;
    HubListener &operator=(const HubListener &) = delete;

    qint64 count() const { return lineCount.load(); }
    QSet<QByteArray> heard() const;
    int heardStartingWith(const char *prefix) const;

private:
    void run();

    const int fd;
    const bool keep;
    std::thread reader;
    std::atomic<qint64> lineCount = 0;
    mutable std::mutex mutex;
    QSet<QByteArray> lines;
};
