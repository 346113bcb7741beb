#pragma once

#include <QString>

// The CAN bus every stand-in adapter and simulator talks on: TARVIX_CAN as "plugin:interface",
// or Qt's virtual bus on a loopback port when it is unset.
struct BusChoice
{
    QString plugin;
    QString interface;
    QString value;   // TARVIX_CAN as given; empty when unset
    QString problem; // why the value is not of the form plugin:interface; empty when it is

    static BusChoice fromEnvironment();
    static BusChoice fromValue(const QString &value);
    static constexpr const char *variable = "TARVIX_CAN";
    static constexpr const char *defaultBus = "virtualcan:tcp://127.0.0.1:35468/can0";
    QString text() const { return problem.isEmpty() ? plugin + QLatin1Char(':') + interface : value; }

    // One line for the user: the variable, its value and why the bus cannot be used.
    QString describe(const QString &reason) const;
};
