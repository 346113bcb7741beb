// A "USB 1-CH" PCAN-Light library for the manual-send tests: records the frames, filters and
// device numbers it is given and answers with the results the test sets.
#include "FakeSendPcan.h"

#include <cstring>

namespace {
// The one state of the library; every export reads or writes it, and the test reaches it through
// FakeSend_State.
FakeSendState state;
}

// C linkage and default visibility keep each export's name plain, so dlsym can find it by its C
// name.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT FakeSendState *FakeSend_State()
{
    return &state;
}

// The calls the tests do not watch simply answer 0.
FAKE_EXPORT int CAN_Init(std::uint16_t, int) { return 0; }
FAKE_EXPORT int CAN_Close() { return 0; }
FAKE_EXPORT int CAN_Status() { return 0; }
FAKE_EXPORT int CAN_ResetClient() { return 0; }
// A read never fills the caller's buffer and always answers 0x20.
FAKE_EXPORT int CAN_Read(void *) { return 0x20; }
FAKE_EXPORT int CAN_ReadEx(void *, void *) { return 0x20; }
FAKE_EXPORT int CAN_SetRcvEvent(int) { return 0; }
FAKE_EXPORT int CAN_VersionInfo(char *text) { std::strcpy(text, "fake send driver"); return 0; }
FAKE_EXPORT int CAN_DLLVersionInfo(char *text) { std::strcpy(text, "1.0"); return 0; }

// Counts the write and keeps the first 16 bytes of the frame it was given, then answers with the
// result the test chose.
FAKE_EXPORT int CAN_Write(const void *frame)
{
    ++state.writes;
    std::memcpy(state.written, frame, sizeof state.written);
    return state.writeResult;
}

FAKE_EXPORT int CAN_MsgFilter(std::uint32_t from, std::uint32_t to, int type)
{
    ++state.filters;
    state.filterFrom = from;
    state.filterTo = to;
    state.filterType = type;
    return state.filterResult;
}

FAKE_EXPORT int CAN_ResetFilter()
{
    ++state.resetFilters;
    return state.resetFilterResult;
}

// The stored number is written out even when the chosen result is a failure.
FAKE_EXPORT int GetUSBDeviceNr(std::uint32_t *number)
{
    *number = state.deviceNumber;
    return state.getNumberResult;
}

// The number is stored whatever result is answered, so a test can see what the window passed.
FAKE_EXPORT int SetUSBDeviceNr(std::uint32_t number)
{
    ++state.setNumbers;
    state.deviceNumber = number;
    return state.setNumberResult;
}
