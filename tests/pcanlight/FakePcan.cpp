// A scriptable PCAN-Light library for the binding's and the reader's tests. The build makes
// variants of it (prefix, initialisation form, USB pair, one function left out); the tests put
// them beside a moved executable under the names the binding loads.
#include "FakeJournal.h"

#include <cstring>

#define FAKE_API extern "C" __attribute__((visibility("default")))
#if FAKE_SECOND
#define FAKE_FN(name) CAN2_##name
#else
#define FAKE_FN(name) CAN_##name
#endif

struct FakeFrame
{
    std::uint32_t ID;
    std::uint8_t MsgType;
    std::uint8_t Len;
    std::uint8_t Data[8];
};
struct FakeStamp
{
    std::uint32_t Millis;
    std::uint16_t MillisOverflow;
    std::uint16_t Micros;
};

namespace {
FakeJournal journal{};
int script[256];
int scriptLength = 0;
int repeatLast = 0; // after the script: repeat its last result for ever
int result = 0;     // of every call that is not a read

int record(const char *name)
{
    ++journal.calls;
    std::strncpy(journal.last, name, sizeof journal.last - 1);
    return result;
}

// Reads follow the script: 0 gives a frame whose identifier is its position in the script.
int nextRead(FakeFrame *msg, FakeStamp *stamp)
{
    const int position = journal.reads + journal.readExs - 1; // this read already counted
    int code = 0x20;
    if (position < scriptLength)
        code = script[position];
    else if (repeatLast && scriptLength > 0)
        code = script[scriptLength - 1];
    if (code == 0) {
        *msg = FakeFrame{std::uint32_t(0x100 + position), 0, 2, {std::uint8_t(position), 0xAB}};
        if (stamp)
            *stamp = FakeStamp{std::uint32_t(1000 + position), 0, 5};
    }
    return code;
}
} // namespace

FAKE_API FakeJournal *Fake_Journal()
{
    return &journal;
}

FAKE_API void Fake_Script(const int *results, int count, int repeat)
{
    scriptLength = count < 256 ? count : 256;
    std::memcpy(script, results, sizeof(int) * scriptLength);
    repeatLast = repeat;
    journal.reads = journal.readExs = 0;
}

FAKE_API void Fake_SetResult(int code)
{
    result = code;
}

#if FAKE_PORT
FAKE_API int FAKE_FN(Init)(std::uint16_t btr0btr1, int msgType, int hwType, std::uint32_t ioPort,
                           std::uint16_t interrupt)
{
    journal.btr0btr1 = btr0btr1;
    journal.msgType = msgType;
    journal.hwType = hwType;
    journal.ioPort = ioPort;
    journal.interrupt = interrupt;
    return record("InitWithPort");
}
#else
FAKE_API int FAKE_FN(Init)(std::uint16_t btr0btr1, int msgType)
{
    journal.btr0btr1 = btr0btr1;
    journal.msgType = msgType;
    return record("Init");
}
#endif

FAKE_API int FAKE_FN(Close)() { return record("Close"); }
#if !FAKE_OMIT_STATUS
FAKE_API int FAKE_FN(Status)() { return record("Status"); }
#endif
FAKE_API int FAKE_FN(Write)(FakeFrame *) { return record("Write"); }
FAKE_API int FAKE_FN(Read)(FakeFrame *msg)
{
    ++journal.reads;
    return nextRead(msg, nullptr);
}
FAKE_API int FAKE_FN(ReadEx)(FakeFrame *msg, FakeStamp *stamp)
{
    ++journal.readExs;
    return nextRead(msg, stamp);
}
FAKE_API int FAKE_FN(VersionInfo)(char *info)
{
    std::strcpy(info, "fake driver");
    return record("VersionInfo");
}
FAKE_API int FAKE_FN(DLLVersionInfo)(char *info)
{
    std::strcpy(info, "fake dll");
    return record("DLLVersionInfo");
}
#if !FAKE_OMIT_RESETCLIENT
FAKE_API int FAKE_FN(ResetClient)() { return record("ResetClient"); }
#endif
FAKE_API int FAKE_FN(MsgFilter)(std::uint32_t, std::uint32_t, int) { return record("MsgFilter"); }
FAKE_API int FAKE_FN(ResetFilter)() { return record("ResetFilter"); }
FAKE_API int FAKE_FN(SetRcvEvent)(int event)
{
    journal.event = event;
    return record("SetRcvEvent");
}

#if FAKE_USB == 1
FAKE_API int SetUSBDeviceNr(std::uint32_t n)
{
    journal.deviceNumber = n;
    return record("SetUSBDeviceNr");
}
#if !FAKE_OMIT_GETUSB
FAKE_API int GetUSBDeviceNr(std::uint32_t *n)
{
    *n = journal.deviceNumber;
    return record("GetUSBDeviceNr");
}
#endif
#elif FAKE_USB == 2
FAKE_API int SetUSB2DeviceNr(std::uint32_t n)
{
    journal.deviceNumber = n;
    return record("SetUSB2DeviceNr");
}
FAKE_API int GetUSB2DeviceNr(std::uint32_t *n)
{
    *n = journal.deviceNumber;
    return record("GetUSB2DeviceNr");
}
#endif
