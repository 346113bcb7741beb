#pragma once

#include <QString>

// Gives the test process a virtual CAN bus of its own on a free loopback port: sets TARVIX_CAN
// and starts the bus's server (canhub) as a child that ends with the process. Qt's virtual CAN
// clients and ours join it; none of them hosts the bus in the test process.
class PrivateBus
{
public:
    static QString use();
    // Ends the server, for a test that serves the bus from a process of its own.
    static void stopServer();
    // True once something accepts connections on the bus's port.
    static bool serving();
};
