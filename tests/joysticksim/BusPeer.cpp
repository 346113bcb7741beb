/*
 * Keeps one BusDevice built from the environment's bus choice, records every frame it receives in
 * heard, and rebuilds the device 100 ms after it becomes unconnected. connectBus always drops the
 * old device first, so the timer can call it repeatedly. sendRequest writes only while connected.
 * The query methods scan heard, so they see frames until clear is called.
 */
#include "BusPeer.h"

#include "BusChoice.h"

#include "BusDevice.h"

#include <algorithm>

namespace {
bool matches(const QCanBusFrame &frame, quint16 code, quint8 node)
{
    // Compares only the low 24 bits; for example, code 0xFFFF and node 0x31 match frame
    // 0x18FFFF31.
    return (frame.frameId() & 0xFFFFFF) == (quint32(code) << 8 | node);
}
} // namespace

BusPeer::BusPeer(QObject *parent) : QObject(parent)
{
    reconnectTimer.setSingleShot(true);
    reconnectTimer.setInterval(100);
    connect(&reconnectTimer, &QTimer::timeout, this, &BusPeer::connectBus);
    connectBus();
}

BusPeer::~BusPeer()
{
    dropBus();
}

void BusPeer::connectBus()
{
    dropBus();
    const BusChoice choice = BusChoice::fromEnvironment();
    QString why;
    bus = BusDevice::create(choice, &why);
    // No retry is scheduled when creation fails, so the peer stays unconnected.
    if (!bus)
        return;
    // The device is created and wired first, and connectDevice is called last.
    connect(bus.get(), &BusDevice::framesReceived, this, [this] { heard.append(bus->readAllFrames()); });
    connect(bus.get(), &BusDevice::stateChanged, this, [this](QCanBusDevice::CanBusDeviceState state) {
        if (state == QCanBusDevice::UnconnectedState)
            reconnectTimer.start();
    });
    bus->connectDevice();
}

void BusPeer::dropBus()
{
    if (!bus)
        return;
    // Detaches both lambdas before the device goes, so its last state change cannot restart the
    // timer or read a dead bus.
    bus->disconnect(this);
    bus.reset();
}

bool BusPeer::isConnected() const
{
    return bus && bus->state() == QCanBusDevice::ConnectedState;
}

bool BusPeer::sendRequest(const QByteArray &data)
{
    if (!isConnected())
        return false;
    QCanBusFrame frame(0x00FFFF00, data);
    frame.setExtendedFrameFormat(true);
    return bus->writeFrame(frame);
}

QList<QByteArray> BusPeer::payloads(quint32 frameId) const
{
    QList<QByteArray> out;
    for (const QCanBusFrame &frame : heard)
        if (frame.frameId() == frameId)
            out.append(frame.payload());
    return out;
}

std::optional<QCanBusFrame> BusPeer::latest(quint16 code, quint8 node) const
{
    // Scans from the back so the newest matching frame wins.
    for (auto it = heard.crbegin(); it != heard.crend(); ++it)
        if (matches(*it, code, node))
            return *it;
    return std::nullopt;
}

int BusPeer::count(quint16 code, quint8 node) const
{
    return int(std::count_if(heard.cbegin(), heard.cend(),
                             [&](const QCanBusFrame &f) { return matches(f, code, node); }));
}
