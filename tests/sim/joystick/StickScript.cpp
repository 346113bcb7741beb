/*
 * Computes where a scripted stick stands at any elapsed time from a list of move-and-hold steps.
 * The constructor clamps durations to zero or more and positions to -255..255, so positionAt can
 * interpolate without further checks. tour and sweep build looping scripts from such steps.
 * positionAt subtracts each step's move and hold time in turn until the remaining time falls
 * inside one of them.
 */
#include "StickScript.h"

StickScript::StickScript(QList<StickStep> steps, bool loop) : steps(std::move(steps)), loop(loop)
{
    for (StickStep &step : this->steps) {
        step.moveMs = qMax(0, step.moveMs);
        step.holdMs = qMax(0, step.holdMs);
        for (int &p : step.position)
            p = qBound(-255, p, 255);
    }
}

StickScript StickScript::tour(int moveMs, int endMs, int centreMs)
{
    const StickPosition high{255, 255, 255}, centre{}, low{-255, -255, -255};
    return StickScript({{high, moveMs, endMs}, {centre, moveMs, centreMs},
                        {low, moveMs, endMs}, {centre, moveMs, centreMs}}, true);
}

StickScript StickScript::sweep(int axis, int periodMs)
{
    StickPosition low{}, high{};
    // An axis outside 0..2 leaves both ends at the centre, so the script keeps the stick still.
    if (axis >= 0 && axis < 3) {
        low[axis] = -255;
        high[axis] = 255;
    }
    // An odd period loses a millisecond: 1001 ms gives two legs of 500.
    return StickScript({{low, periodMs / 2, 0}, {high, periodMs / 2, 0}}, true);
}

int StickScript::durationMs() const
{
    int total = 0;
    for (const StickStep &step : steps)
        total += step.moveMs + step.holdMs;
    return total;
}

StickPosition StickScript::positionAt(qint64 msSinceStart, const StickPosition &start) const
{
    if (steps.isEmpty())
        return start;
    const int total = durationMs();
    StickPosition from = start;
    qint64 t = qMax<qint64>(0, msSinceStart);
    // A total of zero means no step takes any time, so the last position applies at once.
    if (total == 0 || t >= total) {
        if (!loop || total == 0)
            return steps.last().position;
        // Every later round starts where the previous one ended.
        t %= total;
        from = steps.last().position;
    }
    for (const StickStep &step : steps) {
        if (t < step.moveMs) {
            StickPosition p;
            for (int k = 0; k < 3; ++k)
                p[k] = from[k] + int((step.position[k] - from[k]) * t / step.moveMs);
            return p;
        }
        t -= step.moveMs;
        if (t < step.holdMs)
            return step.position;
        t -= step.holdMs;
        from = step.position;
    }
    return steps.last().position;
}
