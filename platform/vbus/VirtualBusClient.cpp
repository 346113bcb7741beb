#include "VirtualBusClient.h"

#include "CanHubProgram.h"
#include "VirtualBusLine.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qsizetype ReadChunk = 64 * 1024;
constexpr qsizetype MaxOutput = 1024 * 1024;
constexpr int RetryMs = 20;
constexpr int CloseFlushMs = 1000;

int waitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    int ready;
    do
        ready = ::poll(&p, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    return ready > 0 ? p.revents : 0;
}

// One attempt on one address: the connected socket, or -1 with errno's reason in *error.
int connectOnce(const addrinfo &ai, int timeoutMs, int *error)
{
    const int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    if (::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0)
        return fd;
    *error = errno;
    if (*error == EINPROGRESS) {
        if (waitFor(fd, POLLOUT, timeoutMs) == 0) {
            *error = ETIMEDOUT;
        } else {
            socklen_t len = sizeof *error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, error, &len);
            if (*error == 0)
                return fd;
        }
    }
    ::close(fd);
    return -1;
}

int remaining(const QElapsedTimer &clock, int timeoutMs)
{
    return int(qMax<qint64>(0, timeoutMs - clock.elapsed()));
}

} // namespace

VirtualBusClient::VirtualBusClient(std::size_t queueCapacity) : queueCapacity(qMax<std::size_t>(1, queueCapacity))
{
}

VirtualBusClient::~VirtualBusClient()
{
    close();
}

bool VirtualBusClient::open(const VirtualBusAddress &address, QString *why, int timeoutMs)
{
    close();
    const QString where = QStringLiteral("%1:%2").arg(address.host).arg(address.port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray host = address.host.toUtf8();
    const QByteArray service = QByteArray::number(address.port);
    if (const int rc = ::getaddrinfo(host.constData(), service.constData(), &hints, &found); rc != 0) {
        *why = QStringLiteral("host \"%1\" not found (%2)").arg(address.host, QString::fromLocal8Bit(gai_strerror(rc)));
        return false;
    }

    QElapsedTimer clock;
    clock.start();
    bool serverStarted = false;
    int error = 0;
    int fd = -1;
    while (fd < 0) {
        for (addrinfo *ai = found; ai && fd < 0; ai = ai->ai_next)
            fd = connectOnce(*ai, remaining(clock, timeoutMs), &error);
        if (fd >= 0 || error != ECONNREFUSED || !address.isLoopback() || remaining(clock, timeoutMs) == 0)
            break;
        // Nobody serves this bus yet: a server of our own takes the role, never the program.
        if (!serverStarted) {
            if (!CanHubProgram::startDetached(address.port, why)) {
                ::freeaddrinfo(found);
                return false;
            }
            serverStarted = true;
        }
        ::usleep(RetryMs * 1000);
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        *why = error == ETIMEDOUT ? QStringLiteral("no answer from %1 within %2 ms").arg(where).arg(timeoutMs)
                                  : QStringLiteral("cannot reach %1 (%2)").arg(where, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Said before open() returns, so that the server knows us before any frame meant for us.
    const QByteArray hello = VirtualBusLine::connectLine(address.interface);
    if (::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) != hello.size()) {
        *why = QStringLiteral("%1 closed the connection at once").arg(where);
        ::close(fd);
        return false;
    }

    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        ::close(fd);
        *why = QStringLiteral("no event for the reader (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    socketFd = fd;
    interface = address.interface;
    input.clear();
    discardingLine = false;
    {
        std::lock_guard lock(outMutex);
        output.clear();
        reasonLost.clear();
    }
    stopping = false;
    currentState = State::Connected;
    reader = std::thread([this] { run(); });
    return true;
}

void VirtualBusClient::close()
{
    if (reader.joinable()) {
        stopping = true;
        wake();
        reader.join();
    }
    {
        // A write() on another thread sends on the socket itself: it must see the state first.
        std::lock_guard lock(outMutex);
        if (currentState == State::Connected)
            currentState = State::Unconnected;
    }
    if (socketFd >= 0)
        ::close(socketFd);
    if (wakeFd >= 0)
        ::close(wakeFd);
    socketFd = wakeFd = -1;
}

QString VirtualBusClient::lostReason() const
{
    std::lock_guard lock(outMutex);
    return reasonLost;
}

VirtualBusClient::WriteResult VirtualBusClient::write(const QCanBusFrame &frame)
{
    if (!VirtualBusLine::isCarried(frame))
        return WriteResult::NotCarried;
    {
        std::lock_guard lock(outMutex);
        if (currentState != State::Connected)
            return WriteResult::NotConnected;
        if (output.size() > MaxOutput)
            return WriteResult::BufferFull;
        const QByteArray line = VirtualBusLine::formatClientLine(interface, frame);
        if (!output.isEmpty()) {
            output += line; // the reader is already told
            return WriteResult::Queued;
        }
        // A server that has closed its end would take the line into nothing; the reader may not
        // have come to that end yet behind the frames still to be read.
        if (waitFor(socketFd, POLLRDHUP, 0) != 0) {
            wake();
            return WriteResult::NotConnected;
        }
        // Nothing queued ahead: the socket takes the line now, and the reader sleeps on.
        const ssize_t sent = ::send(socketFd, line.constData(), size_t(line.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent == line.size())
            return WriteResult::Queued;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            wake(); // the reader finds the broken connection and reports it lost
            return WriteResult::NotConnected;
        }
        output = line.sliced(qMax<ssize_t>(0, sent)); // the rest is the reader's
    }
    wake();
    return WriteResult::Queued;
}

bool VirtualBusClient::waitForWritten(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        {
            std::lock_guard lock(outMutex);
            if (currentState != State::Connected)
                return false;
            // A reset connection has dropped what it held unacknowledged: its end is looked for first.
            if (waitFor(socketFd, POLLRDHUP, 0) != 0)
                return false;
            int unacknowledged = 0;
            if (output.isEmpty() && ::ioctl(socketFd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0)
                return true;
        }
        const int left = remaining(clock, timeoutMs);
        if (left == 0)
            return false;
        // There is no event for an acknowledgement: look again shortly, or at the connection's end.
        waitFor(socketFd, POLLRDHUP, qMin(left, 1));
    }
}

bool VirtualBusClient::take(QCanBusFrame *frame)
{
    {
        std::lock_guard lock(queueMutex);
        if (queue.empty())
            return false;
        *frame = std::move(queue.front());
        queue.pop_front();
    }
    if (readerWaitsForRoom.exchange(false))
        wake();
    return true;
}

QList<QCanBusFrame> VirtualBusClient::takeAll()
{
    QList<QCanBusFrame> frames;
    {
        std::lock_guard lock(queueMutex);
        frames.reserve(qsizetype(queue.size()));
        for (QCanBusFrame &f : queue)
            frames.append(std::move(f));
        queue.clear();
    }
    if (readerWaitsForRoom.exchange(false))
        wake();
    return frames;
}

std::size_t VirtualBusClient::queued() const
{
    std::lock_guard lock(queueMutex);
    return queue.size();
}

bool VirtualBusClient::queueHasRoom() const
{
    std::lock_guard lock(queueMutex);
    return queue.size() < queueCapacity;
}

void VirtualBusClient::wake()
{
    if (wakeFd < 0)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
}

void VirtualBusClient::run()
{
    pthread_setname_np(pthread_self(), "vbus-reader");
    while (!stopping && currentState == State::Connected) {
        processInput();
        // Ask for room before looking at the queue, so a take() in between is not missed.
        readerWaitsForRoom = true;
        const bool room = queueHasRoom();
        if (room) {
            readerWaitsForRoom = false;
            if (input.indexOf('\n') >= 0)
                continue; // lines already read fit now
        }
        bool pendingOutput;
        {
            std::lock_guard lock(outMutex);
            pendingOutput = !output.isEmpty();
        }
        if (pendingOutput) {
            // Most often the socket has room: one poll less than waiting for it to say so.
            flushOutput();
            if (currentState != State::Connected)
                break;
            std::lock_guard lock(outMutex);
            pendingOutput = !output.isEmpty();
        }
        pollfd fds[2] = {{socketFd, short((room ? POLLIN : 0) | (pendingOutput ? POLLOUT : 0)), 0},
                         {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            markLost(QStringLiteral("poll failed (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
            break;
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
        }
        if (fds[0].revents & POLLOUT)
            flushOutput();
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
            readSocket();
    }
    if (currentState == State::Connected)
        flushBeforeClosing();
}

// What was written before close() still goes out, as with a driver's send queue.
void VirtualBusClient::flushBeforeClosing()
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        {
            std::lock_guard lock(outMutex);
            if (output.isEmpty())
                return;
        }
        const int left = remaining(clock, CloseFlushMs);
        if (left == 0 || !(waitFor(socketFd, POLLOUT, left) & POLLOUT))
            return;
        flushOutput();
        if (currentState != State::Connected)
            return;
    }
}

void VirtualBusClient::readSocket()
{
    const qsizetype old = input.size();
    input.resize(old + ReadChunk);
    const ssize_t n = ::recv(socketFd, input.data() + old, ReadChunk, 0);
    input.resize(old + qMax<qsizetype>(0, n));
    if (n == 0)
        markLost(QStringLiteral("the bus server closed the connection"));
    else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        markLost(QStringLiteral("the connection broke (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
}

// Queues the complete lines in the input while the queue has room; anything malformed is
// dropped, and so is a line that grows beyond the longest valid one.
void VirtualBusClient::processInput()
{
    qsizetype start = 0;
    bool queuedAny = false;
    const QCanBusFrame::TimeStamp now = receiveTime();
    {
        std::unique_lock lock(queueMutex);
        while (queue.size() < queueCapacity) {
            const qsizetype end = input.indexOf('\n', start);
            if (end < 0)
                break;
            if (!discardingLine) {
                if (std::optional<QCanBusFrame> frame = VirtualBusLine::parseServerLine(
                        QByteArrayView(input).sliced(start, end - start))) {
                    frame->setTimeStamp(now);
                    queue.push_back(std::move(*frame));
                    queuedAny = true;
                }
            }
            discardingLine = false;
            start = end + 1;
        }
    }
    input.remove(0, start);
    if (input.size() > VirtualBusLine::MaxLength && input.indexOf('\n') < 0) {
        input.clear();
        discardingLine = true;
    }
    if (queuedAny && onReceived)
        onReceived();
}

void VirtualBusClient::flushOutput()
{
    int error = 0;
    {
        std::lock_guard lock(outMutex);
        while (!output.isEmpty() && error == 0) {
            const ssize_t n = ::send(socketFd, output.constData(), size_t(output.size()), MSG_NOSIGNAL);
            if (n > 0)
                output.remove(0, n);
            else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            else if (n < 0 && errno != EINTR)
                error = errno;
        }
    }
    if (error != 0)
        markLost(QStringLiteral("the connection broke (%1)").arg(QString::fromLocal8Bit(std::strerror(error))));
}

void VirtualBusClient::markLost(const QString &reason)
{
    {
        std::lock_guard lock(outMutex);
        if (reasonLost.isEmpty())
            reasonLost = reason;
        output.clear();
        currentState = State::Lost;
    }
    processInput(); // what arrived before the loss is still delivered, as far as it fits
    if (onLost)
        onLost();
}

QCanBusFrame::TimeStamp VirtualBusClient::receiveTime()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return QCanBusFrame::TimeStamp(now.tv_sec, now.tv_nsec / 1000);
}
