// Joystick presence and identification: the adapter and joystick LEDs, the identification poll,
// the "Joystick Info" page and the downloaded-profile series.
#include "MainForm.h"

#include "Clock.h"
#include "JoystickProtocol.h"
#include "ProfileMaster.h"
#include "TShape.h"
#include "TTimer.h"
#include "TVrBlinkLed.h"
#include "TransmissionStend.h"
#include "ui_MainForm.h"

#include <QXYSeries>
#include <algorithm>

using namespace JoystickProtocol;

namespace {

const QColor Red(0xFF, 0x00, 0x00);
const QColor Yellow(0xFF, 0xFF, 0x00);
const QColor Lime(0x00, 0xFF, 0x00);
const QColor Grey(0x80, 0x80, 0x80);
const QColor DarkGreen(0x00, 0x66, 0x00);
const QColor Silver(0xC0, 0xC0, 0xC0);
const QColor Navy(0x00, 0x00, 0x80);

// Colour indexes of the adapter and joystick LEDs.
enum LedColour { LedGrey = 1, LedRed = 2, LedYellow = 3, LedLime = 4 };

// Milliseconds in an hour; presence ages wrap at this.
constexpr qint64 Hour = 3600000;
// Adapter state 0, 1 and 2 light the CAN LED at indexes 2, 3 and 4 (red, yellow, lime).
constexpr int AdapterConnected = 2;
// Tag of the identification requests sent by PollJoystickInfo.
constexpr int RequestTag = 255;
// The poll runs every 500 ms while identifying and every 2000 ms once both firmware and
// configuration are known.
constexpr int IdentifyingInterval = 500;
constexpr int IdentifiedInterval = 2000;
constexpr int ProfilePoints = 511; // point j belongs to input j - 255
constexpr QPointF HiddenPoint(-300, -300); // outside the chart's -280..280 view

// The time within the current hour, 0..3599999, on the same scale as the LastSeen it is compared
// with.
quint32 millisecondsInHour(const QTime &time)
{
    return quint32(time.minute() * 60000 + time.second() * 1000 + time.msec());
}

// Trims what the framework's Trim does: blanks and control characters at both ends.
QString trimmed(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // Characters at or below the blank go from both ends; text made only of them comes back empty.
    while (first < last && text.at(first).unicode() <= ' ')
        ++first;
    while (last > first && text.at(last - 1).unicode() <= ' ')
        --last;
    return text.mid(first, last - first);
}

void setDotColour(Ui::TMForm &ui, const QColor &colour)
{
    // The picture's dot and the chart's dot share the presence colour.
    ui.JDot->setBrushColor(colour);
    ui.JDot1->setBrushColor(colour);
}

// A present input is drawn black with a navy caption, an absent one silver.
void showIndicatorMask(const std::array<TVrBlinkLed *, JoystickModel::IndicatorCount> &leds,
                       quint16 mask, QLabel *countLabel)
{
    int count = 0;
    for (int k = 0; k < JoystickModel::IndicatorCount; ++k) {
        const bool present = (mask >> k) & 1;
        // count ends as the number of set bits among the first IndicatorCount.
        count += present;
        leds[size_t(k)]->setPaletteHigh(1, present ? QColor(Qt::black) : Silver);
        leds[size_t(k)]->setFontColor(present ? Navy : Silver);
    }
    countLabel->setText(QString::number(count));
}

} // namespace

void TMForm::BindPresence()
{
    for (TVrBlinkLed *led : {ui->CANLed, ui->Joystic0Led}) {
        // Indexes 1..4 are grey, red, yellow and lime, matching the LedColour names.
        led->setPaletteColors(LedGrey, Qt::black, Grey);
        led->setPaletteColors(LedRed, Qt::black, Red);
        led->setPaletteColors(LedYellow, Qt::black, Yellow);
        led->setPaletteColors(LedLime, Qt::black, Lime);
    }
    // Every indicator gets a bold copy of LeftButtonL's font.
    QFont bold = ui->LeftButtonL->font();
    bold.setBold(true);
    for (TVrBlinkLed *led : {ui->LeftButtonL, ui->RightButtonL, ui->TrigerButtonL, ui->ButtonL3, ui->ButtonL4,
                             ui->ButtonL5, ui->ButtonL6, ui->ButtonL7, ui->AuxIn0Led, ui->AuxIn1Led,
                             ui->AuxIn2Led, ui->AuxIn3Led, ui->AuxIn4Led, ui->AuxIn5Led, ui->AuxIn6Led,
                             ui->AuxIn7Led}) {
        led->setPaletteColors(1, Qt::black, Grey);
        led->setPaletteColors(2, Qt::black, Red);
        led->setPaletteColors(3, Qt::black, DarkGreen);
        led->setPaletteColors(4, Qt::black, Lime);
        led->setFontColor(Navy);
        led->setFont(bold);
    }
}

qint64 TMForm::JoystickAge(quint32 now, quint32 lastSeen)
{
    // The difference is taken modulo an hour and moved into 0..Hour−1, so an hour boundary between
    // the stamps does no harm: now 1000 and lastSeen 3599000 give −3598000 + 3600000 = 2000.
    const qint64 age = (qint64(now) - qint64(lastSeen)) % Hour;
    return age < 0 ? age + Hour : age;
}

void TMForm::ShowPresence()
{
    const int adapter = Nodes[0].State;
    if (adapter >= 0 && adapter <= AdapterConnected)
        ui->CANLed->setColorIndex(adapter + 2);
    // The joystick is judged only while the adapter reports itself connected.
    if (adapter != AdapterConnected)
        return;
    ControlFlags &joystick = Nodes[1];
    const qint64 age = JoystickAge(millisecondsInHour(Clock::timeOfDay()), joystick.LastSeen);
    if (age >= qint64(joystick.WarnAfter)) {
        // State 0 on a late or lost joystick makes its next fresh frame run JoystickAppeared and
        // identify it anew.
        joystick.State = 0;
        if (age > qint64(joystick.LostAfter))
            JoystickLost();
        else
            JoystickLate();
    } else if (joystick.State < 1) {
        JoystickAppeared();
    }
}

// Repeated on every tick until a fresh frame arrives.
void TMForm::JoystickLost()
{
    // The LEDs turn red and every indicator silver and off.
    ui->Joystic0Led->setColorIndex(LedRed);
    setDotColour(*ui, Red);
    for (int k = 0; k < IndicatorCount; ++k) {
        for (TVrBlinkLed *led : {JoystickInfo.ButtonLeds[size_t(k)], JoystickInfo.AuxLeds[size_t(k)]}) {
            led->setPaletteHigh(1, Silver);
            led->setFontColor(Silver);
            led->setColorIndex(1);
        }
    }
    // With no axis live, the keyboard simulation takes all three axes.
    AxisLive = {0, 0, 0};
    if (TransMain)
        TransMain->CheckProfileParamTimer->setEnabled(false);
    // Clearing firmware and axes makes the next poll start identification from the beginning.
    JoystickInfo.FirmwareVersion.clear();
    JoystickInfo.AxesMask = 0;
    JoystickMode = -1;
    CurrentAxis = -1;
    // One last run with the cleared info asks for the firmware and shows N/A on the info page;
    // then the poll stops.
    ParamRefreshTimerTimer(ParamRefreshTimer);
    ParamRefreshTimer->setEnabled(false);
    // The profile wizards cannot be opened without a joystick.
    ui->Button21->setEnabled(false);
    ui->Button22->setEnabled(false);
}

void TMForm::JoystickLate()
{
    ui->Joystic0Led->setColorIndex(LedYellow);
    setDotColour(*ui, Yellow);
}

// A joystick back from a late spell or a loss is identified anew.
void TMForm::JoystickAppeared()
{
    // State 1 keeps this from running again until the joystick is late or lost.
    Nodes[1].State = 1;
    ui->Joystic0Led->setColorIndex(LedLime);
    setDotColour(*ui, Lime);
    JoystickInfo.FirmwareVersion.clear();
    // Restarts the poll that JoystickLost stopped.
    ParamRefreshTimer->setEnabled(true);
    ui->Button21->setEnabled(true);
    ui->Button22->setEnabled(true);
}

void TMForm::PollJoystickInfo()
{
    const auto identify = [this](int code) {
        if (TransMain)
            TransMain->StartRequest(Nodes[1].Address, RequestTag, code, CMD_READ_PARAM, VALUE_UNUSED,
                                    VALUE_UNUSED);
        // Each identification request puts the poll on the short interval.
        ParamRefreshTimer->setInterval(IdentifyingInterval);
    };
    // One request per poll: firmware first, then configuration; only when both are known are
    // sensors given to axes.
    if (trimmed(JoystickInfo.FirmwareVersion).isEmpty()) {
        identify(ID_FIRMWARE);
        return;
    }
    if (JoystickInfo.AxesMask == 0) {
        identify(ID_CONFIGURATION);
        return;
    }
    ParamRefreshTimer->setInterval(IdentifiedInterval);
    GiveSensorsToAxes();
}

// X, Y, Z in this order, one or two sensors each; the fourth axis bit gets none.
void TMForm::GiveSensorsToAxes()
{
    const int perAxis = JoystickInfo.SensorsPerAxis == 2 ? 2 : 1;
    // m numbers sensors across the present axes: mask 0b011 with two per axis gives X sensors 0
    // and 1 and Y sensors 2 and 3.
    int m = 0;
    for (int axis = 0; axis < AxisCount; ++axis) {
        if (!((JoystickInfo.AxesMask >> axis) & 1))
            continue;
        for (int i = 0; i < perAxis; ++i, ++m) {
            strSProfile &sensor = Sensors[size_t(m)];
            sensor.State = std::max(sensor.State, 1); // a sensor already read keeps its 2
            sensor.Axis = axis;
        }
    }
}

void TMForm::ParamRefreshTimerTimer(QObject *)
{
    PollJoystickInfo();
    // An empty firmware string is shown as N/A.
    const QString firmware = JoystickInfo.FirmwareVersion;
    ui->FirmwareLabel->setText(firmware.isEmpty() ? QStringLiteral("N/A") : firmware);
    if (JoystickInfo.AxesMask != 0)
        ShowConfiguration();
    else
        ShowNoConfiguration();
    UpdateDownloadedProfile();
}

void TMForm::ShowConfiguration()
{
    static constexpr const char *Letters[] = {"X", "Y", "Z"};
    QToolButton *const axisButtons[] = {ui->ButtonX, ui->ButtonY, ui->ButtonZ};
    const quint16 axes = JoystickInfo.AxesMask;
    QString axesText;
    for (int axis = 0; axis < AxisCount; ++axis) {
        if (!((axes >> axis) & 1))
            continue;
        // A '+' goes only between letters: mask 0b101 gives "X+Z".
        if (axis > 0 && !trimmed(axesText).isEmpty())
            axesText += QLatin1Char('+');
        axesText += QLatin1String(Letters[axis]);
        axisButtons[axis]->setEnabled(true);
        // The first curve is chosen when none is.
        if (ui->ProfComboBox->currentIndex() < 0 && ui->ProfComboBox->count() > 0)
            ui->ProfComboBox->setCurrentIndex(0);
        // The first present axis becomes current when none is.
        if (CurrentAxis < 0)
            SelectAxisByButton(axis);
    }
    ui->AxesLabel->setText(axesText);

    showIndicatorMask(JoystickInfo.ButtonLeds, JoystickInfo.ButtonsMask, ui->ButtonsLabel);
    showIndicatorMask(JoystickInfo.AuxLeds, JoystickInfo.InputsMask, ui->InputsLabel);
    ui->EStopLabel->setText(JoystickInfo.EStopPresent > 0 ? QStringLiteral("Yes") : QStringLiteral("Not"));
    ui->PiNetLabel->setText(JoystickInfo.PiNetPresent > 0 ? QStringLiteral("Yes") : QStringLiteral("Not"));
    // Other SensorsPerAxis values leave the label as it was.
    if (JoystickInfo.SensorsPerAxis == 1)
        ui->SensorsOnAxeLabel->setText(QStringLiteral("Single"));
    else if (JoystickInfo.SensorsPerAxis == 2)
        ui->SensorsOnAxeLabel->setText(QStringLiteral("Double"));

    // Two sensor choices per axis bit, the second only with two sensors per axis.
    for (int bit = 0; bit < 4; ++bit) {
        if (!((axes >> bit) & 1))
            continue;
        // Choice 2·bit stands for the axis's first sensor and 2·bit+1 for its second.
        SensorChoiceButton(2 * bit)->setEnabled(true);
        if (JoystickInfo.SensorsPerAxis == 2)
            SensorChoiceButton(2 * bit + 1)->setEnabled(true);
    }
}

void TMForm::ShowNoConfiguration()
{
    for (QLabel *label : {ui->AxesLabel, ui->ButtonsLabel, ui->InputsLabel, ui->EStopLabel,
                          ui->PiNetLabel, ui->SensorsOnAxeLabel})
        label->setText(QStringLiteral("N/A"));
    for (QToolButton *button : {ui->ButtonX, ui->ButtonY, ui->ButtonZ})
        button->setEnabled(false);
    for (int k = 0; k < SensorChoices; ++k)
        SensorChoiceButton(k)->setEnabled(false);
    // Checking "none" sets CurrentSensor to -1 through its toggled handler when the check changes.
    ui->RadioButtonN->setChecked(true);
}

void TMForm::SelectAxisByButton(int axis)
{
    // Axis numbers past Z select nothing.
    switch (axis) {
    case 0:
        ButtonXClick();
        break;
    case 1:
        ButtonYClick();
        break;
    case 2:
        ButtonZClick();
        break;
    default:
        break;
    }
}

// The profile as downloaded into row CurrentAxis, up to NextIndex; every point from there on
// sits on the last entry downloaded. With no axis chosen or nothing downloaded there is no such
// row or entry, and the points are parked outside the view.
void TMForm::UpdateDownloadedProfile()
{
    QList<QPointF> points = Series4->points();
    if (points.size() < ProfilePoints)
        points.resize(ProfilePoints, HiddenPoint);
    // NextIndex counts the entries downloaded so far, capped at the table's length.
    const quint32 downloaded = ProfMasterForm ? ProfMasterForm->NextIndex : 0;
    const int n = int(std::min<quint32>(downloaded, ProfileEntries));
    if (CurrentAxis < 0 || CurrentAxis >= AxisCount || n == 0) {
        std::fill(points.begin(), points.begin() + ProfilePoints, HiddenPoint);
    } else {
        const auto &row = ProfileTable[size_t(CurrentAxis)];
        for (int j = 0; j < ProfilePoints; ++j) {
            QPointF &point = points[j];
            if (j < n) {
                const int value = row[size_t(j)].Value;
                // Only changed points are rewritten; the last point takes the previous point's
                // height instead of its own entry.
                if (point.y() != value || point.x() != j - 255)
                    point = QPointF(j - 255, j == ProfilePoints - 1 ? points[j - 1].y() : value);
            } else {
                // With n = 3 every point from j = 3 sits at (−252, third entry).
                point = QPointF(n - 255, row[size_t(n - 1)].Value);
            }
        }
    }
    // The series is replaced only when a point changed.
    if (points != Series4->points())
        Series4->replace(points);
}
