// framesender: the other end of the frame-path benchmark. Opens the bus TARVIX_CAN names first,
// so that the virtual bus's server runs in this process and not in the one being measured, and
// prints "ready". Then, for each line "burst <count> <frames/s, 0 = as fast as it can> <ids>" on
// its standard input, waits for a frame 0x7FE (the receiver listens), prints "go", sends the
// burst paced to the rate and prints "sent <count> <seconds>". Ends at "quit" or end of input.
#include "CommandInput.h"
#include "HelperBus.h"
#include "TrafficPlan.h"

#include <QCanBusDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

constexpr int FloodPerTick = 400;

struct Burst
{
    qint64 count = 0;
    qint64 rate = 0;
    int ids = 1;
    qint64 sent = 0;
    bool waiting = false; // for the receiver's 0x7FE
    bool running = false;
    QElapsedTimer clock;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::unique_ptr<QCanBusDevice> device = openHelperBus();
    if (!device)
        return 1;

    Burst burst;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);

    QObject::connect(device.get(), &QCanBusDevice::framesReceived, [&] {
        bool ready = false;
        for (const QCanBusFrame &f : device->readAllFrames())
            ready = ready || f.frameId() == TrafficPlan::ReadyId;
        if (ready && burst.waiting) {
            burst.waiting = false;
            burst.running = true;
            CommandInput::answer("go");
            burst.clock.start();
            tick.start();
        }
    });
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (burst.running) {
            const qint64 due = burst.rate > 0 ? std::min(burst.count, burst.clock.nsecsElapsed() * burst.rate / 1000000000)
                                              : std::min(burst.count, burst.sent + FloodPerTick);
            for (; burst.sent < due; ++burst.sent) {
                const int k = int(burst.sent % burst.ids);
                QCanBusFrame frame(TrafficPlan::identifier(k), TrafficPlan::payload(quint32(burst.sent)));
                frame.setExtendedFrameFormat(TrafficPlan::isExtended(k));
                device->writeFrame(frame);
            }
            if (burst.sent == burst.count)
                burst.running = false;
        }
        if (!burst.running && device->framesToWrite() == 0) {
            tick.stop();
            CommandInput::answer("sent " + QByteArray::number(burst.sent) + ' '
                + QByteArray::number(double(burst.clock.nsecsElapsed()) / 1e9, 'f', 3));
        }
    });

    CommandInput input([&](const QList<QByteArray> &words) {
        if (words.value(0) == "burst" && words.size() == 4) {
            burst = {};
            burst.count = words[1].toLongLong();
            burst.rate = words[2].toLongLong();
            burst.ids = std::clamp(words[3].toInt(), 1, TrafficPlan::MaxIds);
            burst.waiting = true;
        }
    });
    return app.exec();
}
