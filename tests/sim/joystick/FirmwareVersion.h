#pragma once

#include <QString>

#include <optional>

// Firmware version as the joystick reports it: 1, 2, 3, 7 reads 1.B.3.007.
struct FirmwareVersion
{
    quint8 release = 1;
    quint8 letter = 2; // 1 is "A"
    quint8 revision = 3;
    quint8 build = 7;

    QString text() const;
    static std::optional<FirmwareVersion> fromText(const QString &text);
};
