/*
 * Puts one interface over two carriers: its own VirtualBusClient for the "virtualcan" plugin, and
 * Qt's QCanBusDevice for any other plugin. create checks the choice and, for Qt, makes the device;
 * connectDevice then opens the client or Qt's device. On the Qt path, pullFromQt moves frames from
 * Qt's device into qtQueue under qtMutex, stopping at capacity and setting qtBacklog; readFrame,
 * callable from any thread, takes them out and asks for another pull once room is made. The
 * connection state lives in the atomic currentState, and stateChanged is emitted only when it
 * changes.
 */
#include "BusDevice.h"

#include "VirtualBusClient.h"

#include <QCanBus>
#include <QVariant>

#include <ctime>
#include <net/if.h>

namespace {

const QString VirtualCan = QStringLiteral("virtualcan");
const QString SocketCan = QStringLiteral("socketcan");

// Why the plugin cannot reach the interface, empty when it may.
QString unreachable(const BusChoice &choice)
{
    if (choice.plugin == VirtualCan) {
        QString why;
        VirtualBusAddress::parse(choice.interface, &why);
        return why;
    }
    if (choice.plugin == SocketCan && if_nametoindex(choice.interface.toLocal8Bit().constData()) == 0)
        return QStringLiteral("no network interface \"%1\" on this machine").arg(choice.interface);
    return {};
}

} // namespace

std::unique_ptr<BusDevice> BusDevice::create(const BusChoice &choice, QString *why, std::size_t capacity)
{
    // The checks run in this order: the choice's own problem, the plugin being known, the
    // interface being reachable. Only after all of them is a device built.
    if (!choice.problem.isEmpty()) {
        *why = choice.problem;
        return nullptr;
    }
    // Our own client carries the virtual bus: Qt's plugin list is not asked for it.
    const QStringList plugins = choice.plugin == VirtualCan ? QStringList{} : QCanBus::instance()->plugins();
    if (choice.plugin != VirtualCan && !plugins.contains(choice.plugin)) {
        *why = QStringLiteral("unknown CAN plugin \"%1\" (known: %2)").arg(choice.plugin, plugins.join(QLatin1String(", ")));
        return nullptr;
    }
    if (const QString problem = unreachable(choice); !problem.isEmpty()) {
        *why = problem;
        return nullptr;
    }
    std::unique_ptr<BusDevice> device(new BusDevice(choice, capacity));
    // The virtual bus gets no Qt device; its client is created later, in connectDevice.
    if (choice.plugin == VirtualCan)
        return device;
    QString qtError;
    device->qtDevice.reset(QCanBus::instance()->createDevice(choice.plugin, choice.interface, &qtError));
    QCanBusDevice *dev = device->qtDevice.get();
    if (!dev) {
        *why = qtError.isEmpty() ? QStringLiteral("the plugin made no device") : qtError;
        return nullptr;
    }
    BusDevice *self = device.get();
    connect(dev, &QCanBusDevice::framesReceived, self, &BusDevice::pullFromQt);
    connect(dev, &QCanBusDevice::stateChanged, self, &BusDevice::setState);
    // The message is copied when the error happens, so errorString still has it after Qt's device
    // changes state.
    connect(dev, &QCanBusDevice::errorOccurred, self, [self, dev] { self->error = dev->errorString(); });
    return device;
}

BusDevice::BusDevice(const BusChoice &choice, std::size_t capacity) : choice(choice), capacity(capacity)
{
}

BusDevice::~BusDevice()
{
    disconnectDevice();
}

bool BusDevice::connectDevice()
{
    if (qtDevice) {
        QCanBusDevice *dev = qtDevice.get();
        if (!dev->connectDevice()) {
            error = dev->errorString();
            return false;
        }
        setState(dev->state());
        return true;
    }
    // Each connect makes a fresh client of the configured capacity. Both handlers are set before
    // open, so no arrival or loss can go unseen.
    client = std::make_unique<VirtualBusClient>(capacity);
    client->setReceiveHandler([this] { framesArrived(); });
    client->setLostHandler([this] {
        // The lost handler may run on the client's reader thread, so the state change is posted to
        // this object's thread. The client is looked up again there because it may be gone by
        // then.
        QMetaObject::invokeMethod(this, [this] {
            error = client ? client->lostReason() : QString();
            setState(QCanBusDevice::UnconnectedState);
        }, Qt::QueuedConnection);
    });
    setState(QCanBusDevice::ConnectingState);
    // The dereference relies on create, which already confirmed through unreachable that the
    // interface parses.
    if (!client->open(*VirtualBusAddress::parse(choice.interface), &error)) {
        setState(QCanBusDevice::UnconnectedState);
        return false;
    }
    setState(QCanBusDevice::ConnectedState);
    return true;
}

void BusDevice::disconnectDevice()
{
    if (client) {
        client->close(); // the reader ends here: nothing of it runs afterwards
        setState(QCanBusDevice::UnconnectedState);
    }
    if (qtDevice) {
        qtDevice->disconnectDevice();
        setState(QCanBusDevice::UnconnectedState);
    }
}

BusDevice::State BusDevice::state() const
{
    // The client's own state takes precedence, so a lost virtual connection reads as unconnected
    // even before the posted lost handler has run.
    if (client && client->state() != VirtualBusClient::State::Connected)
        return QCanBusDevice::UnconnectedState;
    return currentState;
}

QString BusDevice::errorString() const
{
    if (client && client->state() == VirtualBusClient::State::Lost)
        return client->lostReason();
    return error;
}

bool BusDevice::writeFrame(const QCanBusFrame &frame)
{
    if (client)
        return client->write(frame) == VirtualBusClient::WriteResult::Queued;
    return qtDevice && qtDevice->state() == QCanBusDevice::ConnectedState && qtDevice->writeFrame(frame);
}

bool BusDevice::waitForFramesWritten(int msecs)
{
    if (client)
        return client->waitForWritten(msecs);
    // With nothing waiting to be written, this returns true at once without waiting.
    return qtDevice && (qtDevice->framesToWrite() == 0 || qtDevice->waitForFramesWritten(msecs));
}

bool BusDevice::readFrame(QCanBusFrame *frame)
{
    if (client)
        return client->take(frame);
    {
        std::lock_guard lock(qtMutex);
        if (qtQueue.empty())
            return false;
        *frame = std::move(qtQueue.front());
        qtQueue.pop_front();
    }
    // exchange lets exactly one pull be posted per backlog. The pull runs on this object's thread,
    // so Qt's device is never read from the reader's thread.
    if (qtBacklog.exchange(false))
        QMetaObject::invokeMethod(this, &BusDevice::pullFromQt, Qt::QueuedConnection);
    return true;
}

QList<QCanBusFrame> BusDevice::readAllFrames()
{
    if (client)
        return client->takeAll();
    QList<QCanBusFrame> frames;
    // Draining through readFrame lets the first frame taken also trigger the backlog pull.
    for (QCanBusFrame frame; readFrame(&frame);)
        frames.append(frame);
    return frames;
}

bool BusDevice::hasFrames() const
{
    if (client)
        return client->queued() > 0;
    std::lock_guard lock(qtMutex);
    return !qtQueue.empty();
}

void BusDevice::setBitRate(int bitsPerSecond)
{
    // Without a Qt device, that is on the virtual bus, the bit rate is ignored.
    if (qtDevice)
        qtDevice->setConfigurationParameter(QCanBusDevice::BitRateKey, QVariant(bitsPerSecond));
}

// The reader's thread (virtual bus) or the device's (Qt): tell the owner once per batch.
void BusDevice::framesArrived()
{
    if (receiveHandler) {
        receiveHandler();
        return;
    }
    // notifyPending makes one posted emission cover every batch that arrives before it runs.
    if (!notifyPending.exchange(true))
        QMetaObject::invokeMethod(this, [this] {
            notifyPending = false;
            emit framesReceived();
        }, Qt::QueuedConnection);
}

// Frames Qt's device holds stay there while our queue is full; a read makes room and asks again.
void BusDevice::pullFromQt()
{
    if (!qtDevice)
        return;
    bool any = false;
    {
        std::lock_guard lock(qtMutex);
        // With a capacity of 32768, filling stops once the queue holds 32768 frames. The rest stay
        // in Qt's device, and qtBacklog records that they are waiting.
        while (qtQueue.size() < capacity && qtDevice->framesAvailable() > 0) {
            QCanBusFrame frame = qtDevice->readFrame();
            // Qt's timestamp is replaced with the client's receive time, so frames from both
            // carriers use the same clock.
            frame.setTimeStamp(VirtualBusClient::receiveTime());
            qtQueue.push_back(std::move(frame));
            any = true;
        }
        qtBacklog = qtDevice->framesAvailable() > 0;
    }
    if (any)
        framesArrived();
}

void BusDevice::setState(State state)
{
    // exchange returns the previous state, so calling setState(Unconnected) twice in a row emits
    // only once.
    if (currentState.exchange(state) != state)
        emit stateChanged(state);
}
