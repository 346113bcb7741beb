/*
 * Opens the Qt CAN device named by the environment's bus choice and watches its state. When the
 * device connects, "ready" is answered on standard output; when it becomes unconnected, the
 * process exits with code 3.
 */
#include "HelperBus.h"

#include "BusChoice.h"
#include "CommandInput.h"

#include <QCanBus>
#include <QCoreApplication>

std::unique_ptr<QCanBusDevice> openHelperBus()
{
    const BusChoice bus = BusChoice::fromEnvironment();
    std::unique_ptr<QCanBusDevice> device(QCanBus::instance()->createDevice(bus.plugin, bus.interface));
    if (!device)
        return nullptr;
    QObject::connect(device.get(), &QCanBusDevice::stateChanged, [](QCanBusDevice::CanBusDeviceState s) {
        if (s == QCanBusDevice::ConnectedState)
            CommandInput::answer("ready");
        else if (s == QCanBusDevice::UnconnectedState)
            QCoreApplication::exit(3);
    });
    // The handler is connected before connectDevice, so a change to the connected state that
    // happens during the call is still seen.
    if (!device->connectDevice())
        return nullptr;
    return device;
}
