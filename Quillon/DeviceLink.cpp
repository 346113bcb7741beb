#include "DeviceLink.h"

#include "QuillonDevice.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace QuillonDevice;

namespace {

std::uint32_t lastSequence = 0;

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

long long nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

void setTimeouts(int fd)
{
    const timeval limit{DeviceLink::replyTimeoutMs / 1000, (DeviceLink::replyTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

struct Reply
{
    std::uint32_t error = 0;
    std::uint32_t size = 0;
    std::uint8_t data[maxMessage] = {};
    std::size_t dataSize = 0;
};

std::uint32_t send(int fd, std::uint32_t sequence, RequestKind kind, std::uint32_t code,
                   const std::uint8_t *input, std::size_t inputSize, std::size_t outputSize)
{
    std::uint8_t message[maxMessage] = {};
    if (inputSize > maxMessage - sizeof(RequestHeader))
        return ERROR_BAD_LENGTH;
    const RequestHeader header{sequence, std::uint32_t(kind), code, std::uint32_t(outputSize),
                               std::uint32_t(inputSize)};
    std::memcpy(message, &header, sizeof header);
    if (inputSize > 0)
        std::memcpy(message + sizeof header, input, inputSize);
    const std::size_t length = sizeof header + inputSize;
    ssize_t sent;
    do
        sent = ::send(fd, message, length, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return errorOf(errno);
    return std::size_t(sent) == length ? 0 : ERROR_BAD_LENGTH;
}

// Replies to earlier requests that timed out are dropped; the wait as a whole stays bounded.
std::uint32_t receive(int fd, std::uint32_t sequence, Reply *reply)
{
    const long long deadline = nowMs() + DeviceLink::replyTimeoutMs;
    std::uint8_t message[maxMessage];
    while (nowMs() < deadline) {
        const ssize_t got = ::recv(fd, message, sizeof message, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errorOf(errno);
        if (got == 0)
            return ERROR_DEVICE_NOT_CONNECTED;
        if (std::size_t(got) < sizeof(ReplyHeader))
            return ERROR_BAD_LENGTH;
        ReplyHeader header;
        std::memcpy(&header, message, sizeof header);
        if (header.sequence != sequence)
            continue;
        reply->error = header.error;
        reply->size = header.size;
        reply->dataSize = std::size_t(got) - sizeof header;
        std::memcpy(reply->data, message + sizeof header, reply->dataSize);
        return 0;
    }
    return ERROR_SEM_TIMEOUT;
}

std::uint32_t transact(int fd, RequestKind kind, std::uint32_t code, const std::uint8_t *input,
                       std::size_t inputSize, std::size_t outputSize, Reply *reply)
{
    if (fd < 0)
        return ERROR_INVALID_HANDLE;
    const std::uint32_t sequence = ++lastSequence;
    if (const std::uint32_t error = send(fd, sequence, kind, code, input, inputSize, outputSize))
        return error;
    if (const std::uint32_t error = receive(fd, sequence, reply))
        return error;
    return reply->error;
}

std::uint32_t takeOutput(const Reply &reply, std::uint8_t *output, std::size_t outputSize)
{
    if (reply.dataSize < outputSize)
        return ERROR_BAD_LENGTH;
    if (outputSize > 0)
        std::memcpy(output, reply.data, outputSize);
    return 0;
}

} // namespace

int DeviceLink::open(const char *path, std::uint32_t *error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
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
    setTimeouts(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        *error = errorOf(errno);
        ::close(fd);
        return -1;
    }
    Reply reply;
    *error = transact(fd, RequestKind::Open, 0, nullptr, 0, 0, &reply);
    if (*error != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint32_t DeviceLink::control(int fd, std::uint32_t code, const std::uint8_t *input,
                                  std::size_t inputSize, std::uint8_t *output, std::size_t outputSize)
{
    Reply reply;
    if (const std::uint32_t error = transact(fd, RequestKind::Control, code, input, inputSize,
                                             outputSize, &reply))
        return error;
    return takeOutput(reply, output, outputSize);
}

std::uint32_t DeviceLink::write(int fd, const std::uint8_t *block, std::size_t size)
{
    Reply reply;
    if (const std::uint32_t error = transact(fd, RequestKind::Write, 0, block, size, 0, &reply))
        return error;
    return reply.size < size ? ERROR_BAD_LENGTH : 0;
}

std::uint32_t DeviceLink::read(int fd, std::uint8_t *block, std::size_t size)
{
    Reply reply;
    if (const std::uint32_t error = transact(fd, RequestKind::Read, 0, block, size, size, &reply))
        return error;
    return takeOutput(reply, block, size);
}
