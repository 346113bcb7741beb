/*
 * Loads the PCAN-Light library chosen by a hardware position and forwards calls to the functions
 * it exports. A table gives, for each position, the library, whether its function names carry the
 * CAN2_ prefix, and whether it is initialised with port, interrupt and a hardware type. Open
 * unloads first, then BindFunctions loads the library and looks up each function. Bound is true
 * only when all required functions were found, and each forwarder checks it before calling through
 * its pointer, answering NotBound otherwise.
 */
#include "PCANLight.h"

#include "Dialogs.h"
#include "DynLib.h"

namespace {

struct Hardware
{
    const char *dll;
    bool secondChannel; // CAN2_ names
    bool portInit;      // initialised with port and interrupt
    int hwType;         // passed to the port initialisation
};

// Positions 6 and 7 are the USB libraries; isUsb and BindFunctions refer to them by these numbers.
constexpr Hardware hardwareTable[PCANLight::HardwareCount] = {
    {"PCAN_ISA", false, true, 9},   {"PCAN_2ISA", true, true, 9},   {"PCAN_PCI", false, false, 0},
    {"PCAN_2PCI", true, false, 0},  {"PCAN_PCC", false, false, 0},  {"PCAN_2PCC", true, false, 0},
    {"PCAN_USB", false, false, 0},  {"PCAN_2USB", true, false, 0},  {"PCAN_DNP", false, true, 7},
    {"PCAN_DNG", false, true, 5},
};

const Hardware *hardwareAt(int index)
{
    return index >= 0 && index < PCANLight::HardwareCount ? &hardwareTable[index] : nullptr;
}

bool isUsb(int index)
{
    return index == 6 || index == 7;
}

} // namespace

PCANLight::PCANLight() = default;

PCANLight::~PCANLight()
{
    Unload();
}

bool PCANLight::Open(int hardwareIndex)
{
    Unload();
    HardwareIndex = hardwareIndex;
    BindFunctions();
    return Bound;
}

bool PCANLight::LoadDriverLibrary()
{
    // While bound, the loaded module is kept and only reported. Unload clears Bound, so Open
    // always loads afresh. An out-of-range position loads nothing and gives false.
    if (!Bound) {
        if (const Hardware *hw = hardwareAt(HardwareIndex))
            Module = DynLib::load(QString::fromLatin1(hw->dll));
    }
    return Module != nullptr;
}

void *PCANLight::GetFunction(const char *name) const
{
    return DynLib::symbol(Module, name);
}

void PCANLight::BindFunctions()
{
    ClearFunctions();
    // A library that fails to load, or an out-of-range position, returns here with nothing bound
    // and without the error box below.
    if (!LoadDriverLibrary())
        return;
    // The index is in range here, because a module is only loaded for a position that hardwareAt
    // accepted.
    const Hardware &hw = hardwareTable[HardwareIndex];
    const char *init = hw.secondChannel ? "CAN2_Init" : "CAN_Init";
    // Only the matching init function is bound, so Init and InitWithPort each refuse the other
    // kind of hardware.
    if (hw.portInit)
        Bound = (pInitWithPort = bind<InitPortFn>(init)) != nullptr;
    else
        Bound = (pInit = bind<InitPnPFn>(init)) != nullptr;

    const QByteArray prefix = hw.secondChannel ? "CAN2_" : "CAN_";
    auto named = [&](const char *name) { return QByteArray(prefix + name); };
    pClose = bind<VoidFn>(named("Close").constData());
    pStatus = bind<VoidFn>(named("Status").constData());
    pWrite = bind<FrameFn>(named("Write").constData());
    pRead = bind<FrameFn>(named("Read").constData());
    pReadEx = bind<FrameExFn>(named("ReadEx").constData());
    pVersionInfo = bind<TextFn>(named("VersionInfo").constData());
    pDLLVersionInfo = bind<TextFn>(named("DLLVersionInfo").constData());
    pResetClient = bind<VoidFn>(named("ResetClient").constData());
    pMsgFilter = bind<MsgFilterFn>(named("MsgFilter").constData());
    pResetFilter = bind<VoidFn>(named("ResetFilter").constData());
    pSetRcvEvent = bind<RcvEventFn>(named("SetRcvEvent").constData());
    // Every other function must be found as well, Status and ResetClient included, or the whole
    // binding counts as incomplete.
    Bound = Bound && pClose && pStatus && pWrite && pRead && pReadEx && pVersionInfo
            && pDLLVersionInfo && pResetClient && pMsgFilter && pResetFilter && pSetRcvEvent;

    // The USB device-number functions carry no CAN_ prefix, and the second USB library names them
    // with USB2.
    if (HardwareIndex == 6) {
        pSetUSBDeviceNr = bind<SetDevNrFn>("SetUSBDeviceNr");
        pGetUSBDeviceNr = bind<GetDevNrFn>("GetUSBDeviceNr");
    } else if (HardwareIndex == 7) {
        pSetUSBDeviceNr = bind<SetDevNrFn>("SetUSB2DeviceNr");
        pGetUSBDeviceNr = bind<GetDevNrFn>("GetUSB2DeviceNr");
    }
    if (isUsb(HardwareIndex))
        Bound = Bound && pSetUSBDeviceNr && pGetUSBDeviceNr;

    // The error box appears once per failed binding, and from then on the forwarders answer
    // NotBound.
    if (!Bound)
        Dialogs::messageBox(QStringLiteral("Error: \"DLL could not be loaded!\""),
                            QStringLiteral("Error!"), Dialogs::Icon::Error);
}

void PCANLight::ClearFunctions()
{
    pInit = nullptr;
    pInitWithPort = nullptr;
    pClose = pStatus = pResetClient = pResetFilter = nullptr;
    pWrite = pRead = nullptr;
    pReadEx = nullptr;
    pVersionInfo = pDLLVersionInfo = nullptr;
    pMsgFilter = nullptr;
    pSetUSBDeviceNr = nullptr;
    pGetUSBDeviceNr = nullptr;
    pSetRcvEvent = nullptr;
}

bool PCANLight::FreeDriverLibrary()
{
    // Gives false when no module is held or freeing fails; Unload ignores the result and drops the
    // handle either way.
    return Module && DynLib::free(Module);
}

void PCANLight::Unload()
{
    FreeDriverLibrary();
    Module = nullptr;
    Bound = false;
    ClearFunctions();
}

int PCANLight::InitWithPort(std::uint16_t btr0btr1, int msgType, std::uint32_t ioPort,
                            std::uint16_t interrupt)
{
    if (!Bound)
        return NotBound;
    const Hardware &hw = hardwareTable[HardwareIndex];
    if (!hw.portInit)
        return IllegalHardware;
    // The hwType from the table is passed between the caller's message type and port.
    return pInitWithPort(btr0btr1, msgType, hw.hwType, ioPort, interrupt);
}

int PCANLight::Init(std::uint16_t btr0btr1, int msgType)
{
    if (!Bound)
        return NotBound;
    if (hardwareTable[HardwareIndex].portInit)
        return IllegalHardware;
    return pInit(btr0btr1, msgType);
}

int PCANLight::Close()
{
    return Bound ? pClose() : NotBound;
}

int PCANLight::Write(CanFrame *msg)
{
    return Bound ? pWrite(msg) : NotBound;
}

int PCANLight::Read(CanFrame *msg)
{
    return Bound ? pRead(msg) : NotBound;
}

int PCANLight::ReadEx(CanFrame *msg, CanTimestamp *rcvTime)
{
    return Bound ? pReadEx(msg, rcvTime) : NotBound;
}

int PCANLight::VersionInfo(char *info)
{
    return Bound ? pVersionInfo(info) : NotBound;
}

int PCANLight::DLLVersionInfo(char *info)
{
    return Bound ? pDLLVersionInfo(info) : NotBound;
}

int PCANLight::MsgFilter(std::uint32_t fromId, std::uint32_t toId, int msgType)
{
    return Bound ? pMsgFilter(fromId, toId, msgType) : NotBound;
}

int PCANLight::ResetFilter()
{
    return Bound ? pResetFilter() : NotBound;
}

int PCANLight::SetUSBDeviceNr(std::uint32_t devNum)
{
    if (!Bound)
        return NotBound;
    // Only USB hardware binds these pointers, so any other position gets IllegalHardware instead
    // of a call through a null pointer.
    return isUsb(HardwareIndex) ? pSetUSBDeviceNr(devNum) : IllegalHardware;
}

int PCANLight::GetUSBDeviceNr(std::uint32_t *devNum)
{
    if (!Bound)
        return NotBound;
    return isUsb(HardwareIndex) ? pGetUSBDeviceNr(devNum) : IllegalHardware;
}

int PCANLight::SetRcvEvent(AutoResetEvent::Handle hEvent)
{
    return Bound ? pSetRcvEvent(hEvent) : NotBound;
}
