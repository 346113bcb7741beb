#pragma once

#include "MainWindowFixture.h"

#include <QList>

class TMasterForm;
namespace Ui {
class TMasterForm;
}

// The four windows with a joystick whose sensors page 4 has read, and the calibration wizard on
// a page of one sensor. The tests tick the step machine themselves and answer its requests as the
// joystick would.
class CalibrationStepsFixture : public MainWindowFixture
{
public:
    CalibrationStepsFixture();

    TMasterForm &wizard();
    Ui::TMasterForm &wui();

    // Sensors 0 .. count - 1 present and read, perAxis of them on each axis from X on; their first
    // reads (records 6..) hold the values the joystick had.
    void prepareSensors(int count, int perAxis);
    // The page built for sensor s (selected), as the step machine would enter it.
    void openPage(int page, int sensor);
    void tick();

    // The request in the mailbox, queued and not yet answered: command, arg, value1, value2.
    bool requested(int command) const;
    QList<int> request() const;
    // Answers the request in flight as the joystick would: writes echo their value, reads give
    // the slot's value (slot 7: rawReading), saves and selections succeed, limits are taken.
    void answer(int rawReading = 0);
    // Ticks, answering each tick's request, until the page changes or ticks run out.
    int runPage(int maxTicks, int rawReading = 0);

    // Every row of a history column of sensor s.
    void fillColumn(int sensor, int column, int value);

    QList<int> commandsSent; // the command of every request answered
};
