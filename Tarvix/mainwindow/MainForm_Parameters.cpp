// The "Setup" page (sensor choice, parameter list, manual settings) and the "Exchange Log" page.
#include "MainForm.h"

#include "CalibrationMaster.h"
#include "Clock.h"
#include "Dialogs.h"
#include "JoystickProtocol.h"
#include "TTimer.h"
#include "TransmissionStend.h"
#include "ui_MainForm.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <cmath>
#include <limits>

using namespace JoystickProtocol;

namespace {

// The wizard page that Button12Click opens after it has marked the manual set.
constexpr int SaveAllPage = 22;
// Column 0 holds the parameter number, which ShowParameterRow uses to find a row.
constexpr int NameColumn = 1;
constexpr int ValueColumn = 2;
constexpr int NumColumnWidth = 35;
constexpr int ValueColumnWidth = 70;

int truncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    return int(std::clamp(std::trunc(v), double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

// "Num" and "Value" keep their widths; "Name" takes what the list leaves.
void sizeParameterColumns(QTreeWidget *list)
{
    QHeaderView *header = list->header();
    // With the last section not stretching, Value keeps its 70 pixels and Name alone takes the
    // leftover width.
    header->setStretchLastSection(false);
    // A zero minimum keeps the header from holding a section wider than the widths set below.
    header->setMinimumSectionSize(0);
    header->resizeSection(0, NumColumnWidth);
    header->resizeSection(ValueColumn, ValueColumnWidth);
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
}

// A slot counts only if its ID equals its index p and it has a name; SetParameter and
// Button12Click write no other slot.
bool isCatalogued(const JoystickModel::strSProfileParam &slot, int p)
{
    return slot.ID == p && !slot.Name.isEmpty();
}

} // namespace

void TMForm::BindParameterPages()
{
    sizeParameterColumns(ui->ParamListView);
    for (int k = 0; k < SensorChoices; ++k) {
        // toggled fires for the button losing the check as well as for the one gaining it, so only
        // the checked one calls SensorChoiceClick.
        connect(SensorChoiceButton(k), &QRadioButton::toggled, this, [this, k](bool checked) {
            if (checked)
                SensorChoiceClick(k);
        });
    }
    connect(ui->RadioButtonN, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            RadioButtonNClick(ui->RadioButtonN);
    });
    // Each button is connected with itself as the sender passed to its handler; Button8 and
    // Button9 both end in SetFilterAndRange.
    const std::pair<QPushButton *, void (TMForm::*)(QObject *)> buttons[] = {
        {ui->Button1, &TMForm::Button1Click},   {ui->Button8, &TMForm::Button8Click},
        {ui->Button9, &TMForm::Button9Click},   {ui->Button10, &TMForm::Button10Click},
        {ui->Button11, &TMForm::Button11Click}, {ui->Button12, &TMForm::Button12Click},
        {ui->Button13, &TMForm::Button13Click}, {ui->Button14, &TMForm::Button14Click},
        {ui->Button15, &TMForm::Button15Click}, {ui->Button16, &TMForm::Button16Click},
        {ui->Button17, &TMForm::Button17Click},
    };
    for (const auto &[button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, [this, button, handler] { (this->*handler)(button); });
    // Editing either calculator field rewrites the Sens or VOQ field from it.
    connect(ui->AdvSpinEdit35, &QDoubleSpinBox::valueChanged, this,
            [this] { AdvSpinEdit35Change(ui->AdvSpinEdit35); });
    connect(ui->AdvSpinEdit36, &QDoubleSpinBox::valueChanged, this,
            [this] { AdvSpinEdit36Change(ui->AdvSpinEdit36); });
    ui->AdvSpinEdit35->setToolTip(QStringLiteral("Sensitivity factor: sets Sens [4]"));
    ui->AdvSpinEdit36->setToolTip(QStringLiteral("Full-scale reading: sets VOQ [3]"));
}

// -- sensor choice

QRadioButton *TMForm::SensorChoiceButton(int k) const
{
    QRadioButton *const choices[SensorChoices] = {ui->RadioButton0, ui->RadioButton1, ui->RadioButton2,
                                                  ui->RadioButton3, ui->RadioButton4, ui->RadioButton5,
                                                  ui->RadioButton6, ui->RadioButton7};
    // Any k outside 0..7 gives nullptr.
    return k >= 0 && k < SensorChoices ? choices[k] : nullptr;
}

// Until the configuration is known every sensor record keeps its default axis X, so the two
// choices of X stand for records 0 and 1.
int TMForm::SensorOfChoice(int k) const
{
    // Two choices per axis bit: k = 3 means bit 1 (Y), second sensor.
    const int bit = k / 2;
    const int i = k % 2;
    // Only the X, Y and Z bits count; any SensorsPerAxis value other than 2 counts as one sensor
    // per axis.
    int axes = JoystickInfo.AxesMask & 0x7;
    int perAxis = JoystickInfo.SensorsPerAxis == 2 ? 2 : 1;
    if (axes == 0) {
        axes = 0x1;
        perAxis = 2;
    }
    // -1 means no sensor: k is negative, the axis is past AxisCount or absent, or a second sensor
    // is asked for with one per axis.
    if (k < 0 || bit >= AxisCount || !((axes >> bit) & 1) || i >= perAxis)
        return -1;
    // Sensors are numbered over the present axes in order, as GiveSensorsToAxes numbers them: with
    // mask 0b101 and two per axis, k = 4 gives m = 2 (X only) and sensor 2, while k = 2 (Y absent)
    // gives -1.
    int m = 0;
    for (int axis = 0; axis < bit; ++axis)
        m += ((axes >> axis) & 1) * perAxis;
    return m + i;
}

void TMForm::RadioButton0Click(QObject *)
{
    // Called on any click, so the check state decides whether the choice changes.
    if (ui->RadioButton0->isChecked())
        SensorChoiceClick(0);
}

void TMForm::RadioButton1Click(QObject *)
{
    if (ui->RadioButton1->isChecked())
        SensorChoiceClick(1);
}

// A choice that stands for no sensor of the joystick selects none: nothing is shown or written
// for a sensor the choice does not name.
void TMForm::SensorChoiceClick(int k)
{
    const int sensor = SensorOfChoice(k);
    // CurrentSensor takes -1 as well, so a choice that names no sensor clears the selection; only
    // a real sensor is requested from the joystick.
    CurrentSensor = sensor;
    if (sensor >= 0 && TransMain)
        TransMain->StartRequest(Nodes[1].Address, TAG_CONTROL, VALUE_UNUSED, CMD_SELECT_SENSOR,
                                VALUE_UNUSED, sensor);
}

void TMForm::RadioButtonNClick(QObject *)
{
    if (ui->RadioButtonN->isChecked())
        CurrentSensor = -1;
}

JoystickModel::strSProfile *TMForm::ChosenSensor()
{
    // Null for -1 (nothing chosen) and for any index past the sensor records.
    if (CurrentSensor < 0 || CurrentSensor >= SensorCount)
        return nullptr;
    return &Sensors[size_t(CurrentSensor)];
}

// -- "Refresh" and the eight "Set" buttons

void TMForm::Button1Click(QObject *)
{
    strSProfile *sensor = ChosenSensor();
    // Refresh needs both a sensor and the CAN window; otherwise it only beeps.
    if (!sensor || !TransMain) {
        Dialogs::beep();
        return;
    }
    // Every slot of the sensor is stamped with the same time, and the timer's Tag tells it which
    // sensor to read.
    const quint32 now = Clock::GetTickCount();
    for (strSProfileParam &slot : sensor->Params)
        slot.RefreshRequested = now;
    TransMain->CheckProfileParamTimer->Tag = CurrentSensor;
    TransMain->CheckProfileParamTimer->setEnabled(true);
}

void TMForm::Button13Click(QObject *) { SetParameter(ClampLowSlot, ClampCode(ui->AdvSpinEdit31->value())); }
void TMForm::Button14Click(QObject *) { SetParameter(ClampHighSlot, ClampCode(ui->AdvSpinEdit32->value())); }
// Both buttons write the one parameter that combines filter and range.
void TMForm::Button8Click(QObject *) { SetFilterAndRange(); }
void TMForm::Button9Click(QObject *) { SetFilterAndRange(); }
void TMForm::Button10Click(QObject *) { SetParameter(VoqSlot, ui->AdvSpinEdit29->value()); }
void TMForm::Button11Click(QObject *) { SetParameter(SensSlot, ui->AdvSpinEdit30->value()); }
void TMForm::Button15Click(QObject *) { SetParameter(TcSlot, ui->AdvSpinEdit33->value()); }
void TMForm::Button16Click(QObject *) { SetParameter(TcsqSlot, ui->AdvSpinEdit34->value()); }

int TMForm::ClampCode(double volts)
{
    // Volts become a code cut toward zero: 5.0 gives 5 × 0.2 × 2084 = 2084.
    return truncToInt(volts * 0.2 * 2084);
}

int TMForm::FilterRangeValue() const
{
    // Filter 3 and range 5 give 3 × 8 + 5 = 29.
    return ui->AdvSpinEdit27->value() * 8 + ui->AdvSpinEdit28->value();
}

void TMForm::SetFilterAndRange()
{
    // The wizard learns the filter only when a sensor is chosen; without one SetParameter beeps.
    if (MasterForm && ChosenSensor())
        MasterForm->FilterIndex = ui->AdvSpinEdit27->value();
    SetParameter(FilterRangeSlot, FilterRangeValue());
}

// Without a chosen sensor there is no slot to write; a slot the catalogue does not name would
// never be confirmed by a reply and would stay pending for ever, so it is not written either.
void TMForm::SetParameter(int p, int value)
{
    strSProfile *sensor = ChosenSensor();
    if (!sensor || !isCatalogued(sensor->Params[size_t(p)], p)) {
        Dialogs::beep();
        return;
    }
    strSProfileParam &slot = sensor->Params[size_t(p)];
    // The slot stays WritePending after this first send, and UpdateParameters sends it again on
    // later ticks while it remains so.
    slot.State = JoystickModel::WritePending;
    slot.Value = value;
    if (TransMain)
        TransMain->StartRequest(Nodes[1].Address, TAG_PARAMETER, slot.ID, CMD_WRITE_PARAM, VALUE_UNUSED,
                                slot.Value);
}

// Marks the whole manual set; the tick writes it, lowest slot first, while the wizard, opened at
// its page 22, works on the same sensor (its ticks make that sensor the current one, so any other
// would stop the writes half-way). Without a chosen sensor there is nothing to mark.
void TMForm::Button12Click(QObject *)
{
    strSProfile *sensor = ChosenSensor();
    if (!sensor) {
        Dialogs::messageBox(QStringLiteral("Choose a sensor under \"Sensor:\" before SAVE ALL."),
                            QStringLiteral("SAVE ALL"), Dialogs::Icon::Information);
        return;
    }
    // Read once, so the slot value and the wizard's fields agree.
    const int filter = ui->AdvSpinEdit27->value();
    const int range = ui->AdvSpinEdit28->value();
    const std::pair<int, int> manualSet[] = {
        {ClampLowSlot, ClampCode(ui->AdvSpinEdit31->value())},
        {ClampHighSlot, ClampCode(ui->AdvSpinEdit32->value())},
        {VoqSlot, ui->AdvSpinEdit29->value()},
        {SensSlot, ui->AdvSpinEdit30->value()},
        {FilterRangeSlot, filter * 8 + range},
        {TcSlot, ui->AdvSpinEdit33->value()},
        {TcsqSlot, ui->AdvSpinEdit34->value()},
    };
    for (const auto &[p, value] : manualSet) {
        strSProfileParam &slot = sensor->Params[size_t(p)];
        // Slots the catalogue does not name are skipped without a beep, unlike in SetParameter.
        if (!isCatalogued(slot, p))
            continue;
        slot.State = JoystickModel::WritePending;
        slot.Value = value;
    }
    // Without the wizard the marks stay, and UpdateParameters still writes them one per tick.
    if (!MasterForm)
        return;
    MasterForm->FilterIndex = filter;
    MasterForm->RangeCode = range;
    MasterForm->SensorIndex = CurrentSensor;
    // Tag selects the page before ShowStep lays it out, the same order as the launchers use.
    MasterForm->Tag = SaveAllPage;
    MasterForm->ShowStep();
    MasterForm->Show();
}

// -- calculator edits

void TMForm::AdvSpinEdit35Change(QObject *)
{
    // 0.5 gives 1024 in the Sens field.
    ui->AdvSpinEdit30->setValue(truncToInt(ui->AdvSpinEdit35->value() * 2048));
}

void TMForm::AdvSpinEdit36Change(QObject *)
{
    const double a = ui->AdvSpinEdit35->value();
    const double b = ui->AdvSpinEdit36->value();
    const double clampHigh = ui->AdvSpinEdit32->value();
    // With a clamp high of 5, a = 1 and b = 1024: (5 − 1024 × 5 / 2048) × 0.2 × 1024 = 2.5 × 204.8
    // = 512.
    ui->AdvSpinEdit29->setValue(truncToInt((clampHigh - std::abs(b) * a * 5 / 2048) * 0.2 * 1024));
}

// -- the pending parameters and the list, step 9 of the tick

bool TMForm::UpdateParameters()
{
    strSProfile *sensor = ChosenSensor();
    // With no sensor nothing is pending, so the tick counts as finished.
    if (!sensor)
        return true;
    for (const strSProfileParam &slot : sensor->Params) {
        if (slot.State == JoystickModel::WritePending) {
            if (TransMain)
                TransMain->StartRequest(Nodes[1].Address, TAG_PARAMETER, slot.ID, CMD_WRITE_PARAM,
                                        VALUE_UNUSED, slot.Value);
            // Stops at the first pending slot after sending it: one write per tick, lowest slot
            // first, and the rows after it wait until no slot is pending.
            return false;
        }
        ShowParameterRow(slot);
    }
    return true;
}

// A row belongs to a parameter number, whichever sensor is chosen.
void TMForm::ShowParameterRow(const strSProfileParam &slot)
{
    QTreeWidget *list = ui->ParamListView;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = list->topLevelItem(i);
        bool numeric = false;
        // Rows whose number column is not numeric never match.
        if (row->text(0).toInt(&numeric) != slot.ID || !numeric)
            continue;
        const QString text = ParameterHex(slot.Value);
        // The cell is rewritten only when its text differs.
        if (row->text(ValueColumn) != text)
            row->setText(ValueColumn, text);
        return;
    }
    // An ID of 0 gets no new row.
    if (slot.ID == 0)
        return;
    auto *row = new QTreeWidgetItem;
    row->setText(0, QString::number(slot.ID));
    row->setText(NameColumn, slot.Name);
    row->setText(ValueColumn, QString::number(slot.Value));
    list->addTopLevelItem(row);
}

QString TMForm::ParameterHex(int value)
{
    // Shown as unsigned 32-bit upper-case hex of at least four digits: 26 gives 0x001A, and -1
    // gives 0xFFFFFFFF.
    return QStringLiteral("0x") + QString::number(quint32(value), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// -- "Exchange Log"

void TMForm::Button17Click(QObject *)
{
    // Empties the Exchange Log view.
    ui->LogView->clear();
}
