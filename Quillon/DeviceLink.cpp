/*
 * Carries one request and its reply over a device socket, with every wait capped by the caller's
 * Deadline. transact is the shared path: it stamps a new sequence number, sends the header and
 * input in one datagram through send, then uses receive to wait for the reply with that number.
 * open, control, write and read are built on it, and takeOutput copies a reply's block back to the
 * caller. The one piece of shared state is lastSequence, which every call in the process advances.
 * errorOf turns errno values into the system error numbers that callers see.
 */
#include "DeviceLink.h"

#include "QuillonDevice.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace QuillonDevice;

namespace {

// Shared by all sockets and advanced once per request, so the first request sends 1; unsigned
// wrap-around after 2^32 requests is well defined.
std::uint32_t lastSequence = 0;

// ECONNREFUSED from a socket with no driver listening and ENOENT from a missing path both become
// ERROR_DEVICE_NOT_CONNECTED; unlisted values become ERROR_GEN_FAILURE.
std::uint32_t errorOf(int error)
{
    switch (error) {
    case EAGAIN:
    case ETIMEDOUT:
        return ERROR_SEM_TIMEOUT;
    case EPIPE:
    case ECONNRESET:
    case ECONNREFUSED:
    case ENOTCONN:
    case ENOENT:
        return ERROR_DEVICE_NOT_CONNECTED;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// The monotonic clock keeps deadlines steady when the wall clock is changed.
long long nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// Bounds the connect, the one wait that cannot be polled for.
void setConnectTimeout(int fd, const DeviceLink::Deadline &deadline)
{
    const int ms = deadline.remainingMs();
    // A zero timeval means no timeout at all, so a deadline that has already passed gets 1 µs
    // instead; 1500 ms gives {1, 500000}.
    const timeval limit{ms / 1000, (ms % 1000) * 1000 + (ms == 0 ? 1 : 0)};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Waits until fd is ready for events or the deadline passes: 0, or the error to report.
std::uint32_t waitFor(int fd, short events, const DeviceLink::Deadline &deadline)
{
    for (;;) {
        pollfd watched{fd, events, 0};
        // The remaining time is computed again on each pass, so an EINTR retry never extends the
        // bound.
        const int ready = ::poll(&watched, 1, deadline.remainingMs());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return errorOf(errno);
        if (ready == 0)
            return ERROR_SEM_TIMEOUT;
        if (watched.revents & POLLNVAL)
            return ERROR_INVALID_HANDLE;
        // POLLERR and POLLHUP end up here, which lets the send or recv that follows report the
        // specific failure.
        return 0; // readable, writable, or an error or hang-up the transfer itself reports
    }
}

// At most maxMessage minus the 12-byte ReplyHeader of data ever arrives, so data always has room.
struct Reply
{
    std::uint32_t error = 0;
    std::uint32_t size = 0;
    std::uint8_t data[maxMessage] = {};
    std::size_t dataSize = 0;
};

std::uint32_t send(int fd, std::uint32_t sequence, RequestKind kind, std::uint32_t code,
                   const std::uint8_t *input, std::size_t inputSize, std::size_t outputSize,
                   const DeviceLink::Deadline &deadline)
{
    std::uint8_t message[maxMessage] = {};
    // With a 20-byte header, 236 input bytes still fit in 256, and 237 are rejected before
    // anything is sent.
    if (inputSize > maxMessage - sizeof(RequestHeader))
        return ERROR_BAD_LENGTH;
    const RequestHeader header{sequence, std::uint32_t(kind), code, std::uint32_t(outputSize),
                               std::uint32_t(inputSize)};
    std::memcpy(message, &header, sizeof header);
    if (inputSize > 0)
        std::memcpy(message + sizeof header, input, inputSize);
    const std::size_t length = sizeof header + inputSize;
    // The socket is nearly always writable: wait for room only when it has none.
    ssize_t sent;
    // MSG_NOSIGNAL makes a closed peer return EPIPE, mapped to not connected, instead of raising
    // SIGPIPE; MSG_DONTWAIT keeps the send from blocking past the deadline.
    while ((sent = ::send(fd, message, length, MSG_NOSIGNAL | MSG_DONTWAIT)) < 0
           && (errno == EINTR || errno == EAGAIN)) {
        if (errno == EAGAIN) {
            if (const std::uint32_t error = waitFor(fd, POLLOUT, deadline))
                return error;
        }
    }
    if (sent < 0)
        return errorOf(errno);
    // A seqpacket socket sends a whole record or fails, but a short count is still reported as
    // ERROR_BAD_LENGTH.
    return std::size_t(sent) == length ? 0 : ERROR_BAD_LENGTH;
}

// Replies to earlier requests that timed out are dropped; every wait for the next one takes only
// what is left of the call's time.
std::uint32_t receive(int fd, std::uint32_t sequence, Reply *reply, const DeviceLink::Deadline &deadline)
{
    std::uint8_t message[maxMessage];
    for (;;) {
        if (const std::uint32_t error = waitFor(fd, POLLIN, deadline))
            return error;
        // One recv takes exactly one datagram, and a datagram longer than the buffer is cut down
        // to 256 bytes.
        const ssize_t got = ::recv(fd, message, sizeof message, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            return errorOf(errno);
        // A zero-length read means the driver closed its end.
        if (got == 0)
            return ERROR_DEVICE_NOT_CONNECTED;
        if (std::size_t(got) < sizeof(ReplyHeader))
            return ERROR_BAD_LENGTH;
        ReplyHeader header;
        std::memcpy(&header, message, sizeof header);
        // A stale reply is skipped and the loop waits again on the same deadline, so a stream of
        // stale replies still ends in ERROR_SEM_TIMEOUT.
        if (header.sequence != sequence)
            continue;
        reply->error = header.error;
        reply->size = header.size;
        reply->dataSize = std::size_t(got) - sizeof header;
        std::memcpy(reply->data, message + sizeof header, reply->dataSize);
        return 0;
    }
}

std::uint32_t transact(int fd, RequestKind kind, std::uint32_t code, const std::uint8_t *input,
                       std::size_t inputSize, std::size_t outputSize, Reply *reply,
                       const DeviceLink::Deadline &deadline)
{
    // Nothing is sent while no device is open.
    if (fd < 0)
        return ERROR_INVALID_HANDLE;
    const std::uint32_t sequence = ++lastSequence;
    if (const std::uint32_t error = send(fd, sequence, kind, code, input, inputSize, outputSize, deadline))
        return error;
    if (const std::uint32_t error = receive(fd, sequence, reply, deadline))
        return error;
    // The transport worked; what remains is the driver's own status, 0 or a system error number.
    return reply->error;
}

std::uint32_t takeOutput(const Reply &reply, std::uint8_t *output, std::size_t outputSize)
{
    // Extra reply bytes are ignored, a shorter reply is an error, and outputSize 0 always
    // succeeds.
    if (reply.dataSize < outputSize)
        return ERROR_BAD_LENGTH;
    if (outputSize > 0)
        std::memcpy(output, reply.data, outputSize);
    return 0;
}

} // namespace

DeviceLink::Deadline DeviceLink::Deadline::fromNow(int ms)
{
    Deadline deadline;
    // The deadline is fixed in nanoseconds at creation.
    deadline.m_atNs = nowNs() + ms * 1'000'000LL;
    return deadline;
}

// Rounded up, so that a wait that times out has waited the whole bound, not a part of its last
// millisecond less.
int DeviceLink::Deadline::remainingMs() const
{
    const long long left = m_atNs - nowNs();
    // 1 ns left gives 1 ms, and 1,000,001 ns gives 2.
    return left > 0 ? int((left + 999'999) / 1'000'000) : 0;
}

int DeviceLink::open(const char *path, std::uint32_t *error, const Deadline &deadline)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path plus its terminating NUL must fit in sun_path.
    if (std::strlen(path) >= sizeof address.sun_path) {
        *error = ERROR_FILENAME_EXCED_RANGE;
        return -1;
    }
    std::strcpy(address.sun_path, path);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = errorOf(errno);
        return -1;
    }
    // Set before connect, because connect cannot be handled with poll.
    setConnectTimeout(fd, deadline);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        *error = errorOf(errno);
        ::close(fd);
        return -1;
    }
    Reply reply;
    *error = transact(fd, RequestKind::Open, 0, nullptr, 0, 0, &reply, deadline);
    if (*error != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint32_t DeviceLink::control(int fd, std::uint32_t code, const std::uint8_t *input,
                                  std::size_t inputSize, std::uint8_t *output, std::size_t outputSize,
                                  const Deadline &deadline)
{
    Reply reply;
    if (const std::uint32_t error = transact(fd, RequestKind::Control, code, input, inputSize,
                                             outputSize, &reply, deadline))
        return error;
    return takeOutput(reply, output, outputSize);
}

std::uint32_t DeviceLink::write(int fd, const std::uint8_t *block, std::size_t size,
                                const Deadline &deadline)
{
    Reply reply;
    if (const std::uint32_t error = transact(fd, RequestKind::Write, 0, block, size, 0, &reply, deadline))
        return error;
    // For a write, the reply's size field counts the bytes written.
    return reply.size < size ? ERROR_BAD_LENGTH : 0;
}

std::uint32_t DeviceLink::read(int fd, std::uint8_t *block, std::size_t size,
                               const Deadline &deadline)
{
    Reply reply;
    // The block is sent as input too, so the driver sees the caller's bytes (the channel in byte
    // 0), and the reply then overwrites them.
    if (const std::uint32_t error = transact(fd, RequestKind::Read, 0, block, size, size, &reply, deadline))
        return error;
    return takeOutput(reply, block, size);
}
