#pragma once

#include "AdapterSim.h"
#include "MessageRecorder.h"
#include "TransmissionStend.h"

#include <QObject>
#include <QTemporaryDir>
#include <memory>

// What the "WinSystems" tests share: Quillon's devices in a temporary directory served by the
// simulated driver, no PCAN-Light library beside the program, and a CAN window per test with
// its message boxes recorded.
class WinSystemsTest : public QObject
{
protected:
    WinSystemsTest() = default;

    // For the whole test case, once the directory is valid.
    void useTemporaryDevices();
    void forgetTemporaryDevices();
    // Records the boxes and starts the driver; false with the reason in sim->errorString().
    bool startDriver();
    void createWindow() { window = std::make_unique<TTransMain>(); }
    // Quillon's state is the process's, so the driver is closed before the next test.
    void closeAll();

    Ui::TTransMain *ui() { return window->ui.get(); }

    QTemporaryDir dir;
    std::unique_ptr<MessageRecorder> boxes;
    std::unique_ptr<AdapterSim> sim;
    std::unique_ptr<TTransMain> window;
};
