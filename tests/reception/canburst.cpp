// canburst <count> <interval ms> <hex id>: on the bus TARVIX_CAN names, sends 0x7FF every 20 ms
// until a frame 0x7FE answers (the receiver is listening), then <count> frames with <hex id>,
// one per interval, and ends once they are written.
#include "BusChoice.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: canburst <count> <interval ms> <hex id>\n");
        return 2;
    }
    const int count = args[1].toInt();
    const int interval = args[2].toInt();
    const quint32 id = args[3].toUInt(nullptr, 16);

    const BusChoice bus = BusChoice::fromEnvironment();
    std::unique_ptr<QCanBusDevice> device(QCanBus::instance()->createDevice(bus.plugin, bus.interface));
    if (!device || !device->connectDevice())
        return 1;

    int sent = 0;
    bool answered = false;
    QTimer tick;
    QObject::connect(device.get(), &QCanBusDevice::framesReceived, [&] {
        for (const QCanBusFrame &f : device->readAllFrames())
            answered = answered || f.frameId() == 0x7FE;
    });
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (device->state() != QCanBusDevice::ConnectedState)
            return;
        if (!answered) {
            device->writeFrame(QCanBusFrame(0x7FF, QByteArray(1, '\0')));
            return;
        }
        tick.setInterval(interval);
        device->writeFrame(QCanBusFrame(id, QByteArray::fromHex("1122334455667788")));
        if (++sent == count) {
            tick.stop();
            device->disconnectDevice();
        }
    });
    QObject::connect(device.get(), &QCanBusDevice::stateChanged, [&](QCanBusDevice::CanBusDeviceState s) {
        if (s == QCanBusDevice::UnconnectedState)
            app.quit();
    });
    QTimer::singleShot(60000, &app, [&] { app.exit(3); });
    tick.start(20);
    return app.exec();
}
