#pragma once

#include <QString>

// One burst over the bus, received by the program and by the bare receiver at the same time.
struct BurstResult
{
    QString mode;         // "timer", "event"
    qint64 rate = 0;      // frames/s; 0 for a flood
    int ids = 0;
    qint64 sent = 0;
    qint64 filed = 0;     // counted in the program's frame list
    qint64 bareReceived = 0;
    double seconds = 0;   // from the sender's start to the program's last frame
    double cpuUs = 0;     // the program's process CPU per frame
    double bareCpuUs = 0; // the bare receiver's
    double drainP50Ms = 0;
    double drainP99Ms = 0;
    double drainMaxMs = 0;
    int drains = 0;       // drains run, those that found nothing included
    double gapMs = 0;     // the program's longest event-loop gap
    double bareGapMs = 0;
    double heapGrowthKb = 0; // heap in use, end of the burst against its first quarter
    double paintsPerSecond = 0;
    QString mostPainted;
    bool copyMatches = true; // the main window's copy shows the same rows and counts
    QString failure;

    qint64 lost() const { return sent - filed; }
    double ratio() const { return bareCpuUs > 0 ? cpuUs / bareCpuUs : 0; }
};

// The simulated joystick alone on the bus.
struct IdleResult
{
    QString mode;
    double seconds = 0;
    double cpuPercent = 0;     // of one core
    double bareCpuPercent = 0;
    double paintsPerSecond = 0; // paint events of all widgets
    QString mostPainted;        // the widgets painted most, with their counts
    QString failure;
};

// Frames handed to ProcessFrame without a bus, and the memory of the list's rows.
struct DirectResult
{
    int ids = 0;
    qint64 frames = 0;
    double processUs = 0;       // per frame, rows already present
    double addRowUs = 0;        // per frame that adds a row
    double copyChangedMs = 0;   // one copy tick after every row has changed (mean)
    double copyUnchangedMs = 0; // one copy tick with nothing new
    double idleTickUs = 0;      // the main window's whole tick with nothing new
    double bytesPerId = 0;      // heap per identifier, the rows of both windows
};
