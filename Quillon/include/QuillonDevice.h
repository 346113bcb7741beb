// The "WinSystems" adapter's device interface as this machine offers it: each device of the
// interface class is an entry of <root>/<class>/, a Unix-domain SOCK_SEQPACKET socket served by
// the adapter's driver. One request datagram is answered by one reply datagram; the blocks they
// carry keep the layouts of the control codes, the 16-byte write and the 24-byte read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QuillonDevice {

inline constexpr const char *rootVariable = "QUILLON_DEVICE_ROOT";
inline constexpr const char *defaultRoot = "/run/quillon";
inline constexpr const char *interfaceClass = "{90874E48-A217-4738-B5D2-54BF48688AD5}";

enum class RequestKind : std::uint32_t { Open = 1, Control = 2, Write = 3, Read = 4 };

// Native byte order: both ends live on one machine. The request's input block follows it.
struct RequestHeader
{
    std::uint32_t sequence = 0;
    std::uint32_t kind = 0;
    std::uint32_t code = 0;       // control code of a Control request
    std::uint32_t outputSize = 0; // bytes the caller takes back
    std::uint32_t inputSize = 0;
};

// error 0 is success, else a system error number. Control and Read replies carry their output
// block after the header; a Write reply carries nothing and size is the bytes written.
struct ReplyHeader
{
    std::uint32_t sequence = 0;
    std::uint32_t error = 0;
    std::uint32_t size = 0;
};

inline constexpr std::size_t maxMessage = 256;

inline constexpr std::uint32_t IOCTL_DRIVER_VERSION = 0x222000;
inline constexpr std::uint32_t IOCTL_INITIALIZE = 0x222008;
inline constexpr std::uint32_t IOCTL_SET_HW_FILTER = 0x22200C;
inline constexpr std::uint32_t IOCTL_READ_HW_FILTER = 0x222010;
inline constexpr std::uint32_t IOCTL_READ_STATUS = 0x222014;
inline constexpr std::uint32_t IOCTL_READ_CONFIG = 0x222018;
inline constexpr std::uint32_t IOCTL_SET_SW_FILTER = 0x22201C;

inline constexpr std::size_t writeBlockSize = 16;
inline constexpr std::size_t readBlockSize = 24;

// System error numbers, with the meanings callers of such a driver know them by.
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint32_t ERROR_BAD_LENGTH = 24;
inline constexpr std::uint32_t ERROR_GEN_FAILURE = 31;
inline constexpr std::uint32_t ERROR_SEM_TIMEOUT = 121;
inline constexpr std::uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr std::uint32_t ERROR_NO_DATA_DETECTED = 1104;
inline constexpr std::uint32_t ERROR_DEVICE_NOT_CONNECTED = 1167;

} // namespace QuillonDevice
