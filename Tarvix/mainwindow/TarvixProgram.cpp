/*
 * Owns the four windows through one function-local static set of unique pointers, so their
 * creation, destruction and order sit in one place. startTarvix creates them, shows the main
 * window maximized, runs the event loop and destroys them once it returns.
 */
#include "TarvixProgram.h"

#include "Application.h"
#include "CalibrationMaster.h"
#include "DesignFont.h"
#include "MainForm.h"
#include "ProfileMaster.h"
#include "TransmissionStend.h"

#include <memory>

namespace {
struct Windows
{
    std::unique_ptr<TMForm> mainForm;
    std::unique_ptr<TTransMain> transMain;
    std::unique_ptr<TProfMasterForm> profMasterForm;
    std::unique_ptr<TMasterForm> masterForm;
};

Windows &windows()
{
    static Windows all;
    return all;
}
} // namespace

bool CreateWindows()
{
    Windows &all = windows();
    try {
        all.mainForm = std::make_unique<TMForm>();
        all.transMain = std::make_unique<TTransMain>();
        all.profMasterForm = std::make_unique<TProfMasterForm>();
        all.masterForm = std::make_unique<TMasterForm>();
        return true;
    } catch (...) {
        Application::HandleException();
    }
    // Reached only after a constructor threw: resets the windows already made, while the pointers
    // not yet assigned are still null.
    DestroyWindows();
    return false;
}

void DestroyWindows()
{
    Windows &all = windows();
    // Reset opposite to creation order, the wizard first and the main form last.
    all.masterForm.reset();
    all.profMasterForm.reset();
    all.transMain.reset();
    all.mainForm.reset();
    // A constructor that failed has set its global already.
    MasterForm = nullptr;
    ProfMasterForm = nullptr;
    TransMain = nullptr;
    MForm = nullptr;
}

int startTarvix()
{
    DesignFont::install();
    if (!CreateWindows())
        return 0;
    MForm->showMaximized();
    QApplication::exec();
    DestroyWindows();
    return 0;
}

int runTarvix(int &argc, char **argv)
{
    Application app(argc, argv);
    return startTarvix();
}
