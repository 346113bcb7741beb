// A PCAN-Light library for the CAN window's tests: records its initialisation and answers
// with the results the test sets. FAKE_PORT_INIT builds the port form of CAN_Init;
// FAKE_WITHOUT_RESET_CLIENT leaves one required export out.
#include "FakePcan.h"

#include <cstdint>
#include <cstring>

namespace {
// One state per loaded copy of the library; each install comes from its own file, so fakes under
// different bare names keep separate states.
FakePcanState state;

// Always copies the full 256 bytes whatever the terminator, so the caller's buffer must hold 256;
// a text filling all 256 bytes arrives unterminated, which the getInfo "unterminated" row relies
// on.
int text(char *buffer, const char (&from)[256], int result)
{
    std::memcpy(buffer, from, sizeof from);
    return result;
}
} // namespace

// C linkage and default visibility keep the names unmangled and exported, so dlsym and the binding
// find them even when the build hides symbols by default.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// The hook the fixture resolves to read and preset this library's answers and counters.
FAKE_EXPORT FakePcanState *FakePcan_State()
{
    return &state;
}

#ifdef FAKE_PORT_INIT
// Port form: counted in portInitCalls, and records hardware type, I/O port and interrupt besides
// the timing value and message type; for DONGLE PRO the initialisation test expects ioPort 0x378,
// interrupt 7 and hwType 7.
#define FAKE_INIT(prefix)                                                                           \
    FAKE_EXPORT int prefix##Init(std::uint16_t btr, int msgType, int hwType, std::uint32_t port,    \
                                 std::uint16_t irq)                                                 \
    {                                                                                               \
        ++state.portInitCalls;                                                                      \
        state.btr0btr1 = btr;                                                                       \
        state.msgType = msgType;                                                                    \
        state.hwType = hwType;                                                                      \
        state.ioPort = port;                                                                        \
        state.interrupt = irq;                                                                      \
        return state.initResult;                                                                    \
    }
#else
// Plug-and-play form: only the timing value and message type, counted in initCalls, so a test can
// tell which form the binding called.
#define FAKE_INIT(prefix)                                                                           \
    FAKE_EXPORT int prefix##Init(std::uint16_t btr, int msgType)                                    \
    {                                                                                               \
        ++state.initCalls;                                                                          \
        state.btr0btr1 = btr;                                                                       \
        state.msgType = msgType;                                                                    \
        return state.initResult;                                                                    \
    }
#endif

#ifdef FAKE_WITHOUT_RESET_CLIENT
// Expands to nothing, so the library lacks its ResetClient export; dllLackingAFunction expects an
// "Error!" box followed by the version box.
#define FAKE_RESET_CLIENT(prefix)
#else
#define FAKE_RESET_CLIENT(prefix)                                                                   \
    FAKE_EXPORT int prefix##ResetClient() { return 0; }
#endif

// Read and ReadEx answer 0x20, which the window's error table names "RcvQueue is empty", so a
// reader never gets a frame; Close counts its calls and returns closeResult.
#define FAKE_LIBRARY(prefix)                                                                        \
    FAKE_INIT(prefix)                                                                               \
    FAKE_RESET_CLIENT(prefix)                                                                       \
    FAKE_EXPORT int prefix##Close() { ++state.closeCalls; return state.closeResult; }                \
    FAKE_EXPORT int prefix##Status() { return 0; }                                                  \
    FAKE_EXPORT int prefix##Write(void *) { return 0; }                                             \
    FAKE_EXPORT int prefix##Read(void *) { return 0x20; }                                           \
    FAKE_EXPORT int prefix##ReadEx(void *, void *) { return 0x20; }                                 \
    FAKE_EXPORT int prefix##VersionInfo(char *b) { return text(b, state.version, state.versionResult); } \
    FAKE_EXPORT int prefix##DLLVersionInfo(char *b) { return text(b, state.dllVersion, state.dllVersionResult); } \
    FAKE_EXPORT int prefix##MsgFilter(std::uint32_t, std::uint32_t, int) { return 0; }              \
    FAKE_EXPORT int prefix##ResetFilter() { return 0; }                                             \
    FAKE_EXPORT int prefix##SetRcvEvent(int) { return 0; }

// Both prefixes expand to the same entries over one shared state, so calls through either land in
// the same counters.
FAKE_LIBRARY(CAN_)
FAKE_LIBRARY(CAN2_)

FAKE_EXPORT int SetUSBDeviceNr(std::uint32_t) { return 0; }
// The device number is always reported as 0.
FAKE_EXPORT int GetUSBDeviceNr(std::uint32_t *n) { *n = 0; return 0; }
FAKE_EXPORT int SetUSB2DeviceNr(std::uint32_t) { return 0; }
FAKE_EXPORT int GetUSB2DeviceNr(std::uint32_t *n) { *n = 0; return 0; }
