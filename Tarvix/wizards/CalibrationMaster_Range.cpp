// The calibration wizard's step machine: filter and range (pages 10 to 13), and the procedures
// that every page of one sensor's calibration shares: pending writes, the save and the measuring
// of a deflection.
#include "CalibrationMaster.h"

#include "Dialogs.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "TShape.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

using namespace JoystickProtocol;

namespace {

constexpr int IndicatedSensors = 6;
constexpr int HistoryRows = 20;

constexpr int RawBits = 14;
constexpr int DefaultRange = 3;
constexpr int NeutralSetting = 512; // VOQ and SENSITIVITY until they are measured
constexpr int Skipped = 10;         // Calibrated of a skipped sensor
constexpr int RangeThreshold = 50;  // readings at or below this are the stick at rest
constexpr int CentreUnmeasured = 90000;

// Full-scale value of each RANGE code.
constexpr int RangeScale[] = {30, 75, 90, 150, 40, 60, 80, 100};
// RANGE codes by rising full-scale value: the last that both deflections reach wins.
constexpr int RangesByScale[] = {0, 4, 5, 1, 6, 2, 7, 3};

struct MeterRange
{
    int maximum;
    int minimum;
};
constexpr MeterRange MeterByFilter[] = {{3967, -3968}, {1985, -1985}, {5290, -5292}, {2645, -2646}, {1511, -1512}};
constexpr int DefaultFilter = 2;

const QColor Green(0x00, 0x80, 0x00);
const QColor Blue(0x00, 0x00, 0xFF);
const QColor Lime(0x00, 0xFF, 0x00);
const QColor Olive(0x80, 0x80, 0x00);
const QColor Grey(0x80, 0x80, 0x80);

JoystickModel::strSProfile &sensorRecord(int s) { return MForm->Sensors[size_t(s)]; }

void colourLed(int s, const QColor &colour)
{
    if (TShape *led = sensorRecord(s).Led)
        led->setBrushColor(colour);
}

MeterRange meterRange(int filter)
{
    return filter >= 0 && filter < int(std::size(MeterByFilter)) ? MeterByFilter[filter] : MeterByFilter[DefaultFilter];
}

// Sensors of the joystick that have a record in the model.
int modelledSensors(int count) { return std::clamp(count, 0, IndicatedSensors); }

// A reading on the scale of f, against the meter's end on its side.
double deflection(int reading, int meterEnd, int f)
{
    return meterEnd == 0 ? 0.0 : std::fabs(double(reading) / qAbs(meterEnd) * f);
}

} // namespace

qint32 TMasterForm::DecodeSensorValue(qint32 value, qint32 bitCount)
{
    const int n = std::clamp(bitCount, 1, 32);
    const quint32 mask = n == 1 ? 1u : (1u << (n - 1)) - 1;
    qint32 result = qint32(quint32(value) & mask);
    if (value & (1 << 13))
        result -= 8191;
    return result;
}

// Far-off values saturate instead of leaving int.
int TMasterForm::truncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    return int(std::clamp(std::trunc(v), double(INT_MIN), double(INT_MAX)));
}

int TMasterForm::clampCounts(double volts)
{
    return truncToInt(0.2 * volts * 2084);
}

bool TMasterForm::StepRange()
{
    if (!MForm)
        return true;
    if (Tag == 10)
        stepFilterPage();
    if (Tag == 11 && SubStep == 0 && hasCalibratedSensor() && measureDeflection(0, RangeThreshold, false)) {
        Tag = 12;
        SubStep = 0;
        ShowStep();
    }
    if (Tag == 12 && hasCalibratedSensor())
        stepSecondRange();
    if (Tag == 13 && hasCalibratedSensor())
        stepSaveRange();
    return true;
}

// -- shared by the pages of one sensor

bool TMasterForm::hasCalibratedSensor() const
{
    return MForm && SensorIndex >= 0 && SensorIndex < IndicatedSensors;
}

void TMasterForm::askJoystick(int tag, int arg, int command, int value1, int value2)
{
    if (TransMain && MForm)
        TransMain->StartRequest(MForm->Nodes[1].Address, tag, arg, command, value1, value2);
}

// A slot the catalogue does not name is never confirmed by a reply: pending, it would hold its
// page for ever, so it only takes the value.
void TMasterForm::markForWrite(int slot, int value)
{
    auto &param = sensorRecord(SensorIndex).Params[size_t(slot)];
    param.Value = value;
    if (!param.Name.isEmpty())
        param.State = JoystickModel::WritePending;
}

int TMasterForm::writeNextPending()
{
    const auto &params = sensorRecord(SensorIndex).Params;
    for (int p = 0; p < JoystickModel::ParamCount; ++p) {
        const auto &slot = params[size_t(p)];
        if (slot.State == JoystickModel::WritePending) {
            askJoystick(TAG_PARAMETER, slot.ID, CMD_WRITE_PARAM, VALUE_UNUSED, slot.Value);
            return p;
        }
    }
    return JoystickModel::ParamCount;
}

// The save goes out once and the page then waits for its acknowledgement; a save lost to a busy
// mailbox, a time-out or an error leaves the page waiting until Exit.
void TMasterForm::startSave()
{
    ui->ReadyLed->setColorIndex(3);
    MForm->SaveDone = 0;
    askJoystick(TAG_PARAMETER, 1, CMD_SAVE, VALUE_UNUSED, 0);
}

int TMasterForm::pushSample(int column, int value)
{
    auto &rows = SampleHistory[SensorIndex];
    qint64 sum = value;
    for (int r = HistoryRows - 1; r > 0; --r) {
        rows[r][column] = rows[r - 1][column];
        sum += rows[r][column];
    }
    rows[0][column] = value;
    return int(sum / HistoryRows);
}

void TMasterForm::showSample(int value)
{
    ui->VrMeter1->setValue(value);
    const QString digits = QString::number(qAbs(qint64(value))).rightJustified(4, QLatin1Char('0'));
    ui->FLabel->setText(value < 0 ? QLatin1Char('-') + digits : digits);
}

void TMasterForm::clearHistoryRows(int column, int value)
{
    for (int r = 1; r < HistoryRows; ++r)
        SampleHistory[SensorIndex][r][column] = value;
}

// One tick of a measuring page: the joystick's raw reading joins the column; the measurement is
// stable when all 20 rows lie near the average and beyond the threshold (for a second direction
// also on the other side from the first).
bool TMasterForm::measureDeflection(int column, int threshold, bool againstFirst)
{
    const auto &raw = sensorRecord(SensorIndex).Params[JoystickModel::RawSlot];
    askJoystick(TAG_PARAMETER, raw.ID, CMD_READ_PARAM, VALUE_UNUSED, 0);
    const int sample = DecodeSensorValue(raw.Value, RawBits);
    const int avg = pushSample(column, sample);
    ui->ReadyLed->setColorIndex(qAbs(sample) <= threshold ? 1 : 3);
    showSample(sample);

    auto &rows = SampleHistory[SensorIndex];
    const int first = rows[0][0];
    int count = 0;
    for (const auto &row : rows) {
        const int r = row[column];
        const bool nearAverage = qAbs(r) - qAbs(avg) <= qAbs(avg) / 200 && qAbs(r) > threshold;
        const bool side = !againstFirst || (first > 0 && r < 0) || (first < 0 && r > 0);
        count += nearAverage && side ? 1 : 0;
    }
    ui->ProgressBar->setValue(count);
    if (count != HistoryRows)
        return false;
    rows[0][column] = avg;
    Dialogs::beep();
    return true;
}

// -- page 10: choose the sensor and set FILTER

void TMasterForm::stepFilterPage()
{
    if (SubStep == 0)
        stepChooseSensor();
    if (Tag != 10 || !hasCalibratedSensor())
        return;
    if (SubStep == 1)
        showFilterSettings();
    if (SubStep == 2)
        setFilter();
    if (SubStep == 3 && writeNextPending() == JoystickModel::ParamCount)
        SubStep = 4;
    if (SubStep == 4) {
        const bool unchanged = matchesFirstRead();
        if (unchanged)
            MForm->SaveDone = 1;
        SubStep = unchanged ? 6 : 5;
    }
    if (SubStep == 5) {
        startSave();
        SubStep = 6;
    }
    if (SubStep == 6 && MForm->SaveDone == 1) {
        const MeterRange range = meterRange(FilterIndex);
        ui->VrMeter1->setMaxValue(range.maximum);
        ui->VrMeter1->setMinValue(range.minimum);
        Tag = 11;
        SubStep = 0;
        ShowStep();
        return;
    }
    if (SubStep == 10)
        skipAxis();
}

// The first sensor whose parameters are read and that is neither calibrated nor skipped is
// selected, then chosen; when none is left the calibration goes on to its end.
void TMasterForm::stepChooseSensor()
{
    const int sensors = modelledSensors(SensorCount);
    for (int b = 0; b < sensors; ++b) {
        const auto &sensor = sensorRecord(b);
        if (sensor.State <= 1 || sensor.Calibrated >= 1)
            continue;
        colourLed(b, Green);
        if (sensor.Selected > 0) {
            SensorIndex = b;
            colourIndicators();
            for (int k = 0; k < ui->PercentBar->SegmentCount(); ++k)
                ui->PercentBar->setSegmentColor(k, k == 7 || k == 8 ? Grey : Lime);
            SubStep = 1;
        } else {
            askJoystick(TAG_CONTROL, VALUE_UNUSED, CMD_SELECT_SENSOR, VALUE_UNUSED, b);
        }
        break;
    }

    int done = 0;
    for (int b = 0; b < sensors; ++b)
        done += sensorRecord(b).Calibrated > 0 ? 1 : 0;
    if (done == sensors) {
        SensorIndex = SensorCount;
        Tag = 39;
        ShowStep();
    }
}

void TMasterForm::colourIndicators()
{
    for (int b = 0; b < modelledSensors(SensorCount); ++b) {
        const auto &sensor = sensorRecord(b);
        if (sensor.Calibrated == Skipped)
            colourLed(b, Olive);
        else if (sensor.Calibrated == 1)
            colourLed(b, Lime);
        else if (sensor.Selected == 1)
            colourLed(b, Blue);
        else if (sensor.State > 0)
            colourLed(b, Green);
    }
    colourLed(SensorIndex, Blue);
}

void TMasterForm::showFilterSettings()
{
    const int axis = sensorRecord(SensorIndex).Axis;
    if (axis >= 0 && axis <= 2)
        AxisLetter = QString(QLatin1Char(char('X' + axis)));

    const bool anotherAxisFollows = SensorIndex < SensorCount - MForm->JoystickInfo.SensorsPerAxis;
    if (anotherAxisFollows)
        ui->BackButton->setText(QStringLiteral("Skip axis ") + AxisLetter);
    ui->BackButton->setVisible(anotherAxisFollows);

    ui->Label2->setHTMLLine(QStringLiteral("FILTER Setting for <FONT color=\"#0000FF\"><b>Axis ") + AxisLetter
                            + QStringLiteral("</b></FONT> / <FONT color=\"#0000FF\"><b>Sensor #")
                            + QString::number(SensorIndex)
                            + QStringLiteral("</b></FONT>!<BR>Select the filter settings in the fields below:"));
    colourLed(SensorIndex, Blue);
    const MeterRange range = meterRange(ui->FilterComboBox->currentIndex());
    ui->VrMeter1->setMaxValue(range.maximum);
    ui->VrMeter1->setMinValue(range.minimum);
}

void TMasterForm::setFilter()
{
    ui->NextButton->hide();
    RangeCode = DefaultRange;
    FilterIndex = ui->FilterComboBox->currentIndex();
    switch (ui->ClampComboBox->currentIndex()) {
    case 0:
        MForm->ClampLowVolts = 0.5;
        MForm->ClampHighVolts = 4.5;
        break;
    case 1:
        MForm->ClampLowVolts = 0.0;
        MForm->ClampHighVolts = 5.0;
        break;
    default:
        break;
    }
    markForWrite(JoystickModel::ClampLowSlot, clampCounts(MForm->ClampLowVolts));
    markForWrite(JoystickModel::ClampHighSlot, clampCounts(MForm->ClampHighVolts));
    markForWrite(JoystickModel::VoqSlot, NeutralSetting);
    markForWrite(JoystickModel::SensSlot, NeutralSetting);
    markForWrite(JoystickModel::FilterRangeSlot, FilterIndex * 8 + RangeCode);
    markForWrite(JoystickModel::TcSlot, truncToInt(ui->TCEdit->value()));
    markForWrite(JoystickModel::TcsqSlot, truncToInt(ui->TCSQEdit->value()));
    SubStep = 3;
}

// Whether the joystick already holds what it read at the start: then there is nothing to save.
bool TMasterForm::matchesFirstRead() const
{
    const auto &now = MForm->Sensors[size_t(SensorIndex)].Params;
    const auto &first = MForm->Sensors[size_t(SensorIndex + JoystickModel::MirrorOffset)].Params;
    return std::equal(now.begin(), now.end(), first.begin(),
                      [](const auto &a, const auto &b) { return a.Value == b.Value; });
}

void TMasterForm::skipAxis()
{
    const int axis = sensorRecord(SensorIndex).Axis;
    for (int b = 0; b < modelledSensors(SensorCount); ++b) {
        if (sensorRecord(b).Axis == axis)
            sensorRecord(b).Calibrated = Skipped;
    }
    SubStep = 0;
}

// -- pages 11 to 13: RANGE

// Back on the second direction measures the first one again.
void TMasterForm::stepSecondRange()
{
    if (SubStep == 10) {
        Tag = 11;
        ShowStep();
        return;
    }
    // Only readings on the other side of rest count: page 11's reading, taken again in the tick
    // that builds this page, and rows a run left with the stick still at the first end would
    // otherwise store the first end as the second.
    if (SubStep != 0 || !measureDeflection(2, RangeThreshold, true))
        return;
    decideRange();
    markForWrite(JoystickModel::FilterRangeSlot, FilterIndex * 8 + RangeCode);
    Tag = 13;
    ShowStep();
}

// The widest range whose full-scale value stays within 97 % of the smaller deflection.
void TMasterForm::decideRange()
{
    const int f = RangeCode >= 0 && RangeCode < int(std::size(RangeScale)) ? RangeScale[RangeCode]
                                                                           : RangeScale[DefaultRange];
    const auto &newest = SampleHistory[SensorIndex][0];
    const double d2 = deflection(newest[2], ui->VrMeter1->MinValue(), f);
    const double d1 = deflection(newest[0], ui->VrMeter1->MaxValue(), f);
    RangeCode = 0;
    for (int code : RangesByScale) {
        const int t = RangeScale[code];
        if (d2 * 0.97 >= t && d1 * 0.97 >= t)
            RangeCode = code;
    }
}

void TMasterForm::stepSaveRange()
{
    if (SubStep == 0) {
        const auto &params = sensorRecord(SensorIndex).Params;
        const auto value = [&params](int slot) { return QString::number(params[size_t(slot)].Value); };
        ui->ILabel->addHTMLLine(QStringLiteral("FILTER : ") + QString::number(FilterIndex)
                                + QStringLiteral(" <BR>RANGE : ") + QString::number(RangeCode)
                                + QStringLiteral("  <BR>TC : ") + value(JoystickModel::TcSlot)
                                + QStringLiteral("  <BR>TCSQ : ") + value(JoystickModel::TcsqSlot)
                                + QStringLiteral("  <BR>CLAMP-LOW : ") + value(JoystickModel::ClampLowSlot)
                                + QStringLiteral("  <BR>CLAMP-HIGH : ") + value(JoystickModel::ClampHighSlot));
        SubStep = 1;
    }
    if (SubStep == 1 && writeNextPending() == JoystickModel::ParamCount)
        SubStep = 2;
    if (SubStep == 2) {
        startSave();
        SubStep = 3;
    }
    if (SubStep == 3 && MForm->SaveDone == 1) {
        ui->ReadyLed->setColorIndex(4);
        SubStep = 4;
    }
    if (SubStep == 4) {
        for (auto &row : SampleHistory[SensorIndex]) {
            row[0] = 0;
            row[1] = CentreUnmeasured;
            row[2] = 0;
        }
        Tag = 20;
        ShowStep();
    }
}
