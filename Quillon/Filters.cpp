// The filter, status and configuration exports: one control code each.
#include "Quillon.h"

#include "ByteOrder.h"
#include "DeviceLink.h"
#include "Diagnostics.h"
#include "LibraryState.h"
#include "QuillonDevice.h"

using namespace QuillonDevice;
using Diagnostics::line;

namespace {

// A null array reads as zeros, and only the low eight bits are kept, so 0x1FF becomes 0xFF.
std::uint8_t lowByte(const int *values, int index)
{
    return values ? std::uint8_t(values[index]) : 0;
}

// Each export gets its own deadline on the shared handle; with no device open, DeviceLink returns
// ERROR_INVALID_HANDLE and the export reports failure.
std::uint32_t control(std::uint32_t code, const std::uint8_t *input, std::size_t inputSize,
                      std::uint8_t *output = nullptr, std::size_t outputSize = 0)
{
    return DeviceLink::control(LibraryState::deviceHandle, code, input, inputSize, output, outputSize,
                               DeviceLink::Deadline::fromNow());
}

} // namespace

extern "C" {

// Command layout: enable at byte 0, channel as 16 bits at byte 2, filter number at 4, code bytes
// at 5 to 8, mask bytes at 9 to 12, and bytes 1 and 13 zero.
int SetHwFilter(int channel, int filterNumber, int enable, const int code[4], const int mask[4])
{
    std::uint8_t command[14] = {};
    command[0] = std::uint8_t(enable);
    ByteOrder::put16(command + 2, std::uint32_t(channel));
    command[4] = std::uint8_t(filterNumber);
    for (int i = 0; i < 4; ++i) {
        command[5 + i] = lowByte(code, i);
        command[9 + i] = lowByte(mask, i);
    }
    if (const std::uint32_t error = control(IOCTL_SET_HW_FILTER, command, sizeof command)) {
        line("Error: Set HW Filter failed with error 0x%x\n", error);
        return ERR_HW_FILTER_FAIL;
    }
    line("\nSet HW Filter successfull \n");
    return ERR_NONE;
}

int ReadHwFilter(int channel, int *filterNumber, int code[4], int mask[4])
{
    std::uint8_t command[12] = {};
    ByteOrder::put16(command, std::uint32_t(channel));
    std::uint8_t output[12] = {};
    // The driver must return at least 12 bytes, or the call fails with ERROR_BAD_LENGTH and no
    // target is written.
    if (const std::uint32_t error = control(IOCTL_READ_HW_FILTER, command, sizeof command, output, sizeof output)) {
        line("Error: Read HW Filter failed with error 0x%x\n", error);
        return ERR_HW_FILTER_FAIL;
    }
    // Reply layout: filter number at byte 2, code at 3 to 6, mask at 7 to 10; null targets are
    // left alone.
    store(filterNumber, int(output[2]));
    for (int i = 0; i < 4; ++i) {
        if (code)
            code[i] = output[3 + i];
        if (mask)
            mask[i] = output[7 + i];
    }
    line("\nRead HW Filter successfull \n");
    return ERR_NONE;
}

int SetSwFilter(int channel, int filterNumber, int code, int mask, int enable)
{
    // Layout: filter number at byte 0, channel at 2, code as 32 bits at 4, mask at 8, enable at
    // 12; the other bytes are zero.
    std::uint8_t command[16] = {};
    command[0] = std::uint8_t(filterNumber);
    ByteOrder::put16(command + 2, std::uint32_t(channel));
    ByteOrder::put32(command + 4, std::uint32_t(code));
    ByteOrder::put32(command + 8, std::uint32_t(mask));
    command[12] = std::uint8_t(enable);
    if (const std::uint32_t error = control(IOCTL_SET_SW_FILTER, command, sizeof command)) {
        line("Error: Set SW Filter failed with error 0x%x\n", error);
        return ERR_SW_FILTER_FAIL;
    }
    line("\nSet SW Filter successfull \n");
    return ERR_NONE;
}

int ReadStatus(int channel, uint8_t *status0, uint8_t *status1, uint8_t *status2,
               uint8_t *status3, uint8_t *status4, uint8_t *status5)
{
    std::uint8_t command[8] = {};
    ByteOrder::put16(command, std::uint32_t(channel));
    std::uint8_t output[8] = {};
    if (const std::uint32_t error = control(IOCTL_READ_STATUS, command, sizeof command, output, sizeof output)) {
        line("Error: Read Status failed with error 0x%x\n", error);
        return ERR_READ_STATUS_FAIL;
    }
    std::uint8_t *const targets[6] = {status0, status1, status2, status3, status4, status5};
    // Status bytes 2 to 7 of the reply go to status0 through status5 in order, and a null target
    // is skipped.
    for (int i = 0; i < 6; ++i)
        store(targets[i], output[2 + i]);
    line("\nRead Status successfull \n");
    return ERR_NONE;
}

int ReadConfig(int *ioAddress, int *mode, int *bitRate)
{
    std::uint8_t output[16] = {};
    // No input: the driver fills a 16-byte block with 32-bit I/O address at 0, 16-bit mode at 4
    // and 32-bit bit rate at 8.
    if (const std::uint32_t error = control(IOCTL_READ_CONFIG, nullptr, 0, output, sizeof output)) {
        line("Error: Read Config failed with error 0x%x\n", error);
        return ERR_READ_CONFIG_FAIL;
    }
    store(ioAddress, int(ByteOrder::get32(output)));
    store(mode, int(ByteOrder::get16(output + 4)));
    store(bitRate, int(ByteOrder::get32(output + 8)));
    line("\nRead Config successfull \n");
    return ERR_NONE;
}

} // extern "C"
