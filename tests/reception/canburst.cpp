// canburst [--host] <count> <interval ms> <hex id>: on the bus TARVIX_CAN names, sends 0x7FF
// every 20 ms until a frame 0x7FE answers (the receiver is listening), then <count> frames with
// <hex id>, one per interval, and ends once they are written. With --host it serves the bus
// itself when nobody does, so that ending it takes the bus away.
#include "BusChoice.h"
#include "BusDevice.h"
#include "CanHub.h"
#include "VirtualBusAddress.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool host = args.removeAll(QStringLiteral("--host")) > 0;
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: canburst [--host] <count> <interval ms> <hex id>\n");
        return 2;
    }
    const int count = args[1].toInt();
    const int interval = args[2].toInt();
    const quint32 id = args[3].toUInt(nullptr, 16);

    const BusChoice bus = BusChoice::fromEnvironment();
    CanHub hub;
    if (host) {
        if (const std::optional<VirtualBusAddress> address = VirtualBusAddress::parse(bus.interface))
            hub.listen(address->port, nullptr); // taken: somebody serves it already
    }
    QString why;
    std::unique_ptr<BusDevice> device = BusDevice::create(bus, &why);
    if (!device || !device->connectDevice()) {
        std::fprintf(stderr, "canburst: %s\n", qPrintable(bus.describe(device ? device->errorString() : why)));
        return 1;
    }

    int sent = 0;
    bool answered = false;
    QTimer tick;
    QObject::connect(device.get(), &BusDevice::framesReceived, [&] {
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
    QObject::connect(device.get(), &BusDevice::stateChanged, [&](QCanBusDevice::CanBusDeviceState s) {
        if (s == QCanBusDevice::UnconnectedState)
            app.quit();
    });
    QTimer::singleShot(60000, &app, [&] { app.exit(3); });
    tick.start(20);
    return app.exec();
}
