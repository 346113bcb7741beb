// The 11-point curve as numbers: its value at one input, and the profile table built from it.

#include "MainForm.h"

#include <QXYSeries>
#include <cmath>

namespace {

constexpr int Lowest = -255, Highest = 255;

using Curve = std::array<QPointF, TMForm::CurvePoints>;

// The curve's points; points the series lacks count as (0, 0), as the re-layout pads them.
Curve curveOf(const QXYSeries *series)
{
    Curve curve{};
    const int count = series ? int(std::min<qsizetype>(series->count(), TMForm::CurvePoints)) : 0;
    for (int i = 0; i < count; ++i)
        curve[i] = series->at(i);
    return curve;
}

// Cut toward zero, then held within the joystick's output range (NaN takes the lower limit).
int limited(double value)
{
    if (!(value > Lowest))
        return Lowest;
    if (value > Highest)
        return Highest;
    return int(std::trunc(value));
}

// Half-open segments [x(i), x(i + 1)) as the joystick's table has them; inputs left of the
// first point give the lowest output whatever y(0) is, inputs at or beyond the last point its Y.
int tableEntry(const Curve &c, int a)
{
    if (a < c[0].x())
        return Lowest;
    for (int i = 0; i < TMForm::CurvePoints - 1; ++i) {
        if (a < c[i + 1].x()) {
            // a >= x(i) here (else an earlier step had taken it), so x(i + 1) > x(i)
            const double x0 = c[i].x(), y0 = c[i].y();
            return limited(y0 + (c[i + 1].y() - y0) * (a - x0) / (c[i + 1].x() - x0));
        }
    }
    return limited(c[TMForm::CurvePoints - 1].y());
}

} // namespace

float TMForm::EvaluateCurve(float a) const
{
    const Curve c = curveOf(Series1);
    for (int i = 0; i < CurvePoints - 1; ++i) {
        const double x0 = c[i].x(), x1 = c[i + 1].x();
        if (x0 <= a && a <= x1) {
            const float dx = float(x1 - x0);
            const float dy = float(c[i + 1].y() - c[i].y());
            if (dy == 0 || dx == 0)
                return float(c[i + 1].y());
            return float(c[i].y() + (a - x0) / dx * dy);
        }
    }
    // Outside the curve: what the joystick answers there once the table is uploaded.
    if (a < c[0].x())
        return float(Lowest);
    return float(c[CurvePoints - 1].y());
}

void TMForm::BuildProfileTable()
{
    if (CurrentAxis < 0 || CurrentAxis >= AxisCount)
        return;
    auto &row = ProfileTable[size_t(CurrentAxis)];
    for (strProfilePoint &entry : row)
        entry.Computed = 0;
    const Curve c = curveOf(Series1);
    for (int j = 0; j < ProfileEntries; ++j) {
        strProfilePoint &entry = row[size_t(j)];
        entry.Computed = tableEntry(c, j - 255);
        entry.Value = entry.Computed;
    }
}
