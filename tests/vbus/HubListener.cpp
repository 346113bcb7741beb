/*
 * Starts a reader thread on construction that reads the socket until it closes or is shut down.
 * The thread counts every newline received, and when lines are kept, it gathers complete lines
 * into a set under the mutex. heard() copies that set under the same lock.
 */
#include "HubListener.h"

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

HubListener::HubListener(int fd, bool keepLines) : fd(fd), keep(keepLines)
{
    reader = std::thread([this] { run(); });
}

HubListener::~HubListener()
{
    ::shutdown(fd, SHUT_RDWR);
    reader.join();
    ::close(fd);
}

QSet<QByteArray> HubListener::heard() const
{
    const std::lock_guard lock(mutex);
    return lines;
}

int HubListener::heardStartingWith(const char *prefix) const
{
    const QSet<QByteArray> all = heard();
    return int(std::count_if(all.cbegin(), all.cend(), [prefix](const QByteArray &line) {
        return line.startsWith(prefix);
    }));
}

void HubListener::run()
{
    QByteArray partial;
    char buffer[65536];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        const QByteArrayView data(buffer, got);
        lineCount += data.count('\n');
        if (!keep)
            continue;
        partial += data;
        // Only text up to the last newline is split; a trailing unfinished line waits in partial
        // for the next read.
        const qsizetype end = partial.lastIndexOf('\n');
        if (end < 0)
            continue;
        const std::lock_guard lock(mutex);
        for (const QByteArray &line : partial.first(end).split('\n'))
            lines.insert(line);
        partial.remove(0, end + 1);
    }
}
