/*
 * Simulates a person at the program, with every delay and choice drawn from Dice, so a seed
 * reproduces a run. The driver calls look at nextLook; look first runs planned acts that are due,
 * then either picks a session on the main window, turns back to the main window after a wizard
 * closed, or acts on the visible wizard's page. Every act goes through real Qt mouse and key
 * events followed by settle. Before acting, Person tells Invariants what it intends (a launch, an
 * Exit, a Space meant for Next, an ask after a close), so the checks can tell intended closes from
 * spontaneous ones. Per-page state decides reaction delays, stick positions and when to give up.
 */
#include "Person.h"

#include "CalibrationMaster.h"
#include "Invariants.h"
#include "MainForm.h"
#include "MonkeyWorld.h"
#include "ProfileMaster.h"
#include "TProgressBar.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"
#include "ui_MainForm.h"
#include "ui_ProfileMaster.h"

#include <QApplication>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include <optional>

namespace {

// The wizards are left by Exit after 25 s (calibration) or 30 s (profile) without any change of
// page, sub-step or progress.
constexpr int CalibrationGiveUpMs = 25000;
constexpr int ProfileGiveUpMs = 30000;
// At most 12 Tab presses are tried to bring the focus to Next.
constexpr int TabsToNext = 12;

// The values index the button and name arrays in launch.
enum Launcher { Calibrate, Download, Upload };

// The page number as the title shows it: the step machine may have moved on without a new page
// (after the congratulations it rests on page 0, the page still showing).
int calibrationTitlePage()
{
    // Checked in order: "Connection…" gives the connection-failed page, "Calibration FAILED…"
    // gives 51, "STEP 12 …" gives 12, and any other title falls back to Tag.
    const QString title = MasterForm->ui->Label1->text();
    if (title.startsWith(QLatin1String("Connection")))
        return TMasterForm::ConnectionFailedPage;
    if (title.startsWith(QLatin1String("Calibration FAILED")))
        return 51;
    static const QRegularExpression step(QStringLiteral("STEP (\\d+)"));
    const QRegularExpressionMatch m = step.match(title);
    return m.hasMatch() ? m.captured(1).toInt() : MasterForm->Tag;
}

// Where a person clicks: a radio button on its circle (its middle may lie beside the caption).
QPoint clickPoint(QWidget *widget)
{
    if (auto *radio = qobject_cast<QRadioButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        // The click lands on the centre of the style's indicator rectangle.
        return radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio).center();
    }
    return widget->rect().center();
}

QString onPage()
{
    return QStringLiteral("(page %1, sub-step %2)").arg(MasterForm->Tag).arg(MasterForm->SubStep);
}

bool shown(const QWidget *w)
{
    return w->isVisible() && w->isEnabled();
}

} // namespace

Person::Person(MonkeyWorld &world, Invariants &invariants, quint64 seed, Log log)
    : m_world(world), m_invariants(invariants), m_dice(seed), m_log(std::move(log))
{
    // The first look comes 500 to 2000 ms after creation.
    m_nextLook = world.now() + m_dice.between(500, 2000);
}

qint64 Person::nextLook() const
{
    qint64 next = m_nextLook;
    // The earliest planned act can bring the next look forward.
    for (const Planned &p : m_planned)
        next = std::min(next, p.at);
    return next;
}

void Person::plan(int delayMs, std::function<void()> act)
{
    m_planned.append({m_world.now() + delayMs, std::move(act)});
}

void Person::runPlanned()
{
    for (qsizetype i = 0; i < m_planned.size();) {
        if (m_planned[i].at > m_world.now()) {
            ++i;
            continue;
        }
        // A due act is removed before it runs; due acts run in list order.
        const Planned p = m_planned.takeAt(i);
        p.act();
        m_world.settle();
        i = 0; // an act may plan more
    }
}

int Person::reaction()
{
    // 20% react within 0 to 250 ms, 62% within 300 to 1500 ms, 15% within 1.5 to 5 s and 3% within
    // 8 to 30 s.
    const int kind = m_dice.between(0, 99);
    if (kind < 20)
        return m_dice.between(0, 250); // early: they expected the page
    if (kind < 82)
        return m_dice.between(300, 1500);
    if (kind < 97)
        return m_dice.between(1500, 5000);
    return m_dice.between(8000, 30000); // away from the desk
}

void Person::look()
{
    runPlanned();
    if (m_world.now() < m_nextLook)
        return;
    // On 8% of looks the next look is 0.5 to 3 s away, otherwise 20 to 250 ms.
    m_nextLook = m_world.now() + (m_dice.chance(8) ? m_dice.between(500, 3000) : m_dice.between(20, 250));

    const bool calibration = MasterForm->isVisible();
    const bool profile = ProfMasterForm->isVisible();
    // With no wizard up, a running session means its wizard has just closed; a new session is
    // chosen only when not busy and with nothing planned.
    if (!calibration && !profile) {
        if (m_session != Session::None) {
            m_session = Session::None;
            turnToMainWindow();
        } else if (m_world.now() >= m_busyUntil && m_planned.isEmpty()) {
            chooseSession();
        }
        return;
    }
    // With both wizards visible, calibration stays chosen only if it is already the session.
    const bool onCalibrationNow = calibration && (m_session == Session::Calibration || !profile);
    const Session now = onCalibrationNow ? Session::Calibration : Session::Profile;
    if (now != m_session) {
        m_session = now;
        // Resetting the page to -1 makes newPage treat the next page as new.
        m_page = -1;
    }
    if (onCalibrationNow)
        onCalibration();
    else
        onProfile();
}

void Person::chooseSession()
{
    // With the joystick off, 70% of the time the person switches it on and waits 1.5 to 4 s
    // instead of launching.
    if (!m_world.joystick().powered() && m_dice.chance(70)) {
        powerOn();
        m_busyUntil = m_world.now() + m_dice.between(1500, 4000);
        return;
    }
    const int roll = m_dice.between(0, 99);
    // 60% calibrate, 20% download, 20% upload.
    launch(roll < 60 ? Calibrate : roll < 80 ? Download : Upload);
}

// -- the main window

void Person::activate(QWidget *window)
{
    // Settles only when the active window actually changes.
    if (QApplication::activeWindow() == window)
        return;
    QApplication::setActiveWindow(window);
    m_world.settle();
}

void Person::clickMain(QWidget *widget, const QString &name)
{
    ++m_actions;
    activate(MForm);
    m_log(QStringLiteral("clicks %1 on the main window%2")
              .arg(name, widget->isEnabled() ? QString() : QStringLiteral(" (disabled)")));
    // Disabled widgets are clicked too, and the log marks them.
    QTest::mouseClick(widget, Qt::LeftButton, {}, clickPoint(widget));
    m_world.settle();
}

void Person::launch(int which)
{
    Ui::TMForm &ui = *MForm->ui;
    QPushButton *const buttons[] = {ui.Button7, ui.Button21, ui.Button22};
    const char *const names[] = {"\"Dorezadarud Aviroz\"", "\"Download profile\"", "\"Upload profile\""};
    // The profile launchers wait for an identified joystick.
    if (!buttons[which]->isEnabled())
        which = Calibrate;
    QPushButton *button = buttons[which];
    // Invariants learns of the launch before the click, whose settle may already open the wizard.
    if (which == Calibrate)
        m_invariants.calibrationLaunched();
    else
        m_invariants.profileLaunched();
    m_session = which == Calibrate ? Session::Calibration : Session::Profile;
    m_page = -1;
    // Keyboard mode is drawn once per launch, 40% and only for calibration, and holds for the
    // whole session.
    m_keyboard = which == Calibrate && m_dice.chance(40);
    clickMain(button, QString::fromLatin1(names[which]));
}

// A wizard has closed: the person wants their joystick back on the main window, as the README
// says: choose a sensor on the "Setup" page and press "Refresh".
void Person::turnToMainWindow()
{
    Ui::TMForm &ui = *MForm->ui;
    // The busy time is 2900 to 5600 ms, covering the 600 ms the plans can take plus the 2000 ms
    // deadline and a further pause.
    m_busyUntil = m_world.now() + 600 + Invariants::RequestsBackWithinMs + m_dice.between(300, 3000);
    plan(m_dice.between(50, 600), [this, &ui] {
        // Selects the tab page that contains the Refresh button.
        for (int i = 0; i < ui.PageControl1->count(); ++i) {
            if (ui.PageControl1->widget(i)->isAncestorOf(ui.Button1))
                ui.PageControl1->setCurrentIndex(i);
        }
        // The ask is reported before the first click, so the deadline runs from here.
        m_invariants.mainWindowAsked();
        clickMain(ui.RadioButtonN, QStringLiteral("\"Normalized\""));
        QList<QRadioButton *> sensors;
        // Only enabled sensor choices are candidates; with none, no choice is clicked, and Refresh
        // is still planned.
        for (int k = 0; k < TMForm::SensorChoices; ++k) {
            if (MForm->SensorChoiceButton(k)->isEnabled())
                sensors << MForm->SensorChoiceButton(k);
        }
        if (!sensors.isEmpty()) {
            QRadioButton *choice = sensors[m_dice.between(0, int(sensors.size()) - 1)];
            // The sensor click comes 100 to 400 ms and Refresh 500 to 1300 ms after this act, so
            // Refresh comes after the choice.
            plan(m_dice.between(100, 400),
                 [this, choice] { clickMain(choice, QStringLiteral("sensor choice ") + choice->objectName()); });
        }
        plan(m_dice.between(500, 1300), [this, &ui] { clickMain(ui.Button1, QStringLiteral("\"Refresh\"")); });
    });
}

// -- the joystick

void Person::powerOff()
{
    // Already off: no action is counted and nothing is logged.
    if (!m_world.joystick().powered())
        return;
    ++m_actions;
    m_log(QStringLiteral("switches the joystick off"));
    m_world.joystick().powerOff();
}

void Person::powerOn()
{
    if (m_world.joystick().powered())
        return;
    ++m_actions;
    m_log(QStringLiteral("switches the joystick on"));
    m_world.joystick().powerOn(m_world.now());
}

void Person::powerCycle()
{
    powerOff();
    // The joystick comes back on 300 to 4000 ms later.
    plan(m_dice.between(300, 4000), [this] { powerOn(); });
}

void Person::holdStick(int axis, int position, const QString &why)
{
    // No log when the axis already sits at the position.
    if (m_world.joystick().device().stick()[size_t(axis)] == position)
        return;
    // Axis 0, 1 and 2 print as X, Y and Z.
    m_log(QStringLiteral("holds axis %1 at %2 (%3)").arg(QChar('X' + axis)).arg(position).arg(why));
    m_world.joystick().setStickAxis(axis, position);
}

// -- the wizards' pages

int Person::pageAxis() const
{
    const int s = MasterForm->SensorIndex;
    // An index outside 0 to 5, or an axis outside 0 to 2, falls back to axis 1.
    const int axis = s >= 0 && s < 6 ? MForm->Sensors[size_t(s)].Axis : -1;
    return axis >= 0 && axis <= 2 ? axis : 1;
}

// The second sensor of a pair reads mirrored: its upper limit lies at the other end.
bool Person::mirrored() const
{
    return MForm->JoystickInfo.SensorsPerAxis == 2 && MasterForm->SensorIndex % 2 == 1;
}

// True when the page changed since the last look; any change restarts the give-up time.
bool Person::newPage(int page, int subStep, int progress)
{
    // A page change resets everything; a sub-step change resets the stick and draws a new
    // reaction; a progress change only restarts the give-up clock.
    const bool changed = page != m_page;
    if (changed || subStep != m_subStep || progress != m_progress)
        m_changedAt = m_world.now();
    if (changed || subStep != m_subStep) {
        m_stickSet = false;
        m_reactAt = m_world.now() + reaction();
    }
    if (changed) {
        m_pressesOnPage = 0;
        m_powerDone = false;
    }
    m_page = page;
    m_subStep = subStep;
    m_progress = progress;
    return changed;
}

void Person::onCalibration()
{
    const int page = calibrationTitlePage();
    newPage(page, MasterForm->SubStep, MasterForm->ui->ProgressBar->value());
    if (m_world.now() - m_changedAt > CalibrationGiveUpMs) {
        m_log(QStringLiteral("gives up waiting"));
        pressExit(true);
        return;
    }
    noise(true);
    // noise may have closed the wizard, or the reaction time has not come yet.
    if (!MasterForm->isVisible() || m_world.now() < m_reactAt)
        return;
    calibrationPage(page, MasterForm->SubStep);
    // The page action may have closed the wizard, so the stick is set only if it is still visible.
    if (MasterForm->isVisible())
        stickForPage(page, MasterForm->SubStep);
}

void Person::calibrationPage(int page, int subStep)
{
    Ui::TMasterForm &ui = *MasterForm->ui;
    const bool next = shown(ui.NextButton);
    // A page that waits for Next gets it, and again when it seems to stand still.
    const bool pressAgain = m_pressesOnPage == 0 || m_world.now() - m_lastPressAt > m_dice.between(2500, 9000);
    switch (page) {
    case 0:
        // m_powerDone limits the power action to once per page visit.
        if (!m_powerDone) {
            m_powerDone = true;
            powerOff();
        }
        break;
    case 2:
        if (!m_powerDone) {
            m_powerDone = true;
            // 12% leave by Exit; of the rest, 6% switch on only after 20 to 30 s, and the others
            // switch on at once.
            if (m_dice.chance(12))
                pressExit(true);
            else if (m_dice.chance(6))
                plan(m_dice.between(20000, 30000), [this] { powerOn(); });
            else
                powerOn();
        }
        break;
    case 10:
        // On the first visit to page 10, 20% press Back instead of Next.
        if (next && m_pressesOnPage == 0 && shown(ui.BackButton) && m_dice.chance(20))
            pressBack();
        else if (next && pressAgain)
            pressNextAsPeopleDo();
        break;
    case 12:
        if (shown(ui.BackButton) && m_pressesOnPage == 0 && subStep == 0 && m_dice.chance(3))
            pressBack();
        break;
    case 25:
    case 26:
    case 50:
    case 51:
        if (next && pressAgain) {
            // On pages 50 and 51 a quarter of the presses are Exit instead of Next.
            if (page >= 50 && m_dice.chance(25))
                pressExit(true);
            else
                pressNextAsPeopleDo();
        }
        break;
    case 39:
        // Exit is planned once, on the first look at page 39, for 0.5 to 4 s later.
        if (m_pressesOnPage++ == 0)
            plan(m_dice.between(500, 4000), [this] { pressExit(true); });
        break;
    default:
        break;
    }
}

// Where a page wants the stick: at the end that raises the reading (+1), at the other (-1), or at
// rest (0); nothing for pages that do not measure.
std::optional<int> Person::wantedSide(int page, int subStep) const
{
    switch (page) {
    case 11:
    case 20:
        return 1;
    case 12:
    case 22:
        return -1;
    case 23:
    case 24:
    case 25:
        return 0;
    case 28:
        // Sub-steps 0 and 1 want +1 and later ones -1; a mirrored sensor swaps them, so sub-step 2
        // on a mirrored sensor wants +1.
        return (subStep <= 1) != mirrored() ? 1 : -1;
    default:
        return std::nullopt;
    }
}

void Person::stickForPage(int page, int subStep)
{
    const int axis = pageAxis();
    // The sign flips when the stick is not yet set for this sub-step and on 8% of looks, swinging
    // between -255 and +255.
    if (page == 30) { // against the limits, to and fro, until every section is done
        if (!m_stickSet || m_dice.chance(8)) {
            m_stickSet = true;
            m_sweepSign = -m_sweepSign;
            holdStick(axis, m_sweepSign * 255, QStringLiteral("sweeping"));
        }
        return;
    }
    const std::optional<int> side = wantedSide(page, subStep);
    if (!side)
        return;
    // Rest is 0; either end is the side times end().
    const auto position = [this](int s) { return s == 0 ? 0 : s * end(); };
    if (!m_stickSet) {
        m_stickSet = true;
        m_movedEarly = false;
        holdStick(axis, position(*side), QStringLiteral("as the page asks"));
        return;
    }
    // A measuring page that does not move on: try the other end, as people do.
    if (*side != 0 && m_world.now() - std::max(m_changedAt, m_flippedAt) > 7000) {
        // Measured from the later of the last change and the last flip, so a standing page swaps
        // ends every 7 s by negating the current position.
        m_flippedAt = m_world.now();
        const int other = -m_world.joystick().device().stick()[size_t(axis)];
        holdStick(axis, other, QStringLiteral("the page stands: the other end"));
        return;
    }
    // Nearly done, someone who knows the next page moves there already.
    const std::optional<int> following = page == 12 || page == 22 ? wantedSide(page == 12 ? 20 : 23, 0)
                                         : page == 11 || page == 20 ? wantedSide(page + 1, 0)
                                                                    : std::nullopt;
    // Page 12 leads to page 20's +1, page 22 to page 23's rest and page 11 to page 12's -1; page
    // 20 gets nothing, as page 21 has no side. The early move happens at most once per sub-step,
    // with progress at 14 or more, at 2% per look.
    if (following && !m_movedEarly && MasterForm->ui->ProgressBar->value() >= 14 && m_dice.chance(2)) {
        m_movedEarly = true;
        holdStick(axis, position(*following), QStringLiteral("early, for the next page"));
    }
}

void Person::onProfile()
{
    TProfMasterForm &wizard = *ProfMasterForm;
    const int page = wizard.Tag;
    newPage(page, wizard.SubStep, wizard.ui->ProgressBar->value());
    if (m_world.now() - m_changedAt > ProfileGiveUpMs) {
        m_log(QStringLiteral("gives up waiting"));
        pressExit(false);
        return;
    }
    noise(false);
    // m_powerDone allows one action per profile page visit.
    if (!wizard.isVisible() || m_world.now() < m_reactAt || m_powerDone)
        return;
    switch (page) {
    // Pages 0 and 10 switch off, 2 and 12 switch on or exit, and 5 and 50 exit.
    case 0:
    case 10:
        m_powerDone = true;
        powerOff();
        break;
    case 2:
    case 12:
        m_powerDone = true;
        if (m_dice.chance(12))
            pressExit(false);
        else
            powerOn();
        break;
    case 5:
    case 50:
        m_powerDone = true;
        pressExit(false);
        break;
    default:
        break;
    }
}

// What happens at any moment: a change of mind, a launcher pressed again, the power cycled, a
// button pressed for no reason the page gives.
void Person::noise(bool calibration)
{
    // The chances are per ten thousand looks and tried in order, so each later branch is drawn
    // only when the earlier ones failed.
    if (m_dice.chancePerTenThousand(12)) {
        m_log(QStringLiteral("changes their mind"));
        pressExit(calibration);
    } else if (m_dice.chancePerTenThousand(8)) {
        // Presses the launcher of the current kind of session again; the next branch presses one
        // of the other kind.
        launch(calibration ? Calibrate : m_dice.chance(50) ? Download : Upload);
    } else if (m_dice.chancePerTenThousand(4)) {
        launch(calibration ? (m_dice.chance(50) ? Download : Upload) : Calibrate);
    } else if (m_dice.chancePerTenThousand(8)) {
        m_log(QStringLiteral("power-cycles the joystick"));
        powerCycle();
    } else if (calibration && m_dice.chancePerTenThousand(30)) {
        if (shown(MasterForm->ui->NextButton))
            pressNextAsPeopleDo();
        else if (shown(MasterForm->ui->BackButton))
            pressBack();
    }
}

// -- presses

void Person::pressNextAsPeopleDo()
{
    // 35% of presses are doubled.
    const bool twice = m_dice.chance(35);
    const bool byKeyboard = m_keyboard;
    ++m_pressesOnPage;
    m_lastPressAt = m_world.now();
    pressNext(byKeyboard, false);
    // The action count after the first press lets the planned second press see whether anything
    // else was done in between.
    const int pressed = m_actions;
    // A double press is two presses in a row: anything done between makes it none.
    if (twice)
        plan(m_dice.between(80, 300), [this, byKeyboard, pressed] {
            if (MasterForm->isVisible() && m_actions == pressed)
                pressNext(byKeyboard, true);
        });
}

// By keyboard: Tab until Next has the focus, then Space; a person who cannot bring the focus
// there takes the mouse. The second press of a double press goes to wherever the focus is by
// then, without looking: it is meant for Next all the same.
void Person::pressNext(bool byKeyboard, bool followUp)
{
    ++m_actions;
    activate(MasterForm);
    QPushButton *next = MasterForm->ui->NextButton;
    const auto focus = [] { return QApplication::focusWidget() ? QApplication::focusWidget() : MasterForm; };
    // Only a first keyboard press tabs; the loop stops once Next has the focus, is not usable, or
    // after 12 tries.
    for (int tab = 0; byKeyboard && !followUp && tab < TabsToNext && shown(next) && focus() != next; ++tab) {
        QTest::keyClick(focus(), Qt::Key_Tab);
        m_world.settle();
    }
    // The mouse is used without keyboard mode, or when a first press could not bring the focus to
    // Next; a keyboard follow-up always goes to Space.
    if (!byKeyboard || (!followUp && focus() != next)) {
        if (!shown(next))
            return;
        m_log(QStringLiteral("clicks \"%1\" %2").arg(next->text(), onPage()));
        QTest::mouseClick(next, Qt::LeftButton);
        m_world.settle();
        return;
    }
    QWidget *target = focus();
    m_log(QStringLiteral("presses Space for \"%1\" on %2 %3").arg(next->text(), target->objectName(), onPage()));
    // The flag is up only during the key click, so any Exit this click triggers is caught by
    // Invariants.
    m_invariants.spaceAimedAtNext(true);
    QTest::keyClick(target, Qt::Key_Space);
    m_invariants.spaceAimedAtNext(false);
    m_world.settle();
}

void Person::pressBack()
{
    ++m_actions;
    activate(MasterForm);
    QPushButton *back = MasterForm->ui->BackButton;
    ++m_pressesOnPage;
    m_lastPressAt = m_world.now();
    m_log(QStringLiteral("clicks \"%1\" %2").arg(back->text(), onPage()));
    QTest::mouseClick(back, Qt::LeftButton);
    m_world.settle();
}

void Person::pressExit(bool calibration)
{
    QWidget *window = calibration ? static_cast<QWidget *>(MasterForm) : ProfMasterForm;
    QPushButton *exit = calibration ? MasterForm->ui->ExitButton : ProfMasterForm->ui->ExitButton;
    // A hidden wizard gets no click and no counted action.
    if (!window->isVisible())
        return;
    ++m_actions;
    activate(window);
    m_log(QStringLiteral("clicks Exit (%1 page %2)")
              .arg(calibration ? QStringLiteral("calibration") : QStringLiteral("profile"))
              .arg(calibration ? MasterForm->Tag : ProfMasterForm->Tag));
    // The aim is reported before the click, so the close it causes counts as intended.
    m_invariants.exitAimed(calibration);
    QTest::mouseClick(exit, Qt::LeftButton);
    m_world.settle();
}
