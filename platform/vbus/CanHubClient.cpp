/*
 * Serves one connection on the server's side without ever blocking. read() takes bytes up to a
 * budget and splits them into lines, queue() adds outgoing lines to blocks, and flush() sends
 * until the socket takes no more. When the socket is full, flush() turns on the write notifier,
 * which calls it again. queuedBytes, peak and the behind timer track how far the peer lags.
 * flush() resets them when it catches up, and release() resets them when the socket is closed.
 */
#include "CanHubClient.h"

#include "VirtualBusLine.h"

#include <QSocketNotifier>

#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Lines are queued in blocks of this size, so that a block is given back as soon as it is sent.
constexpr qsizetype BlockSize = 64 * 1024;

} // namespace

CanHubClient::CanHubClient(int fd, quint64 number, QObject *parent)
    : QObject(parent), fd(fd), number(number)
{
    // Started at construction, so ageMs() counts from when the connection was taken in.
    age.start();
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // peerPort stays 0 when getpeername fails or the peer is not IPv4; it is only used by name().
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) == 0 && peer.sin_family == AF_INET)
        peerPort = ntohs(peer.sin_port);
    readNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(readNotifier, &QSocketNotifier::activated, this, [this] { emit readable(this); });
    writeNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this);
    // Off until flush() meets a full socket; an enabled write notifier on a writable socket would
    // fire on every loop turn.
    writeNotifier->setEnabled(false);
    connect(writeNotifier, &QSocketNotifier::activated, this, &CanHubClient::flush);
}

CanHubClient::~CanHubClient()
{
    close();
}

QString CanHubClient::name() const
{
    return QStringLiteral("client %1 (port %2)").arg(number).arg(peerPort);
}

qsizetype CanHubClient::read(qsizetype budget)
{
    // One buffer per thread, shared by all clients on it; takeLines copies what it keeps before
    // the next recv reuses it.
    thread_local char buffer[BlockSize];
    qsizetype taken = 0;
    while (!ended && taken < budget) {
        const ssize_t got = ::recv(fd, buffer, size_t(qMin<qsizetype>(budget - taken, sizeof buffer)), 0);
        if (got > 0) {
            takeLines(QByteArrayView(buffer, got));
            taken += got;
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return taken;
        } else {
            // A return of 0, or any error other than EINTR or EAGAIN, ends reading for good.
            ended = true; // the end of the connection, or a reset after its last data
        }
    }
    if (ended)
        readNotifier->setEnabled(false);
    return taken;
}

bool CanHubClient::peerHasLeft()
{
    if (!left && !ended && fd >= 0) {
        pollfd state{fd, POLLRDHUP, 0};
        // POLLRDHUP reports the peer's shutdown without consuming its data; once seen, left stays
        // set.
        left = ::poll(&state, 1, 0) > 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }
    return left || ended || fd < 0;
}

void CanHubClient::takeLines(QByteArrayView data)
{
    for (qsizetype end; (end = data.indexOf('\n')) >= 0; data = data.sliced(end + 1)) {
        // A line is kept only when its earlier part and this part together fit MaxLength. A line
        // whose beginning was already too long is dropped whole, up to its line feed.
        if (!discardingLine && partial.size() + end <= VirtualBusLine::MaxLength)
            lines.append(partial.isEmpty() ? data.first(end).toByteArray() : partial + data.first(end).toByteArray());
        partial.clear();
        discardingLine = false;
    }
    if (discardingLine)
        return;
    // For the unfinished tail, once it outgrows MaxLength it is dropped, and the rest is skipped
    // until the next line feed.
    if (partial.size() + data.size() > VirtualBusLine::MaxLength) {
        partial.clear();
        discardingLine = true;
    } else {
        partial += data;
    }
}

void CanHubClient::queue(const QByteArray &line)
{
    if (deaf || fd < 0)
        return;
    // The behind timer starts only when the queue goes from empty to non-empty, so it measures the
    // whole spell.
    if (queuedBytes == 0)
        behind.start();
    // Example: the last block holds 65,000 bytes and a 600-byte line arrives. 65,600 exceeds
    // 65,536, so a new block is started. A line longer than BlockSize gets a block of its own
    // size.
    if (output.empty() || output.back().size() + line.size() > BlockSize) {
        output.emplace_back();
        output.back().reserve(qMax(BlockSize, line.size()));
    }
    output.back() += line;
    queuedBytes += line.size();
    peak = qMax(peak, queuedBytes);
}

void CanHubClient::flush()
{
    while (!output.empty() && fd >= 0) {
        const QByteArray &front = output.front();
        // writtenOfFront resumes a front block that was partly sent; MSG_NOSIGNAL keeps a closed
        // peer from raising SIGPIPE.
        const ssize_t sent = ::send(fd, front.constData() + writtenOfFront, size_t(front.size() - writtenOfFront),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            watchWrites(true);
            return;
        }
        if (sent < 0) {
            // Its input may still hold lines that have to be passed on: reading goes on.
            deaf = true;
            output.clear();
            queuedBytes = 0;
            behind.invalidate();
            watchWrites(false);
            return;
        }
        queuedBytes -= sent;
        writtenOfFront += sent;
        if (writtenOfFront == front.size()) {
            output.pop_front();
            writtenOfFront = 0;
        }
    }
    watchWrites(false);
    behind.invalidate();
    // caughtUp is emitted once per spell; peak is zeroed so the next spell starts fresh.
    if (queuedBytes == 0 && peak > 0) {
        const qint64 wasBehind = peak;
        peak = 0;
        emit caughtUp(this, wasBehind);
    }
}

void CanHubClient::watchWrites(bool on)
{
    if (writeNotifier->isEnabled() != on)
        writeNotifier->setEnabled(on);
}

void CanHubClient::close()
{
    release(false);
}

void CanHubClient::reset()
{
    release(true);
}

void CanHubClient::release(bool abortive)
{
    if (fd < 0)
        return;
    readNotifier->setEnabled(false);
    writeNotifier->setEnabled(false);
    if (abortive) {
        // Linger on with a zero timeout makes close() send a reset and discard unsent data.
        const linger noLinger{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
    }
    ::close(fd);
    fd = -1;
    output.clear();
    queuedBytes = 0;
    behind.invalidate();
}
