/*
 * Wraps the calibration wizard and the CAN mailbox so a test can drive the step machine by hand.
 * The wizard's timer is kept off, so the step machine advances only when the test calls tick,
 * either directly or through runPage. prepareSensors sets up the model and openPage enters a page
 * for one selected sensor. The test then reads the queued request with requested or request and
 * replies with answer, which records each command in commandsSent.
 */
#include "CalibrationStepsFixture.h"

#include "CalibrationMaster.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "TVrHPTimer.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"

using namespace JoystickProtocol;

CalibrationStepsFixture::CalibrationStepsFixture()
{
    if (ready())
        MasterForm->CalibrationTimer->setEnabled(false);
}

TMasterForm &CalibrationStepsFixture::wizard()
{
    return *MasterForm;
}

Ui::TMasterForm &CalibrationStepsFixture::wui()
{
    return *MasterForm->ui;
}

void CalibrationStepsFixture::prepareSensors(int count, int perAxis)
{
    TMForm &model = form();
    model.JoystickInfo.SensorsPerAxis = perAxis;
    model.JoystickMode = 1; // programming: the end page asks to leave it instead of going idle
    wizard().SensorCount = count;
    // Only records 0..5 are live sensors, so any count above 6 is clipped. Axes fill in order:
    // with perAxis 2, sensors 0 and 1 get axis 0 and sensors 2 and 3 get axis 1.
    for (int s = 0; s < count && s < 6; ++s) {
        auto &sensor = model.Sensors[size_t(s)];
        sensor.State = 2;
        sensor.Selected = 0;
        sensor.Calibrated = 0;
        sensor.Axis = s / perAxis;
        for (int p = 0; p < JoystickModel::ParamCount; ++p) {
            sensor.Params[size_t(p)].State = 1;
            // Record s + 6 keeps the first-read copy of each parameter.
            model.Sensors[size_t(s + 6)].Params[size_t(p)].Value = sensor.Params[size_t(p)].Value;
        }
    }
}

void CalibrationStepsFixture::openPage(int page, int sensor)
{
    TMForm &model = form();
    for (int s = 0; s < 6; ++s)
        model.Sensors[size_t(s)].Selected = s == sensor ? 1 : 0;
    wizard().SensorIndex = sensor;
    wizard().Tag = page;
    wizard().ShowStep();
    wizard().CalibrationTimer->setEnabled(false);
}

void CalibrationStepsFixture::tick()
{
    // Calls the timer's handler directly, then switches the timer off again so no real timeout
    // also ticks.
    wizard().CalibrationTimerHighPrecisionTimer();
    wizard().CalibrationTimer->setEnabled(false);
}

bool CalibrationStepsFixture::requested(int command) const
{
    return TransMain->RequestState == REQUEST_QUEUED && TransMain->RequestCommand == command;
}

QList<int> CalibrationStepsFixture::request() const
{
    const TTransMain &c = *TransMain;
    if (c.RequestState != REQUEST_QUEUED)
        return {};
    return {c.RequestCommand, c.RequestArg, c.RequestValue1, c.RequestValue2};
}

void CalibrationStepsFixture::answer(int rawReading)
{
    TTransMain &c = can();
    // With no request in flight there is nothing to reply to.
    if (c.RequestState == REQUEST_IDLE)
        return;
    // A negative SensorIndex is answered as sensor 0.
    const int sensor = qMax(0, wizard().SensorIndex);
    const quint8 sensorOk = quint8(STATUS_SENSOR_OK + sensor);
    commandsSent.append(c.RequestCommand);
    switch (c.RequestCommand) {
    case CMD_WRITE_PARAM:
        answerRequest(sensorOk, quint8(sensor), c.RequestValue2);
        break;
    case CMD_READ_PARAM: {
        const int slot = c.RequestArg;
        const int value = slot == 7 ? rawReading : form().Sensors[size_t(sensor)].Params[size_t(slot)].Value;
        answerRequest(sensorOk, quint8(sensor), value);
        break;
    }
    case CMD_SELECT_SENSOR:
        // The reply names the sensor being selected, not the one the wizard currently holds.
        answerRequest(quint8(STATUS_SENSOR_OK + c.RequestValue2), quint8(c.RequestValue2), c.RequestValue2);
        break;
    case CMD_SET_LIMITS:
        answerRequest(0x10, quint8(c.RequestArg));
        break;
    default:
        answerRequest(sensorOk, quint8(sensor));
        break;
    }
}

int CalibrationStepsFixture::runPage(int maxTicks, int rawReading)
{
    const int page = wizard().Tag;
    int ticks = 0;
    // Returns maxTicks both when the page changed on the last tick and when it never changed.
    while (wizard().Tag == page && ticks < maxTicks) {
        tick();
        answer(rawReading);
        ++ticks;
    }
    return ticks;
}

void CalibrationStepsFixture::fillColumn(int sensor, int column, int value)
{
    for (auto &row : wizard().SampleHistory[sensor])
        row[column] = value;
}
