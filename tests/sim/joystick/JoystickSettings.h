#pragma once

#include "FirmwareVersion.h"

#include <QList>

#include <array>

// Misbehaviour a test can ask for. Everything off is a healthy joystick.
struct JoystickFaults
{
    quint8 pingRefusal = 0;      // 0x81, 0x82, 0x83 or 0xFF refuses pings at power-on; 0 accepts
    int pingRefusals = -1;       // refused pings before the first accepted one; -1 refuses all
    bool failCompensation = false;
    bool refuseCompensationMode = false;
    bool denySessions = false;
    bool refuseLimits = false;
    quint8 writeError = 0;       // error status for every parameter write; 0 writes
    quint8 saveError = 0;        // error status for every save; 0 saves
    int reportedSensorCount = -1; // sensor count given out instead of the real one; -1 the real one
    bool silent = false;         // hears no request; broadcasts go on
    bool answerTwice = false;
    bool wrongEcho = false;      // the argument echo is off by one
    int replyDelayMs = 0;
};

struct JoystickSettings
{
    quint8 node = 0x31;
    quint8 axesMask = 0x07;      // bit 0 X, bit 1 Y, bit 2 Z; bit 3 is reported but has no sensor
    int sensorsPerAxis = 1;      // 1 or 2
    quint8 buttonsMask = 0x07;
    quint8 inputsMask = 0x3F;
    bool eStop = true;
    bool piNet = false;
    FirmwareVersion firmware;
    std::array<QList<int>, 3> profile = {linearProfile(), linearProfile(), linearProfile()};
    int restVoq = 513;           // VOQ at which the sensors read 512 with the stick at rest
    int broadcastIntervalMs = 50;
    int pingWindowMs = 2000;     // how long after power-on a ping is accepted
    int reconnectIntervalMs = 1000;
    bool poweredAtStart = true;
    JoystickFaults faults;

    // Entry j stands for input j - 255; values -255..255.
    static QList<int> linearProfile()
    {
        QList<int> table(512);
        for (int j = 0; j < table.size(); ++j)
            table[j] = qMin(j - 255, 255);
        return table;
    }
};
