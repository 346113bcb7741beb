#pragma once

#include <QString>

// Gives the test process a virtual CAN bus of its own on a free loopback port, by setting
// TARVIX_CAN before any adapter or simulator opens the bus. One port per process: the bus
// server lives in the first process that opens it until that process ends.
class PrivateBus
{
public:
    static QString use();
};
