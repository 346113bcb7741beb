#pragma once

#include "MessageRecorder.h"

#include <QTemporaryDir>

// The four windows as the program creates them, beside the installation's database and the real
// "USB 1-CH" stand-in library, with recorded message boxes.
class BusProgram
{
public:
    BusProgram();
    ~BusProgram();
    BusProgram(const BusProgram &) = delete;
    BusProgram &operator=(const BusProgram &) = delete;

    // As the message loop's first showing does; true once the adapter is on the bus.
    bool activate();

    QTemporaryDir dir;
    MessageRecorder messages;
    bool created = false;
};
