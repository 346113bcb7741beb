/*
 * Connects a JoystickDevice to a real or virtual CAN bus: incoming request frames are passed to
 * the device, its answers go out as reply frames, and a timer sends its broadcasts. Stick scripts
 * and held axes are applied to the device just before each answer and broadcast, so both see the
 * stick as it stands at that moment. A power generation counter makes delayed replies and
 * compensation results from an earlier power-on period fall silent. A lost bus is retried on a
 * single-shot timer until it connects again.
 */
#include "JoystickSim.h"

#include "BusChoice.h"
#include "BusDevice.h"

#include <QCanBusFrame>

using namespace SimProtocol;

JoystickSim::JoystickSim(const JoystickSettings &settings, QObject *parent)
    : QObject(parent), joystick(settings)
{
    // At least 1 ms, because a zero interval would fire on every pass of the event loop.
    broadcastTimer.setInterval(qMax(1, settings.broadcastIntervalMs));
    connect(&broadcastTimer, &QTimer::timeout, this, &JoystickSim::broadcast);
    pingWindow.setSingleShot(true);
    connect(&pingWindow, &QTimer::timeout, this, [this] { joystick.closePingWindow(); });
    reconnectTimer.setSingleShot(true);
    reconnectTimer.setInterval(qMax(1, settings.reconnectIntervalMs));
    // Each failed attempt restarts the single-shot timer, so retries go on until one succeeds.
    connect(&reconnectTimer, &QTimer::timeout, this, [this] {
        if (!connectBus())
            reconnectTimer.start();
    });
}

JoystickSim::~JoystickSim()
{
    dropBus();
}

bool JoystickSim::start()
{
    if (bus)
        return true;
    if (!connectBus())
        return false;
    if (joystick.settings().poweredAtStart && !powered)
        powerOn();
    return true;
}

bool JoystickSim::isConnected() const
{
    return bus && bus->state() == QCanBusDevice::ConnectedState;
}

bool JoystickSim::connectBus()
{
    // The old device goes first, so only the new one's signals reach this object.
    dropBus();
    const BusChoice choice = BusChoice::fromEnvironment();
    std::unique_ptr<BusDevice> device = BusDevice::create(choice, &lastError);
    if (!device)
        return false;
    connect(device.get(), &BusDevice::framesReceived, this, &JoystickSim::readFrames);
    connect(device.get(), &BusDevice::stateChanged, this,
            [this](QCanBusDevice::CanBusDeviceState state) { onStateChanged(state); });
    // On failure the unused device is destroyed when it leaves scope and bus stays empty.
    if (!device->connectDevice()) {
        lastError = device->errorString();
        return false;
    }
    bus = std::move(device);
    emit connectedChanged(true);
    return true;
}

void JoystickSim::dropBus()
{
    if (!bus)
        return;
    // Cutting its connections first keeps a state change raised during teardown from reaching
    // onStateChanged and starting a reconnect.
    bus->disconnect(this);
    bus.reset();
}

void JoystickSim::onStateChanged(int state)
{
    if (state != QCanBusDevice::UnconnectedState)
        return;
    // The virtual bus does not come back by itself when its server's process ends.
    emit connectedChanged(false);
    reconnectTimer.start();
}

void JoystickSim::powerOn()
{
    joystick.powerOn();
    powered = true;
    // Replies scheduled before this point carry the old generation and are dropped in sendReply.
    ++powerGeneration;
    // A window of 0 ms is shut at once: a zero timer could lose the race with a ping already queued.
    if (joystick.settings().pingWindowMs > 0)
        pingWindow.start(joystick.settings().pingWindowMs);
    else
        joystick.closePingWindow();
    broadcastTimer.start();
    // The first state frame goes out now instead of one interval later.
    broadcast();
}

void JoystickSim::powerOff()
{
    powered = false;
    ++powerGeneration;
    broadcastTimer.stop();
    pingWindow.stop();
}

void JoystickSim::setBroadcastInterval(int ms)
{
    broadcastTimer.setInterval(qMax(1, ms));
}

void JoystickSim::setStick(int x, int y, int z)
{
    stopScript();
    held = {};
    joystick.setStick({x, y, z});
}

void JoystickSim::setStickAxis(int axis, int position)
{
    if (axis < 0 || axis >= AxisCount)
        return;
    stopScript();
    // Only this axis is released; holds on other axes stay and are applied again by the next
    // followScript.
    held[size_t(axis)].reset();
    StickPosition p = joystick.stick();
    p[axis] = position;
    joystick.setStick(p);
}

void JoystickSim::holdAxis(int axis, int position)
{
    if (axis < 0 || axis >= AxisCount)
        return;
    // Out-of-range positions are clamped, e.g. 300 is held as 255.
    held[size_t(axis)] = qBound(-255, position, 255);
    followScript();
}

void JoystickSim::releaseAxis(int axis)
{
    if (axis < 0 || axis >= AxisCount || !held[size_t(axis)])
        return;
    held[size_t(axis)].reset();
    // Without a script the released axis returns to centre; with one, followScript gives it the
    // script's position.
    if (script.isEmpty()) {
        StickPosition p = joystick.stick();
        p[axis] = 0;
        joystick.setStick(p);
    }
    followScript();
}

std::optional<int> JoystickSim::heldPosition(int axis) const
{
    return axis >= 0 && axis < AxisCount ? held[size_t(axis)] : std::nullopt;
}

void JoystickSim::playScript(const StickScript &newScript)
{
    script = newScript;
    // The stick at this moment is the script's starting point.
    scriptStart = joystick.stick();
    scriptClock.start();
}

void JoystickSim::stopScript()
{
    script = StickScript();
}

bool JoystickSim::scriptFinished() const
{
    // An empty script counts as finished, and a looping one never finishes.
    return script.isEmpty()
           || (!script.loops() && scriptClock.isValid() && scriptClock.elapsed() >= script.durationMs());
}

void JoystickSim::followScript()
{
    // Held axes override whatever the script or the current stick gives.
    StickPosition p = script.isEmpty() ? joystick.stick() : script.positionAt(scriptClock.elapsed(), scriptStart);
    for (int k = 0; k < AxisCount; ++k) {
        if (held[size_t(k)])
            p[k] = *held[size_t(k)];
    }
    joystick.setStick(p);
}

void JoystickSim::readFrames()
{
    if (!bus)
        return;
    for (const QCanBusFrame &frame : bus->readAllFrames()) {
        // Frames arriving while switched off are read and dropped, so they never show up in
        // requests().
        if (powered && frame.frameType() == QCanBusFrame::DataFrame
            && frame.hasExtendedFrameFormat() && frame.frameId() == RequestId)
            handleRequest(frame);
    }
}

void JoystickSim::handleRequest(const QCanBusFrame &frame)
{
    const QByteArray bytes = frame.payload();
    // Shorter payloads are ignored; missing bytes up to 8 are padded with 0xFF, e.g. a 3-byte
    // request has bytes 3 to 7 set to 0xFF.
    if (bytes.size() < 2)
        return;
    Payload request;
    request.fill(0xFF);
    for (int k = 0; k < qMin<int>(bytes.size(), 8); ++k)
        request[k] = quint8(bytes[k]);
    heard.append(QByteArray(reinterpret_cast<const char *>(request.data()), 8));
    emit requestReceived(heard.last());

    followScript();
    const std::optional<Payload> reply = joystick.answer(request);
    if (!reply)
        return;
    const JoystickFaults &f = joystick.faults();
    // Copied into each delayed reply so that a power cycle in between discards it.
    const int generation = powerGeneration;
    const int copies = f.answerTwice ? 2 : 1;
    for (int k = 0; k < copies; ++k) {
        // With answerTwice and a delay, both copies are scheduled for the same moment.
        if (f.replyDelayMs > 0)
            QTimer::singleShot(f.replyDelayMs, this, [this, r = *reply, generation] { sendReply(r, generation); });
        else
            sendReply(*reply, generation);
    }
}

void JoystickSim::sendReply(const Payload &data, int generation)
{
    // A reply still on its way when the joystick was switched off is lost with it.
    if (!powered || generation != powerGeneration)
        return;
    if (send(CODE_REPLY, data))
        emit replySent(QByteArray(reinterpret_cast<const char *>(data.data()), 8));
}

void JoystickSim::broadcast()
{
    if (!powered)
        return;
    followScript();
    // A finished compensation table is answered as a reply, ahead of this tick's broadcasts.
    if (const std::optional<Payload> finished = joystick.advanceCompensation())
        sendReply(*finished, powerGeneration);
    for (const JoystickBroadcast &frame : joystick.broadcasts())
        send(frame.code, frame.data);
}

bool JoystickSim::send(quint16 code, const Payload &data)
{
    // Returning false keeps sendReply from emitting replySent for a frame that was never written.
    if (!isConnected())
        return false;
    QCanBusFrame frame(frameId(code, joystick.settings().node),
                       QByteArray(reinterpret_cast<const char *>(data.data()), 8));
    frame.setExtendedFrameFormat(true);
    return bus->writeFrame(frame);
}
