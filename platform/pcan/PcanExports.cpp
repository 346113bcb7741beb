// The exports of one PCAN-Light stand-in library; PCAN_NAME and the flags beside it say which.
#include "PcanChannel.h"

#include <QCoreApplication>
#include <QVariant>
#include <cstring>

// PCAN_API gives each export C linkage and default visibility, so callers find the plain,
// unmangled names even when the rest of the library is built with hidden symbols.
#define PCAN_API extern "C" __attribute__((visibility("default")))
#if PCAN_SECOND_CHANNEL
// With PCAN_SECOND_CHANNEL set, PCAN_FN(Init) becomes CAN2_Init, and CAN_Init otherwise. Either
// way every export of this library goes to its single PcanChannel instance.
#define PCAN_FN(name) CAN2_##name
#else
#define PCAN_FN(name) CAN_##name
#endif

namespace {

PcanChannel &channel()
{
    return PcanChannel::instance();
}

// At most 255 bytes are copied and a terminator is always added, so the caller's buffer must hold
// 256 bytes. A 300-byte text arrives as 255 bytes plus '\0'. A null buffer gets IllegalParamValue
// and nothing is written.
int copyText(char *buffer, const QByteArray &text)
{
    if (!buffer)
        return PcanResult::IllegalParamValue;
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    std::memcpy(buffer, text.constData(), n);
    buffer[n] = '\0';
    return PcanResult::Ok;
}

} // namespace

#if PCAN_PORT_INIT
// A wrong hardware type returns before the channel is touched, so a connection that is already
// open stays open.
PCAN_API int PCAN_FN(Init)(std::uint16_t btr0btr1, int msgType, int hwType, std::uint32_t /*ioPort*/,
                           std::uint16_t /*interrupt*/)
{
    // Port and interrupt mean nothing on this bus; a wrong hardware type is still refused.
    if (hwType != PCAN_HW_TYPE)
        return PcanResult::IllegalParamValue;
    return channel().init(btr0btr1, msgType);
}
#else
PCAN_API int PCAN_FN(Init)(std::uint16_t btr0btr1, int msgType)
{
    return channel().init(btr0btr1, msgType);
}
#endif

PCAN_API int PCAN_FN(Close)()
{
    return channel().close();
}

PCAN_API int PCAN_FN(Status)()
{
    return channel().status();
}

PCAN_API int PCAN_FN(Write)(PcanMsg *msg)
{
    return channel().write(msg);
}

PCAN_API int PCAN_FN(Read)(PcanMsg *msg)
{
    return channel().read(msg, nullptr);
}

PCAN_API int PCAN_FN(ReadEx)(PcanMsg *msg, PcanTimestamp *rcvTime)
{
    return channel().read(msg, rcvTime);
}

PCAN_API int PCAN_FN(VersionInfo)(char *info)
{
    // Only an exact BusOff, a lost device, stops the text. NoDriver, or no initialisation yet,
    // still writes the text, and that text carries the reason the bus could not be used.
    const int status = channel().status();
    if (status == PcanResult::BusOff)
        return status;
    return copyText(info, channel().versionText(PCAN_NAME));
}

PCAN_API int PCAN_FN(DLLVersionInfo)(char *info)
{
    // The text is fixed, so this works before any initialisation and whatever the channel's state.
    return copyText(info, QByteArrayLiteral("2.0 (" PCAN_NAME " stand-in over Qt SerialBus)"));
}

PCAN_API int PCAN_FN(ResetClient)()
{
    return channel().resetClient();
}

PCAN_API int PCAN_FN(MsgFilter)(std::uint32_t fromId, std::uint32_t toId, int msgType)
{
    return channel().msgFilter(fromId, toId, msgType);
}

PCAN_API int PCAN_FN(ResetFilter)()
{
    return channel().resetFilter();
}

PCAN_API int PCAN_FN(SetRcvEvent)(AutoResetEvent::Handle hEvent)
{
    return channel().setRcvEvent(hEvent);
}

#if PCAN_USB_PAIR
namespace {
// The device number belongs to the adapter, not to the loaded library: it outlives reloading.
const char *const deviceNumberKey = "_q_" PCAN_NAME "_deviceNumber";

// The number is kept as a property of the application object, so it survives the library being
// unloaded and loaded again. Without a QCoreApplication nothing is stored and 0x1400 is returned.
int setDeviceNumber(std::uint32_t devNum)
{
    if (!qApp)
        return 0x1400;
    qApp->setProperty(deviceNumberKey, QVariant::fromValue(devNum));
    return PcanResult::Ok;
}

// Without an application object, or before any number was set, this reports 0 with Ok.
int getDeviceNumber(std::uint32_t *devNum)
{
    if (!devNum)
        return PcanResult::IllegalParamValue;
    *devNum = qApp ? qApp->property(deviceNumberKey).value<std::uint32_t>() : 0;
    return PcanResult::Ok;
}
} // namespace
#endif

#if PCAN_USB_PAIR == 1
// PCAN_USB_PAIR chooses which pair of names is exported; both pairs share the two helpers above.
PCAN_API int SetUSBDeviceNr(std::uint32_t devNum)
{
    return setDeviceNumber(devNum);
}
PCAN_API int GetUSBDeviceNr(std::uint32_t *devNum)
{
    return getDeviceNumber(devNum);
}
#elif PCAN_USB_PAIR == 2
PCAN_API int SetUSB2DeviceNr(std::uint32_t devNum)
{
    return setDeviceNumber(devNum);
}
PCAN_API int GetUSB2DeviceNr(std::uint32_t *devNum)
{
    return getDeviceNumber(devNum);
}
#endif
