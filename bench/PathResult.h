#pragma once

#include <QString>

// The numbers of one run over the bus.
struct PathResult
{
    QString name;
    qint64 sent = 0;
    qint64 received = 0;
    double seconds = 0;        // from the sender's start to the last frame taken
    double guiCpuUs = 0;       // GUI-thread CPU time per frame
    double processCpuUs = 0;   // the whole process's CPU time per frame
    double longestBlockMs = 0; // the GUI probe's longest gap
    double meanGapMs = 0;
    int longGaps = 0;          // the probe's gaps over 10 ms
    bool paced = true;         // sent at the bus's rate, not as fast as possible
    bool copyMatches = true;   // the main window's copy shows the same rows and counts
    QString failure;

    qint64 lost() const { return sent - received; }
    double framesPerSecond() const { return seconds > 0 ? double(received) / seconds : 0; }
};

// The numbers of frames handed to ProcessFrame directly, and of the main window's copy.
struct DirectResult
{
    int ids = 0;
    qint64 frames = 0;
    double processUs = 0;       // per frame, rows already present
    double addRowUs = 0;        // per frame that adds a row
    double copyChangedMs = 0;   // one copy tick after every row has changed (mean)
    double copyUnchangedMs = 0; // one copy tick with nothing new
    double paintMs = 0;         // the repaint of the main window's list after it (mean)
};
