// Requests on an open device socket. Every wait is bounded, so a driver that stops answering,
// trickles stale replies or vanishes ends the call with an error instead of holding the caller.
#pragma once

#include <cstddef>
#include <cstdint>

namespace DeviceLink {

inline constexpr int replyTimeoutMs = 2000;

// The time limit of one export call, fixed when the call starts: each wait inside the call
// takes only what is left of it, however many waits the call makes.
class Deadline
{
public:
    static Deadline fromNow(int ms = replyTimeoutMs);
    int remainingMs() const; // 0 once passed

private:
    long long m_atNs = 0;
};

// Connects to the device path and asks the driver to open it; -1 and *error on failure.
int open(const char *path, std::uint32_t *error, const Deadline &deadline);

// Each returns 0 or a system error number. A reply shorter than the block asked for, or a write
// that transfers fewer bytes than given, is ERROR_BAD_LENGTH.
std::uint32_t control(int fd, std::uint32_t code, const std::uint8_t *input, std::size_t inputSize,
                      std::uint8_t *output, std::size_t outputSize, const Deadline &deadline);
std::uint32_t write(int fd, const std::uint8_t *block, std::size_t size, const Deadline &deadline);
std::uint32_t read(int fd, std::uint8_t *block, std::size_t size, const Deadline &deadline);

} // namespace DeviceLink
