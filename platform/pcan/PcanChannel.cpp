#include "PcanChannel.h"

#include "BusChoice.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCoreApplication>
#include <QThread>
#include <QVariant>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

void tearDownAtExit()
{
    PcanChannel::instance().teardown();
}

// The driver's receive time: milliseconds of the monotonic clock, with their overflow count.
PcanTimestamp receiveTime()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t ms = std::uint64_t(now.tv_sec) * 1000 + std::uint64_t(now.tv_nsec) / 1000000;
    return {std::uint32_t(ms), std::uint16_t(ms >> 32), std::uint16_t(now.tv_nsec / 1000 % 1000)};
}

bool postRoutineAdded = false;

} // namespace

PcanChannel &PcanChannel::instance()
{
    static PcanChannel channel;
    return channel;
}

PcanChannel::~PcanChannel()
{
    // Runs when the library is unloaded: nothing of ours may stay connected to Qt.
    teardown();
    if (postRoutineAdded)
        qRemovePostRoutine(tearDownAtExit);
}

int PcanChannel::bitRate(std::uint16_t btr0btr1)
{
    switch (btr0btr1) {
    case 0x0014: return 1000000;
    case 0x001C: return 500000;
    case 0x011C: return 250000;
    case 0x031C: return 125000;
    case 0x432F: return 100000;
    case 0x472F: return 50000;
    case 0x532F: return 20000;
    case 0x672F: return 10000;
    case 0x7F7F: return 5000;
    default: return 0;
    }
}

int PcanChannel::init(std::uint16_t btr0btr1, int msgType)
{
    const int rate = bitRate(btr0btr1);
    if (rate == 0)
        return PcanResult::IllegalParamValue;
    if (msgType != 0 && msgType != 1)
        return PcanResult::IllegalParamType;
    teardown(); // a second initialisation starts afresh
    resetFilter();

    const BusChoice bus = BusChoice::fromEnvironment();
    std::unique_ptr<QCanBusDevice> device(
        QCanBus::instance()->createDevice(bus.plugin, bus.interface, nullptr));
    if (!device)
        return PcanResult::NoDriver;
    device->setConfigurationParameter(QCanBusDevice::BitRateKey, QVariant(rate));

    QCanBusDevice *dev = device.get();
    QObject::connect(dev, &QCanBusDevice::framesReceived, dev, [this] { takeFrames(); });
    QObject::connect(dev, &QCanBusDevice::stateChanged, dev,
                     [this](QCanBusDevice::CanBusDeviceState state) {
                         if (state == QCanBusDevice::ConnectedState)
                             flushPending();
                         else if (state == QCanBusDevice::UnconnectedState)
                             markLost();
                     });
    QObject::connect(dev, &QCanBusDevice::errorOccurred, dev, [this](QCanBusDevice::CanBusError error) {
        if (error == QCanBusDevice::ConnectionError)
            markLost();
    });
    if (!dev->connectDevice()) {
        QObject::disconnect(dev, nullptr, nullptr, nullptr);
        return PcanResult::BusOff;
    }
    m_lost = false;
    m_device = device.release();
    if (!postRoutineAdded) {
        // The program never unloads the last library it used: tear down while Qt still stands.
        qAddPostRoutine(tearDownAtExit);
        postRoutineAdded = true;
    }
    return PcanResult::Ok;
}

int PcanChannel::close()
{
    teardown();
    return PcanResult::Ok;
}

int PcanChannel::status() const
{
    if (!m_device)
        return 0x1400;
    return m_lost ? PcanResult::BusOff : PcanResult::Ok;
}

int PcanChannel::write(const PcanMsg *msg)
{
    if (!m_device)
        return 0x1400;
    if (m_lost)
        return PcanResult::BusOff;
    if (!msg || msg->LEN > 8 || (msg->MSGTYPE & ~0x03))
        return PcanResult::IllegalParamValue;
    const bool extended = msg->MSGTYPE & 0x02;
    if (msg->ID > (extended ? 0x1FFFFFFFu : 0x7FFu))
        return PcanResult::IllegalParamValue;

    QCanBusFrame frame;
    frame.setExtendedFrameFormat(extended);
    frame.setFrameId(msg->ID);
    if (msg->MSGTYPE & 0x01) {
        frame.setFrameType(QCanBusFrame::RemoteRequestFrame);
        frame.setPayload(QByteArray(msg->LEN, '\0'));
    } else {
        frame.setPayload(QByteArray(reinterpret_cast<const char *>(msg->DATA), msg->LEN));
    }

    switch (m_device->state()) {
    case QCanBusDevice::ConnectedState:
        return m_device->writeFrame(frame) ? PcanResult::Ok : PcanResult::SendQueueFull;
    case QCanBusDevice::ConnectingState:
        if (m_pending.size() >= MaxPending)
            return PcanResult::SendQueueFull;
        m_pending.push_back(frame);
        return PcanResult::Ok;
    default:
        markLost();
        return PcanResult::BusOff;
    }
}

int PcanChannel::read(PcanMsg *msg, PcanTimestamp *stamp)
{
    if (!msg)
        return PcanResult::IllegalParamValue;
    std::lock_guard lock(m_mutex);
    if (m_overrun) {
        m_overrun = false;
        return PcanResult::QueueOverrun;
    }
    if (m_queue.empty())
        return m_lost ? PcanResult::BusOff | PcanResult::QueueEmpty : PcanResult::QueueEmpty;
    *msg = m_queue.front().msg;
    if (stamp)
        *stamp = m_queue.front().stamp;
    m_queue.pop_front();
    return PcanResult::Ok;
}

int PcanChannel::msgFilter(std::uint32_t fromId, std::uint32_t toId, int msgType)
{
    if (msgType & ~0x03)
        return PcanResult::IllegalParamType;
    if (fromId > toId)
        std::swap(fromId, toId);
    const bool extended = msgType & 0x02;
    std::lock_guard lock(m_mutex);
    // Like the driver, a second range of the same kind widens the filter.
    if (m_filtered && m_filterExtended == extended) {
        m_filterFrom = std::min(m_filterFrom, fromId);
        m_filterTo = std::max(m_filterTo, toId);
    } else {
        m_filterFrom = fromId;
        m_filterTo = toId;
    }
    m_filtered = true;
    m_filterExtended = extended;
    return PcanResult::Ok;
}

int PcanChannel::resetFilter()
{
    std::lock_guard lock(m_mutex);
    m_filtered = false;
    return PcanResult::Ok;
}

int PcanChannel::resetClient()
{
    std::lock_guard lock(m_mutex);
    m_queue.clear();
    m_overrun = false;
    return PcanResult::Ok;
}

int PcanChannel::setRcvEvent(AutoResetEvent::Handle handle)
{
    m_event = handle;
    std::lock_guard lock(m_mutex);
    if (!m_queue.empty())
        AutoResetEvent::signal(handle);
    return PcanResult::Ok;
}

void PcanChannel::teardown()
{
    if (QCanBusDevice *dev = m_device.data()) {
        m_device = nullptr;
        QObject::disconnect(dev, nullptr, nullptr, nullptr);
        if (dev->thread() == QThread::currentThread()) {
            dev->disconnectDevice();
            delete dev;
        } else {
            dev->deleteLater();
        }
    }
    m_pending.clear();
    m_lost = false;
    std::lock_guard lock(m_mutex);
    m_queue.clear();
    m_overrun = false;
}

void PcanChannel::takeFrames()
{
    if (!m_device)
        return;
    const QList<QCanBusFrame> frames = m_device->readAllFrames();
    const PcanTimestamp stamp = receiveTime();
    bool queued = false;
    {
        std::lock_guard lock(m_mutex);
        for (const QCanBusFrame &frame : frames) {
            const bool remote = frame.frameType() == QCanBusFrame::RemoteRequestFrame;
            if ((!remote && frame.frameType() != QCanBusFrame::DataFrame)
                || frame.payload().size() > 8 || !accepts(frame))
                continue;
            if (m_queue.size() >= MaxQueue) {
                m_overrun = true;
                continue;
            }
            Received r{};
            r.msg.ID = frame.frameId();
            r.msg.MSGTYPE = (frame.hasExtendedFrameFormat() ? 0x02 : 0) | (remote ? 0x01 : 0);
            r.msg.LEN = std::uint8_t(frame.payload().size());
            if (!remote)
                std::memcpy(r.msg.DATA, frame.payload().constData(), r.msg.LEN);
            r.stamp = stamp;
            m_queue.push_back(r);
            queued = true;
        }
    }
    if (queued)
        AutoResetEvent::signal(m_event);
}

void PcanChannel::flushPending()
{
    while (m_device && !m_pending.empty()) {
        m_device->writeFrame(m_pending.front());
        m_pending.pop_front();
    }
}

bool PcanChannel::accepts(const QCanBusFrame &frame) const
{
    if (!m_filtered)
        return true;
    return frame.hasExtendedFrameFormat() == m_filterExtended && frame.frameId() >= m_filterFrom
           && frame.frameId() <= m_filterTo;
}

void PcanChannel::markLost()
{
    m_pending.clear();
    m_lost = true;
}
