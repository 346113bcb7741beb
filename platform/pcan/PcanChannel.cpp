#include "PcanChannel.h"

#include "BusChoice.h"
#include "BusDevice.h"

#include <QCoreApplication>
#include <QVariant>
#include <cstdio>
#include <cstring>

namespace {

void tearDownAtExit()
{
    PcanChannel::instance().teardown();
}

// The driver's receive time: milliseconds of the monotonic clock, with their overflow count.
PcanTimestamp driverTime(const QCanBusFrame::TimeStamp &t)
{
    const std::uint64_t ms = std::uint64_t(t.seconds()) * 1000 + std::uint64_t(t.microSeconds()) / 1000;
    return {std::uint32_t(ms), std::uint16_t(ms >> 32), std::uint16_t(t.microSeconds() % 1000)};
}

// The library is loaded again at every initialisation: the process remembers what was said.
void reportOnce(const QString &line)
{
    static const char *const key = "_q_tarvix_pcan_bus_problem";
    if (qApp) {
        if (qApp->property(key).toString() == line)
            return;
        qApp->setProperty(key, line);
    }
    std::fprintf(stderr, "%s: %s\n", PCAN_NAME, qPrintable(line));
    std::fflush(stderr);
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
    m_problem.clear();

    const BusChoice bus = BusChoice::fromEnvironment();
    QString why;
    std::unique_ptr<BusDevice> device = BusDevice::create(bus, &why, MaxQueue);
    if (!device)
        return refuse(bus.describe(why));
    device->setBitRate(rate);
    device->setReceiveHandler([this] { AutoResetEvent::signal(m_event); });
    if (!device->connectDevice())
        return refuse(bus.describe(device->errorString()));
    {
        std::lock_guard lock(m_mutex);
        m_device = std::move(device);
    }
    if (!postRoutineAdded) {
        // The program never unloads the last library it used: tear down while Qt still stands.
        qAddPostRoutine(tearDownAtExit);
        postRoutineAdded = true;
    }
    return PcanResult::Ok;
}

// A bus that cannot be used is an adapter that cannot be found, not a fault on the wire.
int PcanChannel::refuse(const QString &reason)
{
    m_problem = reason;
    reportOnce(reason);
    return PcanResult::NoDriver;
}

QByteArray PcanChannel::versionText(const QByteArray &name) const
{
    QByteArray text = name + " stand-in of Tarvix (no PEAK driver)\nBus: "
                      + BusChoice::fromEnvironment().text().toUtf8() + '\n';
    if (!m_problem.isEmpty())
        text += "Problem: " + m_problem.toUtf8() + '\n';
    return text;
}

int PcanChannel::close()
{
    teardown();
    return PcanResult::Ok;
}

bool PcanChannel::isLost() const
{
    return m_device->state() != QCanBusDevice::ConnectedState;
}

// Without a device: the adapter that could not be found again, or no initialisation yet.
int PcanChannel::noDevice() const
{
    return m_problem.isEmpty() ? 0x1400 : PcanResult::NoDriver;
}

int PcanChannel::status() const
{
    if (!m_device)
        return noDevice();
    return isLost() ? PcanResult::BusOff : PcanResult::Ok;
}

int PcanChannel::write(const PcanMsg *msg)
{
    if (!m_device)
        return noDevice();
    if (isLost())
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
    if (m_device->writeFrame(frame))
        return PcanResult::Ok;
    // Never reported as sent when it did not go out.
    return isLost() ? PcanResult::BusOff : PcanResult::SendQueueFull;
}

int PcanChannel::read(PcanMsg *msg, PcanTimestamp *stamp)
{
    if (!msg)
        return PcanResult::IllegalParamValue;
    std::lock_guard lock(m_mutex);
    if (!m_device)
        return PcanResult::QueueEmpty;
    for (QCanBusFrame frame; m_device->readFrame(&frame);) {
        const bool remote = frame.frameType() == QCanBusFrame::RemoteRequestFrame;
        if ((!remote && frame.frameType() != QCanBusFrame::DataFrame) || frame.payload().size() > 8 || !accepts(frame))
            continue;
        PcanMsg out{};
        out.ID = frame.frameId();
        out.MSGTYPE = (frame.hasExtendedFrameFormat() ? 0x02 : 0) | (remote ? 0x01 : 0);
        out.LEN = std::uint8_t(frame.payload().size());
        if (!remote)
            std::memcpy(out.DATA, frame.payload().constData(), out.LEN);
        *msg = out;
        if (stamp)
            *stamp = driverTime(frame.timeStamp());
        return PcanResult::Ok;
    }
    return isLost() ? PcanResult::BusOff | PcanResult::QueueEmpty : PcanResult::QueueEmpty;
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
    if (m_device)
        m_device->readAllFrames();
    return PcanResult::Ok;
}

int PcanChannel::setRcvEvent(AutoResetEvent::Handle handle)
{
    m_event = handle;
    std::lock_guard lock(m_mutex);
    if (m_device && m_device->hasFrames())
        AutoResetEvent::signal(handle);
    return PcanResult::Ok;
}

void PcanChannel::teardown()
{
    std::unique_ptr<BusDevice> device;
    {
        std::lock_guard lock(m_mutex);
        device = std::move(m_device);
    }
    // Its reader thread has ended when this returns; the frames still queued go with it.
    device.reset();
}

bool PcanChannel::accepts(const QCanBusFrame &frame) const
{
    if (!m_filtered)
        return true;
    return frame.hasExtendedFrameFormat() == m_filterExtended && frame.frameId() >= m_filterFrom
           && frame.frameId() <= m_filterTo;
}
