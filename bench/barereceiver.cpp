// barereceiver: the yardstick of the frame-path benchmark. A minimal Qt CAN bus client on the
// bus TARVIX_CAN names that only counts the frames of a burst, measuring its own CPU time and the
// longest gap of its event loop while it does. Prints "ready" once connected. Commands on its
// standard input:
//   arm <count>  counts the next burst of <count> frames (by sequence number) and prints
//                "armed"; CPU time and gaps are measured from the burst's first frame to its last,
//                then "done <received> <cpu seconds> <longest gap ms> <seconds>" is printed.
//                With <count> 0 it measures from now until "stop", without the gap probe (idle).
//   stop         prints "done ..." for what it has, if it has not yet.
//   quit
#include "CommandInput.h"
#include "GuiProbe.h"
#include "HelperBus.h"
#include "TrafficPlan.h"

#include <QCanBusDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

class Count
{
public:
    void arm(qint64 count)
    {
        m_seen.assign(size_t(count), false);
        m_received = 0;
        m_armed = true;
        m_reported = false;
        m_measuring = count == 0;
        if (m_measuring)
            start(false);
    }

    void take(const QCanBusFrame &frame)
    {
        if (!m_armed || m_reported || frame.frameId() == TrafficPlan::ReadyId)
            return;
        const quint32 sequence = TrafficPlan::sequenceOf(frame.payload());
        if (sequence >= m_seen.size() || m_seen[sequence])
            return;
        if (!m_measuring) {
            m_measuring = true;
            start(true);
        }
        m_seen[sequence] = true;
        if (++m_received == qint64(m_seen.size()))
            report();
    }

    void report()
    {
        if (m_reported || !m_armed)
            return;
        m_reported = true;
        m_probe.stop();
        const double cpu = m_measuring ? processCpuSeconds() - m_cpu0 : 0;
        const double seconds = m_measuring ? double(m_clock.nsecsElapsed()) / 1e9 : 0;
        CommandInput::answer("done " + QByteArray::number(m_received) + ' ' + QByteArray::number(cpu, 'f', 6) + ' '
            + QByteArray::number(m_probe.longestGapMs(), 'f', 3) + ' ' + QByteArray::number(seconds, 'f', 6));
    }

private:
    void start(bool probe)
    {
        m_cpu0 = processCpuSeconds();
        m_clock.start();
        if (probe)
            m_probe.start();
    }

    std::vector<bool> m_seen;
    qint64 m_received = 0;
    bool m_armed = false;
    bool m_measuring = false;
    bool m_reported = false;
    double m_cpu0 = 0;
    QElapsedTimer m_clock;
    GuiProbe m_probe;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::unique_ptr<QCanBusDevice> device = openHelperBus();
    if (!device)
        return 1;
    Count count;
    QObject::connect(device.get(), &QCanBusDevice::framesReceived, [&] {
        for (const QCanBusFrame &frame : device->readAllFrames())
            count.take(frame);
    });

    CommandInput input([&](const QList<QByteArray> &words) {
        if (words.value(0) == "arm" && words.size() == 2) {
            count.arm(std::max<qint64>(0, words[1].toLongLong()));
            CommandInput::answer("armed");
        } else if (words.value(0) == "stop") {
            count.report();
        }
    });
    return app.exec();
}
