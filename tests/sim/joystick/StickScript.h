#pragma once

#include <QList>

#include <array>

using StickPosition = std::array<int, 3>; // X, Y, Z, each -255..255

// One leg of a scripted movement: move to the position in moveMs, then hold it for holdMs.
struct StickStep
{
    StickPosition position{};
    int moveMs = 0;
    int holdMs = 0;
};

// A stick moved by a script, so that measurements see steady deflections and sweeps.
class StickScript
{
public:
    StickScript() = default;
    explicit StickScript(QList<StickStep> steps, bool loop = false);

    // Every axis from the centre to one end, back, to the other end and back, resting at each
    // stop long enough for a wizard's steady readings. Loops.
    static StickScript tour(int moveMs = TourMoveMs, int endMs = TourEndMs, int centreMs = TourCentreMs);
    // 20 steady samples at 5 Hz take 4 s; the rest is margin for a page that starts late.
    static constexpr int TourEndMs = 6000;
    // The centre page also undoes what its trim did while the stick was away.
    static constexpr int TourCentreMs = 8000;
    static constexpr int TourMoveMs = 1000;
    // One axis slowly from end to end and back, over and over.
    static StickScript sweep(int axis, int periodMs);

    bool isEmpty() const { return steps.isEmpty(); }
    bool loops() const { return loop; }
    int durationMs() const;
    // Where the stick is msSinceStart after the script started from the position start.
    StickPosition positionAt(qint64 msSinceStart, const StickPosition &start) const;

private:
    QList<StickStep> steps;
    bool loop = false;
};
