#include "MainForm.h"

#include "KeyState.h"
#include "RepaintPacer.h"
#include "TShape.h"
#include "TTimer.h"
#include "TVrBlinkLed.h"
#include "TransmissionStend.h"
#include "ui_MainForm.h"

#include <QChart>
#include <QChartView>
#include <QXYSeries>
#include <cmath>
#include <limits>

namespace {

constexpr int TravelLimit = 256; // the keyboard moves an axis no further
constexpr int KeyStep = 2;

// The keys of one axis; the first is handled before the second.
struct KeyPair
{
    int axis;
    int first;
    int firstDirection;
    int second;
    int secondDirection;
};

// The Right arrow lowers X and the Left arrow raises it.
constexpr KeyPair KeyPairs[] = {
    {1, KeyState::VK_UP, +1, KeyState::VK_DOWN, -1},
    {0, KeyState::VK_RIGHT, -1, KeyState::VK_LEFT, +1},
    {2, 'R', +1, 'L', -1},
};

bool isHeld(int virtualKey)
{
    return KeyState::GetKeyState(virtualKey) < -50;
}

// Texts made once: the mode is shown on every tick.
struct ModeLook
{
    QString caption;
    int colorIndex;
    bool buttonEnabled;
    QString buttonCaption;
};

const ModeLook ModeLooks[] = {
    {QStringLiteral("N/A"), 1, false, QStringLiteral("Swich Mode")},
    {QStringLiteral("Operation"), 2, true, QStringLiteral("Program Mode")},
    {QStringLiteral("Programing"), 3, true, QStringLiteral("Operation Mode")},
    {QStringLiteral("Exchange"), 4, true, QStringLiteral("Operation Mode")},
};

const QColor Lime(0x00, 0xFF, 0x00);
const QColor Yellow(0xFF, 0xFF, 0x00);

// Qt redoes a widget's geometry bookkeeping even for a move to where it stands, and the live
// view places its dots on every tick.
void moveTo(QWidget *widget, int x, int y)
{
    if (widget->x() != x || widget->y() != y)
        widget->move(x, y);
}

// Cuts toward zero, stopping at the ends of the int range.
int truncToInt(long double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp<long double>(v, std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max()));
}

// A widget's position, kept where its geometry stays within int.
int toPixel(long double v)
{
    constexpr int farOff = 1 << 20;
    return std::clamp(truncToInt(v), -farOff, farOff);
}

} // namespace

void TMForm::BindLiveView()
{
    connect(Timer1, &TTimer::OnTimer, this, &TMForm::Timer1Timer, Qt::UniqueConnection);
    KeyState::install();
    CursorClip::install();
    // The window shows what changed at most once per tick, however often frames arrive.
    new RepaintPacer(this, Timer1->Interval());
    ui->RejimLed->setPaletteColors(1, Qt::black, QColor(0x80, 0x80, 0x80));
    ui->RejimLed->setPaletteColors(2, Qt::black, Lime);
    ui->RejimLed->setPaletteColors(3, Qt::black, Yellow);
    ui->RejimLed->setPaletteColors(4, Qt::black, QColor(0x00, 0xFF, 0xFF));
}

void TMForm::Timer1Timer()
{
    SimulateKeyboard();
    ShowStickPosition();
    if (CurrentSensor < 0)
        ShowLivePoint();
    CentreSensorNumber();
    UpdateGauges();
    CopyMessages();
    ShowPresence();
    ShowMode();
    UpdateParameters(); // last: a write request ends the tick
}

// -- keyboard simulation of the axes the joystick does not report

int TMForm::SimulateKey(int value, bool held, int direction)
{
    if (held) {
        if (direction > 0 && value < TravelLimit)
            return std::min(value + KeyStep, TravelLimit);
        if (direction < 0 && value > -TravelLimit)
            return std::max(value - KeyStep, -TravelLimit);
        return value;
    }
    // Released, the key's side springs back towards 0, never past it.
    if (direction > 0 && value > 0)
        return std::max(value - KeyStep, 0);
    if (direction < 0 && value < 0)
        return std::min(value + KeyStep, 0);
    return value;
}

void TMForm::SimulateKeyboard()
{
    for (const KeyPair &pair : KeyPairs) {
        if (AxisLive[pair.axis] != 0)
            continue;
        int &value = AxisValue[pair.axis];
        value = SimulateKey(value, isHeld(pair.first), pair.firstDirection);
        value = SimulateKey(value, isHeld(pair.second), pair.secondDirection);
    }
}

// -- the joystick picture

// The picture is 900 units high: the travel square of 800 units sits in a 50-unit margin.
// abs(sin) and abs(cos) pull the corners of the square travel onto the circle.
void TMForm::ShowStickPosition()
{
    const int X = AxisValue[0];
    const int Y = AxisValue[1];
    const bool normalized = CurrentSensor < 0;
    const float s = ui->Image1->height() / 900.0f;
    const long double R = normalized ? 280 : 512;
    const long double k = 800.0L * s / (2 * R);
    const float theta = (X == 0 && Y == 0) ? 0.0f : std::atan2(float(Y), float(X));
    const long double absSin = std::fabs(std::sin(theta));
    const long double absCos = std::fabs(std::cos(theta));
    TShape *dot = ui->JDot;
    const long double T0 = ui->Image1->y() - dot->height() / 2 + 50.0L * s;
    const long double L0 = ui->Image1->x() - dot->width() / 2 + 50.0L * s;
    const int centreTop = toPixel(R * k + T0);
    const int centreLeft = toPixel(R * k + L0);

    if (normalized) {
        dot->setBrushColor(Lime);
        ui->SensorNumber->setText(QStringLiteral("+"));
        moveTo(dot, toPixel((R + absCos * X) * k + L0), toPixel((R - absSin * Y) * k + T0));
        return;
    }
    dot->setBrushColor(Yellow);
    ui->SensorNumber->setText(QString::number(CurrentSensor));
    const int axis = CurrentSensor < SensorCount ? Sensors[CurrentSensor].Axis : -1;
    switch (axis) {
    case 0: // X, mirrored
        moveTo(dot, toPixel((R - absCos * X) * k + L0), centreTop);
        break;
    case 1:
        moveTo(dot, centreLeft, toPixel((R - absSin * Y) * k + T0));
        break;
    case 2:
        moveTo(dot, centreLeft, centreTop);
        break;
    default:
        break;
    }
}

void TMForm::CentreSensorNumber()
{
    const TShape *dot = ui->JDot;
    QLabel *label = ui->SensorNumber;
    moveTo(label, dot->x() + (dot->width() - label->width()) / 2,
           dot->y() + (dot->height() - label->height()) / 2);
}

// -- the chart's live point and trace

void TMForm::ShowLivePoint()
{
    double input = 0;
    double output = 0;
    if (CurrentAxis >= 0 && CurrentAxis < AxisCount) {
        const int a = CurrentAxis;
        input = AxisInput[a];
        output = AxisLive[a] == 0 ? double(EvaluateCurve(float(AxisValue[a]))) : AxisValue[a];
        const TChartAxis bottom = BottomAxisPos();
        moveTo(ui->JDot1, toPixel(bottom.IAxisSize * (input + 280) / 560.0L + bottom.IStartPos - DotSize / 2),
               CalcYPosValue(output) - DotSize / 2);
    }
    if (ui->TraceAxisCB->isChecked())
        UpdateTrace(input, output);
}

// Every point not measured repeats the nearest measured one on its left (the leading run
// the first measured one), so the series draws only measured positions.
void TMForm::UpdateTrace(double input, double output)
{
    if (Series5->count() < TracePoints)
        ClearTrace();
    QList<QPointF> points = Series5->points();
    const auto measured = [&points](int i) { return points[i].x() == i - 255; };

    const long double slot = std::trunc(static_cast<long double>(input) + 255);
    if (slot >= 0 && slot < TracePoints)
        points[int(slot)] = QPointF(input, output);

    int j = 0;
    while (j < TracePoints && !measured(j))
        ++j;
    if (j == TracePoints)
        return;
    for (int p = 0; p < TracePoints; ++p) {
        if (p < j)
            points[p] = points[j];
        else if (measured(p))
            j = p;
        else
            points[p] = points[j];
    }
    if (points != Series5->points())
        Series5->replace(points);
}

// -- gauges, frame list, mode

void TMForm::UpdateGauges()
{
    const int z = AxisValue[2];
    if (z == Gauges[0].LastValue)
        return;
    for (int g = 0; g < 3; ++g)
        SetGaugeValue(g, z);
}

// Runs on every 20 ms tick: the CAN window copies only the rows changed since the last copy.
void TMForm::CopyMessages()
{
    if (TransMain)
        TransMain->CopyFrameList(ui->lstMessages);
}

void TMForm::ShowMode()
{
    if (JoystickMode < -1 || JoystickMode > 2)
        return;
    const ModeLook &look = ModeLooks[JoystickMode + 1];
    ui->RejimLed->setCaption(look.caption);
    ui->RejimLed->setColorIndex(look.colorIndex);
    ui->ModeButton->setEnabled(look.buttonEnabled);
    ui->ModeButton->setText(look.buttonCaption);
}
