#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// One command of the simulated joystick's control socket, as typed after joystick-ctl:
// "hold x max", "release y", "off", "on", "status".
struct ControlCommand
{
    enum Kind { Hold, Release, PowerOff, PowerOn, Status };

    Kind kind = Status;
    int axis = -1;    // 0 X, 1 Y, 2 Z: Hold and Release
    int position = 0; // -255..255: Hold

    // The command the words name; without one, error says why.
    static std::optional<ControlCommand> parse(const QStringList &words, QString *error = nullptr);
    QString text() const;

    static QString usage();
};
