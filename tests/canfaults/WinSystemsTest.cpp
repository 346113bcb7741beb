/*
 * Points Quillon's devices and the program path into the temporary directory, starts the simulated
 * adapter over that devices folder, and tears down by closing the driver before destroying window,
 * simulator and recorder in that order.
 */
#include "WinSystemsTest.h"

#include "ExeInfo.h"
#include "Quillon.h"
#include "QuillonDevice.h"

#include <QFile>

void WinSystemsTest::useTemporaryDevices()
{
    qputenv(QuillonDevice::rootVariable, QFile::encodeName(dir.filePath("devices")));
    ExeInfo::setExecutablePath(dir.filePath("Tarvix")); // no PCAN-Light library there
}

void WinSystemsTest::forgetTemporaryDevices()
{
    ExeInfo::setExecutablePath({});
}

bool WinSystemsTest::startDriver()
{
    boxes = std::make_unique<MessageRecorder>();
    sim = std::make_unique<AdapterSim>(dir.filePath("devices"));
    return sim->start();
}

void WinSystemsTest::closeAll()
{
    CloseCANDriver();
    window.reset();
    sim.reset();
    boxes.reset();
}
