// The calibration wizard's step machine: power-off wait, power-on catch, identification and
// the read of every sensor's configuration.
#include "CalibrationMaster.h"

#include "Clock.h"
#include "Dialogs.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "TShape.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"

#include <algorithm>

using namespace JoystickProtocol;

namespace {

constexpr int JoystickSensors = 6; // records 0..5; 6..11 are their copies
constexpr int SlotsPerSensor = JoystickModel::ParamCount;
constexpr int ProgressPerSensor = 20;
const QColor PresentYellow(0xFF, 0xFF, 0x00);

int joystickAddress() { return MForm ? MForm->Nodes[1].Address : 0; }

void request(int tag, int arg, int command, int value1, int value2)
{
    if (TransMain)
        TransMain->StartRequest(joystickAddress(), tag, arg, command, value1, value2);
}

} // namespace

bool TMasterForm::StepStart()
{
    if (!MForm || !TransMain)
        return true;
    if (Tag == 0 && SubStep == 0 && !stepPowerOff())
        return false;
    if (Tag == 2 && !stepPowerOnCatch())
        return false;
    if (Tag == 3)
        stepIdentification();
    if (Tag == 4 && SubStep == 0)
        stepConfigurationRead();
    return true;
}

// Waits until the joystick is switched off, or goes straight on when it is already in
// programming mode.
bool TMasterForm::stepPowerOff()
{
    if (MForm->Nodes[1].State == 0) {
        Tag = 2;
        ShowStep();
    } else if (MForm->JoystickMode > 0) {
        Tag = 3;
        SubStep = 0;
        ShowStep();
    }
    return true;
}

// Pings on every tick until the joystick, just powered on, accepts programming mode, or the
// progress bar runs out. Always ends the tick.
bool TMasterForm::stepPowerOnCatch()
{
    ui->ProgressBar->setValue(ui->ProgressBar->value() + 1);
    if (ui->ProgressBar->value() >= ui->ProgressBar->maximum()) {
        TransMain->RequestState = REQUEST_IDLE;
        Tag = 50;
        ShowStep();
        return false;
    }
    if (TransMain->PingAnswered()) {
        const quint8 code = TransMain->RequestData[7];
        if (code == PING_ACCEPTED) {
            TransMain->RequestState = REQUEST_IDLE;
            Tag = 3;
            SubStep = 0;
            ShowStep();
            SensorIndex = -1;
            return false;
        }
        const QString refusal = pingRefusalText(code);
        if (!refusal.isEmpty())
            ErrorText = refusal;
    }
    sendPing();
    return false;
}

void TMasterForm::sendPing()
{
    refreshTickInterval();
    TransMain->SendPing(this);
    LastTickTime = Clock::GetTickCount();
}

void TMasterForm::stepIdentification()
{
    auto &sensors = MForm->Sensors;
    if (SubStep == 0) {
        for (int s = 0; s < JoystickSensors; ++s) {
            sensors[size_t(s)].State = 0;
            sensors[size_t(s)].Selected = -1;
        }
        SensorCount = 0;
        SubStep = 1;
    }
    if (SubStep == 1) {
        const JoystickModel::strJProfile &info = MForm->JoystickInfo;
        if (info.FirmwareVersion.isEmpty())
            request(TAG_CONTROL, ID_FIRMWARE, CMD_READ_PARAM, VALUE_UNUSED, VALUE_UNUSED);
        else if (info.AxesMask != 0)
            SubStep = 2;
        else
            request(TAG_CONTROL, ID_CONFIGURATION, CMD_READ_PARAM, VALUE_UNUSED, VALUE_UNUSED);
    }
    if (SubStep == 2) {
        if (SensorCount < 1) {
            request(TAG_CONTROL, VALUE_UNUSED, CMD_SELECT_SENSOR, VALUE_UNUSED, SENSOR_COUNT_QUERY);
        } else {
            // The model has six sensor records; a larger count would leave page 4 waiting
            // forever for sensors it cannot hold.
            SensorCount = std::min(SensorCount, JoystickSensors);
            for (int s = 0; s < SensorCount; ++s) {
                JoystickModel::strSProfile &sensor = sensors[size_t(s)];
                sensor.State = 1;
                if (sensor.Led)
                    sensor.Led->setBrushColor(PresentYellow);
                sensor.Calibrated = 0;
            }
            for (int s = 0; s < JoystickSensors; ++s)
                for (JoystickModel::strSProfileParam &slot : sensors[size_t(s)].Params)
                    slot.State = 0;
            TransMain->RequestState = REQUEST_IDLE;
            SubStep = 3;
        }
    }
    if (SubStep == 3) {
        Tag = 4;
        SubStep = 0;
        ShowStep();
    }
}

// Selects each present sensor in turn and reads its named slots; every sensor the scan passes
// is copied into its reference record, so the tick that finds nothing left to read copies all.
void TMasterForm::stepConfigurationRead()
{
    auto &sensors = MForm->Sensors;
    int p = 0;
    int j = 0;
    bool sent = false;
    for (; p < JoystickSensors; ++p) {
        JoystickModel::strSProfile &sensor = sensors[size_t(p)];
        if (sensor.State == 1) {
            if (sensor.Selected < 1) {
                request(TAG_CONTROL, VALUE_UNUSED, CMD_SELECT_SENSOR, VALUE_UNUSED, p);
                if (p == 0)
                    Dialogs::beep();
                j = 0;
                break;
            }
            for (j = 1; j < SlotsPerSensor; ++j) {
                const JoystickModel::strSProfileParam &slot = sensor.Params[size_t(j)];
                if (slot.State == 0 && !slot.Name.isEmpty()) {
                    request(TAG_PARAMETER, slot.ID, CMD_READ_PARAM, VALUE_UNUSED, 0);
                    sent = true;
                    break;
                }
            }
            if (sent)
                break;
            sensor.State = 2;
        }
        JoystickModel::strSProfile &copy = sensors[size_t(p + JoystickModel::MirrorOffset)];
        for (int k = 1; k < SlotsPerSensor; ++k)
            copy.Params[size_t(k)].Value = sensor.Params[size_t(k)].Value;
    }

    TProgressBar *bar = ui->ProgressBar;
    const int candidate = std::min(ProgressPerSensor * p + j, bar->maximum());
    if (bar->value() < candidate)
        bar->setValue(candidate);
    if (bar->value() >= bar->maximum()) {
        Tag = 10;
        SubStep = 0;
        ShowStep();
    }
}
