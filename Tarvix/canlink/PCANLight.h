#pragma once

#include "AutoResetEvent.h"
#include "CanFrame.h"

#include <cstdint>

// The binding to the PCAN-Light driver libraries. Open(position) frees the library it holds
// (without closing the adapter), loads the one that serves the hardware at that position of the
// CAN window's hardware list and binds its functions; every forwarding call answers -1 while
// the binding is incomplete.
class PCANLight
{
public:
    // Result codes the binding itself produces; everything else comes from the driver.
    static constexpr int NotBound = -1;
    static constexpr int IllegalHardware = 0x1400;
    static constexpr int HardwareCount = 10;

    PCANLight();
    ~PCANLight();
    PCANLight(const PCANLight &) = delete;
    PCANLight &operator=(const PCANLight &) = delete;

    bool Open(int hardwareIndex);

    bool LoadDriverLibrary();
    void *GetFunction(const char *name) const;
    void BindFunctions();
    void ClearFunctions();
    bool FreeDriverLibrary();
    void Unload();

    int InitWithPort(std::uint16_t btr0btr1, int msgType, std::uint32_t ioPort,
                     std::uint16_t interrupt);
    int Init(std::uint16_t btr0btr1, int msgType);
    int Close();
    int Write(CanFrame *msg);
    int Read(CanFrame *msg);
    int ReadEx(CanFrame *msg, CanTimestamp *rcvTime);
    int VersionInfo(char *info);    // buffer of 256 characters
    int DLLVersionInfo(char *info); // buffer of 256 characters
    int MsgFilter(std::uint32_t fromId, std::uint32_t toId, int msgType);
    int ResetFilter();
    int SetUSBDeviceNr(std::uint32_t devNum);
    int GetUSBDeviceNr(std::uint32_t *devNum);
    // AutoResetEvent::NoHandle unregisters.
    int SetRcvEvent(AutoResetEvent::Handle hEvent);

    // The driver libraries' functions as they export them.
    using InitPnPFn = int (*)(std::uint16_t btr0btr1, int msgType);
    using InitPortFn = int (*)(std::uint16_t btr0btr1, int msgType, int hwType,
                               std::uint32_t ioPort, std::uint16_t interrupt);
    using VoidFn = int (*)();
    using FrameFn = int (*)(CanFrame *msg);
    using FrameExFn = int (*)(CanFrame *msg, CanTimestamp *rcvTime);
    using TextFn = int (*)(char *info);
    using MsgFilterFn = int (*)(std::uint32_t fromId, std::uint32_t toId, int msgType);
    using SetDevNrFn = int (*)(std::uint32_t devNum);
    using GetDevNrFn = int (*)(std::uint32_t *devNum);
    using RcvEventFn = int (*)(AutoResetEvent::Handle hEvent);

    void *Module = nullptr;
    int HardwareIndex = -1;
    bool Bound = false;

    InitPnPFn pInit = nullptr;
    InitPortFn pInitWithPort = nullptr;
    VoidFn pClose = nullptr;
    VoidFn pStatus = nullptr;
    FrameFn pWrite = nullptr;
    FrameFn pRead = nullptr;
    FrameExFn pReadEx = nullptr;
    TextFn pVersionInfo = nullptr;
    TextFn pDLLVersionInfo = nullptr;
    VoidFn pResetClient = nullptr;
    MsgFilterFn pMsgFilter = nullptr;
    VoidFn pResetFilter = nullptr;
    SetDevNrFn pSetUSBDeviceNr = nullptr;
    GetDevNrFn pGetUSBDeviceNr = nullptr;
    RcvEventFn pSetRcvEvent = nullptr;

private:
    template<typename Fn>
    Fn bind(const char *name) const
    {
        return reinterpret_cast<Fn>(GetFunction(name));
    }
};
