// The calibration wizard's step machine: compensation and end. Page 30 has the joystick build
// the compensation table of an axis, page 39 ends the sensor loop, pages 50 and 51 offer
// another try after a failed connection or a failed table.
#include "CalibrationMaster.h"

#include "Clock.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"

#include <limits>

using namespace JoystickProtocol;

namespace {

enum CompensationState { CompIdle = 0, CompRequested = 1, CompBuilt = 2, CompFailed = 3 };

constexpr int CompensationPage = 30;
constexpr int EndPage = 39;
constexpr int CompensationFailedPage = 51;
constexpr int FilterPage = 10;
constexpr int SectionCount = 16;
constexpr int UpperLimitColumn = 3;
constexpr int LowerLimitColumn = 4;
constexpr int JoystickSensors = 6;

const QColor SectionDone(0x00, 0xFF, 0x00);
const QColor SectionOpen(0xC0, 0xC0, 0xC0);

const char *const CompensationHead = "Compensation Table generation ... \n";
const char *const CompensationMove[] = {
    "Move the Joystick slow against the limits RIGHT and LEFT until all sections will turn green!",
    "Move the Joystick slow against the limits FORWARD and BACKWARD until all sections will turn green!",
    "Rotate the Joystick slow against the limits RIGHT and LEFT until all sections will turn green!",
};

bool isJoystickSensor(int s) { return s >= 0 && s < JoystickSensors; }

void ask(int arg, int command)
{
    if (TransMain && MForm)
        TransMain->StartRequest(MForm->Nodes[1].Address, TAG_CONTROL, arg, command, VALUE_UNUSED, VALUE_UNUSED);
}

void goTo(TMasterForm &wizard, int page)
{
    wizard.Tag = page;
    wizard.ShowStep();
}

// Sub-step 0 once the joystick is in compensation mode: the meter spans the sensor's limits as
// page 28 measured them, every section starts silver.
void prepareCompensationDisplay(TMasterForm &wizard, int s)
{
    Ui::TMasterForm &ui = *wizard.ui;
    ui.VrMeter1->show();
    ui.PercentBar->show();
    ui.VrMeter1->setMaxValue(wizard.SampleHistory[s][0][UpperLimitColumn]);
    ui.VrMeter1->setMinValue(wizard.SampleHistory[s][0][LowerLimitColumn]);
    ui.VrMeter1->setUnitsText(QString());
    wizard.CompStatus = CompIdle;
    for (int k = 0; k < SectionCount; ++k) {
        ui.PercentBar->setSegmentValue(k, 1);
        ui.PercentBar->setSegmentColor(k, SectionOpen);
    }
    const int axis = MForm->Sensors[size_t(s)].Axis;
    if (axis >= 0 && axis < JoystickModel::AxisCount)
        ui.Label2->setHTMLLine(QString::fromUtf8(CompensationHead) + QString::fromUtf8(CompensationMove[axis]));
    wizard.SubStep = 1;
}

// The sections the joystick reports finished, the sensor's live value and the progress.
void showCompensationProgress(TMasterForm &wizard, int s)
{
    Ui::TMasterForm &ui = *wizard.ui;
    wizard.SectionBits = wizard.SectionMask;
    const int low = wizard.SectionBits & 0xFF;
    const int high = (wizard.SectionBits >> 8) & 0xFF;
    for (int k = 0; k < 8; ++k) {
        ui.PercentBar->setSegmentColor(k, (low >> k) & 1 ? SectionDone : SectionOpen);
        ui.PercentBar->setSegmentColor(8 + k, (high >> k) & 1 ? SectionDone : SectionOpen);
    }
    // Unsigned as the meter takes it: a negative reading stands at the top of the scale.
    const quint32 live = quint32(MForm->Sensors[size_t(s)].LiveValue);
    ui.VrMeter1->setValue(int(std::min<quint32>(live, std::numeric_limits<int>::max())));
    ui.ProgressBar->setValue(low + high);
}

void stepCompensationTable(TMasterForm &wizard)
{
    const int s = wizard.SensorIndex;
    // Without a sensor record there is no axis to compensate: the sensor loop decides what follows.
    if (!isJoystickSensor(s)) {
        goTo(wizard, EndPage);
        return;
    }
    if (wizard.SubStep == 0) {
        if (wizard.CompModeOn == 0)
            ask(VALUE_UNUSED, CMD_COMPENSATION_MODE);
        else
            prepareCompensationDisplay(wizard, s);
    }
    if (wizard.SubStep != 1)
        return;
    if (wizard.CompStatus == CompIdle) {
        // Asked once: a busy mailbox loses the request, and the page then waits until Exit.
        ask(MForm->Sensors[size_t(s)].Axis, CMD_BUILD_COMPENSATION);
        wizard.CompStatus = CompRequested;
    } else {
        // The joystick answers only when every section is finished: keep the request in flight.
        if (TransMain)
            TransMain->RequestStarted = Clock::GetTickCount();
        showCompensationProgress(wizard, s);
        if (wizard.CompStatus == CompFailed)
            goTo(wizard, CompensationFailedPage);
    }
    if (wizard.CompStatus == CompBuilt)
        goTo(wizard, EndPage);
}

void stepEndOfSensors(TMasterForm &wizard)
{
    if (wizard.SubStep == 0) {
        if (wizard.SensorIndex < wizard.SensorCount) {
            goTo(wizard, FilterPage);
            return;
        }
        wizard.SubStep = 1;
    }
    if (wizard.SubStep != 1)
        return;
    if (MForm->JoystickMode >= 1) {
        ask(VALUE_UNUSED, CMD_EXIT_PROGRAMMING);
        return;
    }
    // The congratulations stay on screen; with sub-step 1 page 0 does nothing: the run is over.
    wizard.Tag = 0;
    MForm->CurrentSensor = -1;
}

// Every sensor of the failed axis, from the one just calibrated down to the first of the axis,
// is calibrated again.
void recalibrateAxis(TMasterForm &wizard)
{
    const int last = wizard.SensorIndex;
    if (isJoystickSensor(last)) {
        const int axis = MForm->Sensors[size_t(last)].Axis;
        for (int s = last; s >= 0 && MForm->Sensors[size_t(s)].Axis == axis; --s)
            MForm->Sensors[size_t(s)].Calibrated = 0;
    }
    goTo(wizard, FilterPage);
}

} // namespace

// Pages 50 and 51 wait for Next.
bool TMasterForm::StepCompensation()
{
    if (!MForm)
        return true;
    if (Tag == CompensationPage)
        stepCompensationTable(*this);
    if (Tag == EndPage)
        stepEndOfSensors(*this);
    if (Tag == ConnectionFailedPage && SubStep >= 1)
        goTo(*this, 0);
    if (Tag == CompensationFailedPage && SubStep >= 1)
        recalibrateAxis(*this);
    return true;
}
