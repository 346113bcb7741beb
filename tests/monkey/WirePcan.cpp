// The adapter library of the monkey test, loaded under the name of the "USB 1-CH" library: it
// initialises, has nothing to read, and keeps every frame the program writes until the test takes
// it. The test carries the frames to the simulated joystick and back itself, at the times it
// chooses, so that a run depends on nothing but its seed.
#include "CanFrame.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<CanFrame> written;
constexpr int QueueEmpty = 0x20;

int text(char *buffer, const char *from)
{
    std::strncpy(buffer, from, 255);
    buffer[255] = '\0';
    return 0;
}

} // namespace

#define WIRE_EXPORT extern "C" __attribute__((visibility("default")))

// Moves up to max written frames, oldest first, into out; returns how many.
WIRE_EXPORT int WirePcan_Take(CanFrame *out, int max)
{
    const int n = std::min(max, int(written.size()));
    std::copy_n(written.begin(), n, out);
    written.erase(written.begin(), written.begin() + n);
    return n;
}

WIRE_EXPORT int CAN_Init(std::uint16_t, int) { return 0; }
WIRE_EXPORT int CAN_Close() { return 0; }
WIRE_EXPORT int CAN_Status() { return 0; }
WIRE_EXPORT int CAN_ResetClient() { return 0; }
WIRE_EXPORT int CAN_Write(CanFrame *frame)
{
    written.push_back(*frame);
    return 0;
}
WIRE_EXPORT int CAN_Read(CanFrame *) { return QueueEmpty; }
WIRE_EXPORT int CAN_ReadEx(CanFrame *, CanTimestamp *) { return QueueEmpty; }
WIRE_EXPORT int CAN_VersionInfo(char *buffer) { return text(buffer, "Monkey wire"); }
WIRE_EXPORT int CAN_DLLVersionInfo(char *buffer) { return text(buffer, "1.0"); }
WIRE_EXPORT int CAN_MsgFilter(std::uint32_t, std::uint32_t, int) { return 0; }
WIRE_EXPORT int CAN_ResetFilter() { return 0; }
WIRE_EXPORT int CAN_SetRcvEvent(int) { return 0; }
WIRE_EXPORT int SetUSBDeviceNr(std::uint32_t) { return 0; }
WIRE_EXPORT int GetUSBDeviceNr(std::uint32_t *number)
{
    *number = 0;
    return 0;
}
