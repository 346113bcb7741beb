#include "AdapterBusLink.h"

#include "BusDevice.h"

#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// One frame handed to the link thread. A writer that stops waiting gives the job up, and a job
// given up is not written any more: no frame goes out after its write was answered as failed.
class SendJob
{
public:
    template<typename Write>
    void run(Write write)
    {
        const std::lock_guard guard(mutex);
        if (state == State::GivenUp)
            return;
        state = write() ? State::Sent : State::Failed;
        finished.notify_all();
    }

    bool waitSent(int ms)
    {
        std::unique_lock guard(mutex);
        if (!finished.wait_for(guard, std::chrono::milliseconds(ms), [this] { return state != State::Pending; }))
            state = State::GivenUp;
        return state == State::Sent;
    }

private:
    enum class State { Pending, GivenUp, Sent, Failed };

    std::mutex mutex;
    std::condition_variable finished;
    State state = State::Pending;
};

} // namespace

template<typename Function>
void AdapterBusLink::onLinkThread(Function function)
{
    QMetaObject::invokeMethod(&context, std::move(function), Qt::BlockingQueuedConnection);
}

AdapterBusLink::AdapterBusLink(const BusChoice &choice)
    : choice(choice)
{
    thread.setObjectName(QStringLiteral("adapter-bus"));
    context.moveToThread(&thread);
    thread.start();
    onLinkThread([this] {
        rejoinTimer = std::make_unique<QTimer>();
        rejoinTimer->setSingleShot(true);
        rejoinTimer->setInterval(DefaultRejoinMs);
        QObject::connect(rejoinTimer.get(), &QTimer::timeout, &context, [this] { rejoin(); });
    });
}

AdapterBusLink::~AdapterBusLink()
{
    onLinkThread([this] {
        rejoinTimer.reset();
        if (device)
            device->disconnect(&context);
        device.reset();
    });
    thread.quit();
    thread.wait();
}

bool AdapterBusLink::join(QString *why)
{
    bool ok = false;
    onLinkThread([&] { ok = connectDevice(why); });
    return ok;
}

void AdapterBusLink::setRejoinInterval(int ms)
{
    onLinkThread([this, ms] { rejoinTimer->setInterval(ms); });
}

bool AdapterBusLink::send(const QCanBusFrame &frame)
{
    auto job = std::make_shared<SendJob>();
    QMetaObject::invokeMethod(&context, [this, job, frame] { job->run([&] { return write(frame); }); },
                              Qt::QueuedConnection);
    return job->waitSent(SendWaitMs);
}

bool AdapterBusLink::connectDevice(QString *why)
{
    device = BusDevice::create(choice, why);
    if (!device)
        return false;
    BusDevice *bus = device.get();
    // Dropped on the reader's thread as they arrive, so its queue never fills and it never
    // stops reading the bus.
    bus->setReceiveHandler([bus] { bus->readAllFrames(); });
    if (!bus->connectDevice()) {
        *why = bus->errorString();
        device.reset();
        return false;
    }
    QObject::connect(bus, &BusDevice::stateChanged, &context, [this](QCanBusDevice::CanBusDeviceState state) {
        if (state == QCanBusDevice::UnconnectedState)
            lost();
    });
    joined = true;
    return true;
}

void AdapterBusLink::lost()
{
    joined = false;
    if (rejoinTimer && !rejoinTimer->isActive())
        rejoinTimer->start();
}

// Connecting again starts a bus server of our own when nobody serves the bus any more. A failed
// attempt reports the unconnected state, which tries again an interval later.
void AdapterBusLink::rejoin()
{
    if (!device || device->state() == QCanBusDevice::ConnectedState)
        return;
    device->disconnectDevice(); // the old reader ends before a new one starts
    if (device->connectDevice())
        joined = true;
    else
        lost();
}

bool AdapterBusLink::write(const QCanBusFrame &frame)
{
    return device && device->state() == QCanBusDevice::ConnectedState && device->writeFrame(frame)
        && device->waitForFramesWritten(WrittenWaitMs);
}
