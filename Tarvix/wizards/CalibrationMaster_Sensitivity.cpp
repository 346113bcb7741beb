// The calibration wizard's step machine: sensitivity, centre and limits (pages 20 to 29), the
// second stage of one sensor's calibration.
#include "CalibrationMaster.h"

#include "Dialogs.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "ui_CalibrationMaster.h"

using namespace JoystickProtocol;

namespace {

constexpr int HistoryRows = 20;
constexpr int SensitivityThreshold = 80;

// History columns.
constexpr int FirstColumn = 0;
constexpr int CentreColumn = 1;
constexpr int SecondColumn = 2;
constexpr int UpperColumn = 3;
constexpr int LowerColumn = 4;

// The centre: the raw reading at rest should be 512 within ±1, all samples steady within 7.
constexpr int Centre = 512;
constexpr int CentreSpread = 7;
constexpr int CentreEvaluationTicks = 20; // evaluated on every 21st tick
constexpr int CoarseTrim = 40;

// The limits: the upper one beyond 768, the lower one within ±256, steady within 5.
constexpr int LimitSpread = 5;
constexpr int UpperBeyond = 768;
constexpr int LowerWithin = 256;
constexpr int MeterSpan = 1024;
constexpr double LimitMargin = 0.05;

const QColor Lime(0x00, 0xFF, 0x00);
const QColor Red(0xFF, 0x00, 0x00);

JoystickModel::strSProfile &sensorRecord(int s) { return MForm->Sensors[size_t(s)]; }

// Page 28's texts by axis: standard and second of a pair, each the upper then the lower limit.
struct LimitTexts
{
    const char *upper;
    const char *lower;
};
const LimitTexts StandardLimits[] = {
    {"SENSITIVITY Adjustment! Pull Joystick Maximum on the <FONT color='#FF0000'><b>LEFT</b></FONT> and hold it.",
     "SENSITIVITY Adjustment! Pull Joystick Maximum on the RIGHT and hold it."},
    {"SENSITIVITY Adjustment! Push Joystick Maximum <FONT color='#FF0000'><b>FORVARD</b></FONT> and hold it.",
     "SENSITIVITY Adjustment! Pull Joystick Maximum BACKWARD and hold it."},
    {"SENSITIVITY Adjustment! Rotate Joystick Maximum on the <FONT color='#FF0000'><b>LEFT</b></FONT> and hold it.",
     "SENSITIVITY Adjustment! Rotate Joystick Maximum on the RIGHT and hold it."},
};
const LimitTexts SecondOfPairLimits[] = {
    {"SENSITIVITY Adjustment! Pull Joystick Maximum on the <FONT color='#FF0000'><b>RIGHT</b></FONT> and hold it.",
     "SENSITIVITY Adjustment! Pull Joystick Maximum on the LEFT and hold it."},
    {"SENSITIVITY Adjustment! Pull Joystick Maximum <FONT color='#FF0000'><b>BACKWARD</b></FONT> and hold it.",
     "SENSITIVITY Adjustment! Push Joystick Maximum FORWARD and hold it."},
    {"SENSITIVITY Adjustment! Rotate Joystick Maximum on the <FONT color='#FF0000'><b>RIGHT</b></FONT> and hold it.",
     "SENSITIVITY Adjustment! Rotate Joystick Maximum on the LEFT and hold it."},
};

} // namespace

// Every page here works on the sensor record in SensorIndex (SAVE ALL names the sensor it marked).
bool TMasterForm::StepSensitivity()
{
    if (Tag < 20 || Tag > 29 || !hasCalibratedSensor())
        return true;
    // Page 22 measures against the first deflection; a sensor that has none yet (SAVE ALL before
    // its first calibration) would never pass it, and page 23 would compute from nothing.
    if (Tag == 22 && SubStep == 0 && SampleHistory[SensorIndex][0][FirstColumn] == 0) {
        Tag = 20;
        ShowStep();
    }
    if (Tag == 20)
        stepSensitivityMeasure(FirstColumn, false, 22);
    if (Tag == 22)
        stepSensitivityMeasure(SecondColumn, true, 23);
    if (Tag == 23 && SubStep == 0)
        computeParameters();
    if (Tag == 24 && SubStep == 0)
        stepWriteParameters();
    if (Tag == 25)
        stepCentre();
    if (Tag == 26)
        stepSaveSensitivity();
    if (Tag == 27 && SubStep == 0)
        stepReadBack();
    if (Tag == 28)
        stepLimits();
    if (Tag == 29)
        stepNextSensor();
    return true;
}

// -- pages 20 and 22: SENSITIVITY at both ends, from a cleared column

void TMasterForm::stepSensitivityMeasure(int column, bool againstFirst, int nextPage)
{
    if (SubStep == 0) {
        clearHistoryRows(column, 0);
        SubStep = 1;
    }
    if (SubStep == 1 && measureDeflection(column, SensitivityThreshold, againstFirst)) {
        Tag = nextPage;
        SubStep = 0;
        ShowStep();
    }
}

// -- pages 23 and 24: the parameters from the two deflections, written

void TMasterForm::computeParameters()
{
    const double low = MForm->ClampLowVolts;
    const double high = MForm->ClampHighVolts;
    const auto &newest = SampleHistory[SensorIndex][0];
    const int d0 = newest[FirstColumn];
    const int d2 = newest[SecondColumn];
    const double sens = d0 == d2 ? 0.0 : (high - low) / (double(d0) - double(d2)) * 409.6;

    int sensitivity = truncToInt(sens * 2048);
    // The second sensor of a pair reads mirrored: deflections of one sign mean its slope is reversed.
    if (SensorIndex % 2 == 1) {
        const int previous = SampleHistory[SensorIndex - 1][0][FirstColumn];
        if ((previous > 0 && d0 > 0) || (previous < 0 && d0 < 0))
            sensitivity = -sensitivity;
    }
    // Until page 25 measures the centre, its column holds the mark page 13 left there.
    const double diff = double(d0) - double(newest[CentreColumn]);
    const int voq = truncToInt((high - diff * sens * 5 * (1.0 / 2048)) * 0.2 * 1024);

    const auto &params = sensorRecord(SensorIndex).Params;
    markForWrite(JoystickModel::ClampLowSlot, clampCounts(low));
    markForWrite(JoystickModel::ClampHighSlot, clampCounts(high));
    markForWrite(JoystickModel::VoqSlot, voq);
    markForWrite(JoystickModel::SensSlot, sensitivity);
    for (int slot : {JoystickModel::FilterRangeSlot, JoystickModel::TcSlot, JoystickModel::TcsqSlot})
        markForWrite(slot, params[size_t(slot)].Value);
    Tag = 24;
    SubStep = 0;
    ShowStep();
}

void TMasterForm::stepWriteParameters()
{
    const int sent = writeNextPending();
    ui->ProgressBar->setValue(sent);
    if (sent == JoystickModel::ParamCount) {
        Tag = 25;
        ShowStep();
    }
}

// -- page 25: VOQ trimmed until the output at rest is centred

void TMasterForm::stepCentre()
{
    const int live = sensorRecord(SensorIndex).LiveValue;
    if (SubStep == 0) {
        clearHistoryRows(CentreColumn, 0);
        ui->ProgressBar->setRange(0, qAbs(live - Centre));
        CentreTickCount = 0;
        SubStep = 1;
    }
    if (SubStep == 1) {
        const int avg = pushSample(CentreColumn, live);
        showSample(live);
        if (++CentreTickCount > CentreEvaluationTicks) {
            CentreTickCount = 0;
            auto &rows = SampleHistory[SensorIndex];
            const bool centred = avg > Centre - 2 && avg < Centre + 2;
            int count = 0;
            for (const auto &row : rows)
                count += centred && qAbs(row[CentreColumn]) - qAbs(avg) <= CentreSpread ? 1 : 0;
            if (count == HistoryRows) {
                rows[0][CentreColumn] = avg;
                Dialogs::beep();
                SubStep = 2;
            } else {
                ui->ProgressBar->setValue(qAbs(avg - Centre));
                trimVoq(avg);
            }
        }
    }
    if (SubStep == 2) {
        ui->NextButton->show();
        ui->ReadyLed->setColorIndex(4);
    }
    if (SubStep == 3) {
        Tag = 26;
        ShowStep();
    }
}

// Far off, a quarter of the distance; near, one step. The new VOQ goes out at once and the slot
// takes it from the joystick's reply.
void TMasterForm::trimVoq(int avg)
{
    const auto &voqSlot = sensorRecord(SensorIndex).Params[JoystickModel::VoqSlot];
    int voq = voqSlot.Value;
    if (avg < Centre) {
        const int below = Centre - 1 - avg;
        voq += below > CoarseTrim ? below / 4 : 1;
    } else {
        const int above = avg - (Centre + 1);
        voq -= above > CoarseTrim ? above / 4 : 1;
    }
    askJoystick(TAG_PARAMETER, voqSlot.ID, CMD_WRITE_PARAM, VALUE_UNUSED, voq);
}

// -- pages 26 and 27: save, then read everything back

void TMasterForm::stepSaveSensitivity()
{
    auto &params = sensorRecord(SensorIndex).Params;
    if (SubStep == 0) {
        const auto value = [&params](int slot) { return QString::number(params[size_t(slot)].Value); };
        ui->ILabel->setCaption(QStringLiteral("SENSITIVITY : ") + value(JoystickModel::SensSlot)
                               + QStringLiteral("  \nVOQ : ") + value(JoystickModel::VoqSlot));
    }
    if (SubStep == 1) {
        startSave();
        SubStep = 2;
    }
    if (SubStep == 2 && MForm->SaveDone == 1) {
        ui->ReadyLed->setColorIndex(4);
        for (int p = 1; p < JoystickModel::ParamCount; ++p)
            params[size_t(p)].State = 0;
        Tag = 27;
        ShowStep();
    }
}

void TMasterForm::stepReadBack()
{
    auto &sensor = sensorRecord(SensorIndex);
    sensor.Calibrated = 1;
    for (int p = 1; p < JoystickModel::ParamCount; ++p) {
        const auto &slot = sensor.Params[size_t(p)];
        if (slot.State == 0 && !slot.Name.isEmpty()) {
            askJoystick(TAG_PARAMETER, slot.ID, CMD_READ_PARAM, VALUE_UNUSED, 0);
            return;
        }
    }
    SubStep = 1;
    Tag = 28;
    ShowStep();
}

// -- page 28: the limits of the output, measured and sent

bool TMasterForm::secondOfPair() const
{
    return MForm->JoystickInfo.SensorsPerAxis == 2 && SensorIndex % 2 == 1;
}

void TMasterForm::stepLimits()
{
    if (SubStep == 0)
        startLimits();
    if (SubStep == 1 && measureLimit(UpperColumn, true)) {
        const int axis = sensorRecord(SensorIndex).Axis;
        if (axis >= 0 && axis <= 2) {
            const LimitTexts &texts = secondOfPair() ? SecondOfPairLimits[axis] : StandardLimits[axis];
            ui->Label2->setHTMLLine(QString::fromUtf8(texts.lower));
        }
        ui->JBackward->show();
        ui->JForward->hide();
        ui->Panel4->show();
        ui->ReadyLed->setColorIndex(1);
        Dialogs::beep();
        SubStep = 2;
    }
    if (SubStep == 2 && measureLimit(LowerColumn, false)) {
        LimitsAccepted = 0;
        Dialogs::beep();
        SubStep = 3;
    }
    if (SubStep == 3) {
        if (LimitsAccepted != 0)
            SubStep = 4;
        else
            sendLimits();
    }
    if (SubStep == 4) {
        Tag = 29;
        ShowStep();
    }
}

void TMasterForm::startLimits()
{
    clearHistoryRows(UpperColumn, 0);
    clearHistoryRows(LowerColumn, 0);
    ui->VrMeter1->setMaxValue(MeterSpan);
    ui->VrMeter1->setMinValue(0);
    for (int k = 0; k < ui->PercentBar->SegmentCount(); ++k)
        ui->PercentBar->setSegmentColor(k, k >= 4 && k <= 11 ? Red : Lime);
    const int axis = sensorRecord(SensorIndex).Axis;
    if (axis >= 0 && axis <= 2) {
        const LimitTexts &texts = secondOfPair() ? SecondOfPairLimits[axis] : StandardLimits[axis];
        ui->Label2->setHTMLLine(QString::fromUtf8(texts.upper));
    }
    // JBackward lies over JForward, which the page shows.
    if (axis == 1 && secondOfPair())
        ui->JBackward->show();
    SubStep = 1;
}

// One tick of a limit: the live reading joins the column; stable when all 20 rows lie near the
// average and on the limit's side (upper beyond 768, lower within ±256).
bool TMasterForm::measureLimit(int column, bool upper)
{
    const int live = sensorRecord(SensorIndex).LiveValue;
    const int avg = pushSample(column, live);
    showSample(live);
    auto &rows = SampleHistory[SensorIndex];
    int count = 0;
    for (const auto &row : rows) {
        const int r = row[column];
        const bool side = upper ? r > UpperBeyond : qAbs(r) < LowerWithin;
        count += qAbs(r) - qAbs(avg) <= LimitSpread && side ? 1 : 0;
    }
    ui->ProgressBar->setValue(count);
    if (count != HistoryRows)
        return false;
    rows[0][column] = avg;
    return true;
}

// The limits go out narrowed by 5 % of their span, the same two values until accepted.
void TMasterForm::sendLimits()
{
    const auto &newest = SampleHistory[SensorIndex][0];
    const double margin = (double(newest[UpperColumn]) - double(newest[LowerColumn])) * LimitMargin;
    askJoystick(TAG_CONTROL, SensorIndex, CMD_SET_LIMITS, truncToInt(newest[UpperColumn] - margin),
                truncToInt(newest[LowerColumn] + margin));
}

// -- page 29: the next sensor, or the compensation table after the second sensor of a pair

void TMasterForm::stepNextSensor()
{
    if (SubStep != 0)
        return;
    if (SensorIndex % 2 == 1) {
        CompStatus = 0;
        CompModeOn = 0;
        Tag = 30;
        ShowStep();
        return;
    }
    SubStep = 1;
    ++SensorIndex;
    Tag = 10;
    ShowStep();
}
