#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Where a virtual CAN bus is: "tcp://<host>:<port>/<interface>" (the port may be left out) or a
// bare interface name, which means the default server on 127.0.0.1.
struct VirtualBusAddress
{
    static constexpr quint16 DefaultPort = 35468;

    QString host = QStringLiteral("127.0.0.1");
    quint16 port = DefaultPort;
    QByteArray interface = QByteArrayLiteral("can0");

    // Nullopt, with the reason in *why, for anything else (an invalid port included).
    static std::optional<VirtualBusAddress> parse(const QString &text, QString *why = nullptr);

    // A server for a loopback address may be started here when none runs.
    bool isLoopback() const;
};
