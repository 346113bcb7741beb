/*
 * Holds the exports that open, use and close the adapter through one process-wide socket handle in
 * LibraryState. InitializeDriver has to run first: it finds and opens the device, keeps the handle
 * and sends the initialisation block, which carries the channel count set earlier by
 * SetNumberofChannels. The datagram and version calls then send one request each on that handle,
 * each with its own deadline. While no handle is open they fail with ERROR_INVALID_HANDLE,
 * reported as their own failure code.
 */
#include "Quillon.h"

#include "ByteOrder.h"
#include "DeviceLink.h"
#include "DeviceOpen.h"
#include "Diagnostics.h"
#include "LibraryState.h"
#include "QuillonDevice.h"

#include <cstring>
#include <unistd.h>

using namespace QuillonDevice;
using Diagnostics::line;

namespace {

using LibraryState::channelCount;
using LibraryState::deviceHandle;

// A handle that a newer open replaces is closed here, so it never stays open without an owner.
void takeHandle(int fd)
{
    // Calling InitializeDriver twice closes the first socket before the second is stored.
    if (deviceHandle >= 0)
        ::close(deviceHandle);
    deviceHandle = fd;
}

// One control code as a call of its own, or as the last part of a call whose deadline is given.
std::uint32_t control(std::uint32_t code, const std::uint8_t *input, std::size_t inputSize,
                      std::uint8_t *output = nullptr, std::size_t outputSize = 0,
                      const DeviceLink::Deadline &deadline = DeviceLink::Deadline::fromNow())
{
    return DeviceLink::control(deviceHandle, code, input, inputSize, output, outputSize, deadline);
}

} // namespace

extern "C" {

int SetNumberofChannels(int count)
{
    // Any other count is ignored and still returns ERR_NONE.
    if (count == 1 || count == 2)
        channelCount = count;
    return ERR_NONE;
}

int InitializeDriver(int ioAddress, int mode, int bitRate)
{
    // The open and the initialisation together stay within one bound.
    const auto deadline = DeviceLink::Deadline::fromNow();
    // When the open fails, the previous handle stays in place.
    const DeviceOpenResult opened = openAdapterDevice(deadline);
    if (opened.code != ERR_NONE) {
        line("Error: Driver get handle failed with error %d\n", opened.code);
        return opened.code;
    }
    takeHandle(opened.fd);
    // Layout: I/O address at byte 0, mode as 16 bits at 4, bit rate at 8, channel count at 12.
    std::uint8_t params[16] = {};
    ByteOrder::put32(params, std::uint32_t(ioAddress));
    ByteOrder::put16(params + 4, std::uint32_t(mode));
    ByteOrder::put32(params + 8, std::uint32_t(bitRate));
    ByteOrder::put32(params + 12, std::uint32_t(channelCount));
    // When initialisation fails, the new handle stays open and stored.
    if (const std::uint32_t error = control(IOCTL_INITIALIZE, params, sizeof params, nullptr, 0, deadline)) {
        line("Error: Driver Initialization failed with error 0x%x\n", error);
        return ERR_DRIVER_INIT_FAIL;
    }
    line("\nDriver successfully initialized \n");
    return ERR_NONE;
}

int WriteDatagram(uint16_t channel, int identifier, uint8_t typeBits, uint8_t length,
                  const uint8_t *data)
{
    // Layout: channel at byte 0, identifier as 32 bits at 1, type bits at 5, length at 6, eight
    // data bytes at 7 to 14, byte 15 zero.
    std::uint8_t block[writeBlockSize] = {};
    block[0] = std::uint8_t(channel);
    ByteOrder::put32(block + 1, std::uint32_t(identifier));
    block[5] = typeBits;
    block[6] = length;
    // Eight bytes are copied whatever the length, so data must point at eight bytes.
    if (data)
        std::memcpy(block + 7, data, 8);
    if (const std::uint32_t error = DeviceLink::write(deviceHandle, block, sizeof block, DeviceLink::Deadline::fromNow())) {
        line("Error: Overlapped WriteFile failed with error 0x%x\n", error);
        return ERR_WRITE_FAIL;
    }
    return ERR_NONE;
}

int ReadDatagram(uint16_t channel, int *identifier, uint8_t *typeBits, uint8_t *length,
                 uint8_t *data)
{
    std::uint8_t block[readBlockSize] = {};
    // Only the channel is filled in; the driver's 24-byte reply replaces the block.
    block[0] = std::uint8_t(channel);
    if (const std::uint32_t error = DeviceLink::read(deviceHandle, block, sizeof block, DeviceLink::Deadline::fromNow())) {
        store(identifier, 0);
        // The driver's ERROR_NO_DATA_DETECTED means the queue was empty, not a transport fault.
        if (error == ERROR_NO_DATA_DETECTED) {
            line("There was no Datagram available \n");
            return ERR_NO_DATAGRAM;
        }
        line("Error: Overlapped ReadFile failed with error 0x%x\n", error);
        return ERR_READ_FAIL;
    }
    // Reply layout: identifier at byte 0, type bits at 4, length at 5, data at 6 to 13.
    store(identifier, int(ByteOrder::get32(block)));
    store(typeBits, block[4]);
    store(length, block[5]);
    if (data)
        std::memcpy(data, block + 6, 8);
    return ERR_NONE;
}

int CloseCANDriver(void)
{
    if (deviceHandle < 0) {
        line("Error: CloseHandle failed with error 0x%x\n", ERROR_INVALID_HANDLE);
        return ERR_CLOSE_FAIL;
    }
    const int fd = deviceHandle;
    // The handle is cleared before close, so even a failed close leaves no handle behind.
    deviceHandle = -1;
    if (::close(fd) != 0) {
        line("Error: CloseHandle failed with error 0x%x\n", ERROR_GEN_FAILURE);
        return ERR_CLOSE_FAIL;
    }
    return ERR_NONE;
}

int RequestDriverVersion(int *version)
{
    std::uint8_t output[4] = {};
    // The driver must return at least four bytes, which are read as one 32-bit version.
    if (const std::uint32_t error = control(IOCTL_DRIVER_VERSION, nullptr, 0, output, sizeof output)) {
        line("Error: DeviceIoControl failed with error 0x%x\n", error);
        return ERR_IOCTL_FAIL;
    }
    store(version, int(ByteOrder::get32(output)));
    return ERR_NONE;
}

} // extern "C"
