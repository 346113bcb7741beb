// Requests on an open device socket. Every wait is bounded, so a driver that stops answering
// or vanishes ends the call with an error instead of holding the caller.
#pragma once

#include <cstddef>
#include <cstdint>

namespace DeviceLink {

inline constexpr int replyTimeoutMs = 2000;

// Connects to the device path and asks the driver to open it; -1 and *error on failure.
int open(const char *path, std::uint32_t *error);

// Each returns 0 or a system error number. A reply shorter than the block asked for, or a write
// that transfers fewer bytes than given, is ERROR_BAD_LENGTH.
std::uint32_t control(int fd, std::uint32_t code, const std::uint8_t *input, std::size_t inputSize,
                      std::uint8_t *output, std::size_t outputSize);
std::uint32_t write(int fd, const std::uint8_t *block, std::size_t size);
std::uint32_t read(int fd, std::uint8_t *block, std::size_t size);

} // namespace DeviceLink
