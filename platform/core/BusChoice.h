#pragma once

#include <QString>

// The CAN bus every stand-in adapter and simulator talks on: TARVIX_CAN as "plugin:interface",
// or Qt's virtual bus on a loopback port when it is unset.
struct BusChoice
{
    QString plugin;
    QString interface;

    static BusChoice fromEnvironment();
    static constexpr const char *variable = "TARVIX_CAN";
    static constexpr const char *defaultBus = "virtualcan:tcp://127.0.0.1:35468/can0";
    QString text() const { return plugin + QLatin1Char(':') + interface; }
};
