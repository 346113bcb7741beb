#pragma once

#include "Dice.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Invariants;
class MonkeyWorld;
class QWidget;

// A technician at the program and the joystick: they mostly do what the page asks, but react
// early or late, press once, twice or again later, by mouse or by Space, skip an axis, move the
// stick too soon, switch the joystick off and on when nobody asked, give up and press Exit, and
// press a launcher again. After a wizard closes they turn to the main window's "Setup" page and
// ask for a sensor's parameters, as one does to see the joystick again.
class Person
{
public:
    using Log = std::function<void(const QString &)>;

    Person(MonkeyWorld &world, Invariants &invariants, quint64 seed, Log log);

    // When they next look at the screen or do something planned.
    qint64 nextLook() const;
    void look();

private:
    struct Planned
    {
        qint64 at = 0;
        std::function<void()> act;
    };
    enum class Session { None, Calibration, Profile };

    void plan(int delayMs, std::function<void()> act);
    void runPlanned();
    void chooseSession();
    void onCalibration();
    void onProfile();
    bool newPage(int page, int subStep, int progress);
    void calibrationPage(int page, int subStep);
    std::optional<int> wantedSide(int page, int subStep) const;
    void stickForPage(int page, int subStep);
    void pressNextAsPeopleDo();
    void pressNext(bool byKeyboard, bool followUp);
    void pressBack();
    void pressExit(bool calibration);
    void launch(int which);
    void noise(bool calibration);
    void powerOff();
    void powerOn();
    void powerCycle();
    void holdStick(int axis, int position, const QString &why);
    void turnToMainWindow();
    void clickMain(QWidget *widget, const QString &name);
    void activate(QWidget *window);
    int reaction();
    int end() { return m_dice.between(200, 255); }
    int pageAxis() const;
    bool mirrored() const;

    MonkeyWorld &m_world;
    Invariants &m_invariants;
    Dice m_dice;
    Log m_log;

    qint64 m_nextLook = 0;
    QList<Planned> m_planned;
    Session m_session = Session::None;
    qint64 m_busyUntil = 0; // no new session or noise before this

    // The page as last seen and what was done on it.
    int m_page = -1;
    int m_subStep = -1;
    int m_progress = -1;
    qint64 m_changedAt = 0;
    qint64 m_reactAt = 0;
    int m_pressesOnPage = 0;
    qint64 m_lastPressAt = 0;
    bool m_stickSet = false;
    bool m_movedEarly = false;
    bool m_powerDone = false;
    bool m_keyboard = false; // presses Next with Space while it has the focus
    int m_sweepSign = 1;
    qint64 m_flippedAt = 0;
    int m_actions = 0; // every press, click and switch, so that a double press knows it was one
};
