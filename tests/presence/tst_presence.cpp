/*
 * Checks how the main window judges the joystick's presence, asks for its identification and draws
 * its downloaded profile. Each test calls the window's timer handlers directly on fresh windows
 * from init. A test sets the form's fields or feeds frames through fixture->receive, and moves the
 * clock. It then calls Timer1Timer, which turns the last frame's age into node state and LED and
 * dot colours. Or it calls ParamRefreshTimerTimer, which queues firmware and configuration
 * requests in the CAN window's mailbox and refreshes the page and the profile series. A request
 * that is out blocks the next, so tests free the mailbox with dropRequest or answer with reply
 * between polls.
 */
#include "CalibrationMaster.h"
#include "Clock.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "MainWindowFixture.h"
#include "ProfileMaster.h"
#include "TShape.h"
#include "TTimer.h"
#include "TVrBlinkLed.h"
#include "TransmissionStend.h"
#include "ui_MainForm.h"

#include <QTest>
#include <QXYSeries>
#include <memory>

using namespace JoystickProtocol;

namespace {

const QColor Red(0xFF, 0, 0);
const QColor Yellow(0xFF, 0xFF, 0);
const QColor Lime(0, 0xFF, 0);
const QColor Silver(0xC0, 0xC0, 0xC0);
const QColor Navy(0, 0, 0x80);

// Milliseconds in an hour: presence stamps count from the start of the hour and wrap at this
// value.
constexpr quint32 Hour = 3600000;

// Position within the hour, ignoring the hour itself: 10:59:59.990 gives 59*60000 + 59*1000 + 990
// = 3599990.
quint32 msInHour(const QTime &t)
{
    return quint32(t.minute() * 60000 + t.second() * 1000 + t.msec());
}

} // namespace

class TestPresence : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void joystickAge_data();
    void joystickAge();
    void adapterLed_data();
    void adapterLed();
    void presenceByAge_data();
    void presenceByAge();
    void framesThenSilence();
    void lossClearsAndGreysOut();
    void lossRepeatsOnEveryTick();
    void backAfterLateSpellAsksOnlyFirmware();
    void backAfterLossAsksBoth();
    void hourTurnKeepsJoystickPresent();
    void identificationPoll();
    void configurationAskedUntilAnswered();
    void configuration_data();
    void configuration();
    void indicatorMasks();
    void noConfigurationShowsNA();
    void downloadedProfile_data();
    void downloadedProfile();
    void downloadedProfileLeavesEqualPoints();

private:
    TMForm &form() { return fixture->form(); }
    Ui::TMForm &ui() { return *fixture->form().ui; }
    TTransMain &can() { return fixture->can(); }
    // The joystick's last frame that many milliseconds ago, the adapter connected.
    void lastFrameAgo(int ms);
    void identify(const QString &firmware, quint16 axes, int perAxis = 1);

    std::unique_ptr<MainWindowFixture> fixture;
};

// A fixture that failed to copy the database or to create the windows fails the test here.
void TestPresence::init()
{
    fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture->ready());
}

void TestPresence::cleanup()
{
    fixture.reset();
}

// Node 0 at state 2 is the connected adapter; without it the tick leaves the joystick alone (see
// adapterLed). Hour is added before subtracting so that an age larger than the position in the
// hour wraps instead of underflowing: at 11:00:00.005 an age of 20 ms gives (5 + 3600000 - 20) %
// 3600000 = 3599985.
void TestPresence::lastFrameAgo(int ms)
{
    form().Nodes[0].State = 2;
    form().Nodes[1].LastSeen = (msInHour(Clock::timeOfDay()) + Hour - quint32(ms)) % Hour;
}

// Sets the identification as if its replies had arrived, without the mailbox; the button and input
// masks keep their values.
void TestPresence::identify(const QString &firmware, quint16 axes, int perAxis)
{
    form().JoystickInfo.FirmwareVersion = firmware;
    form().JoystickInfo.AxesMask = axes;
    form().JoystickInfo.SensorsPerAxis = perAxis;
}

// A stamp larger than now belongs to the previous hour, so now 5 with stamp 3599990 gives 5 +
// 3600000 - 3599990 = 15 ms.
void TestPresence::joystickAge_data()
{
    QTest::addColumn<quint32>("now");
    QTest::addColumn<quint32>("lastSeen");
    QTest::addColumn<qint64>("age");
    QTest::newRow("fresh") << 1000u << 1000u << qint64(0);
    QTest::newRow("within the hour") << 5000u << 1500u << qint64(3500);
    QTest::newRow("59:59.990 to 00:00.005") << 5u << 3599990u << qint64(15);
    QTest::newRow("a stamp from the future hour") << 0u << 3599999u << qint64(1);
}

void TestPresence::joystickAge()
{
    QFETCH(quint32, now);
    QFETCH(quint32, lastSeen);
    QFETCH(qint64, age);
    QCOMPARE(TMForm::JoystickAge(now, lastSeen), age);
}

void TestPresence::adapterLed_data()
{
    QTest::addColumn<int>("adapterState");
    QTest::addColumn<int>("colourIndex");
    QTest::newRow("not detected: red") << 0 << 2;
    QTest::newRow("detecting: yellow") << 1 << 3;
    QTest::newRow("connected: lime") << 2 << 4;
}

// Without a connected adapter the joystick's indicators keep what they show.
void TestPresence::adapterLed()
{
    QFETCH(int, adapterState);
    QFETCH(int, colourIndex);
    // The LED is set to yellow, the state to present and the stamp to more than twenty minutes
    // old, which a connected adapter would make a lost joystick. Any of these left unchanged shows
    // the tick skipped the joystick.
    ui().Joystic0Led->setColorIndex(3);
    form().Nodes[1].State = 1;
    form().Nodes[1].LastSeen = 0; // long ago
    form().ParamRefreshTimer->setEnabled(true);
    form().Nodes[0].State = adapterState;
    form().Timer1Timer();
    QCOMPARE(ui().CANLed->ColorIndex(), colourIndex);
    if (adapterState != 2) {
        QCOMPARE(ui().Joystic0Led->ColorIndex(), 3);
        QCOMPARE(form().Nodes[1].State, 1);
        QVERIFY(form().ParamRefreshTimer->Enabled());
    }
}

// Under 1000 ms the joystick is present, from 1000 to 2000 ms inclusive it is late, and beyond
// 2000 ms it is lost. The rows sit on both sides of each limit.
void TestPresence::presenceByAge_data()
{
    QTest::addColumn<int>("age");
    QTest::addColumn<int>("stateBefore");
    QTest::addColumn<int>("ledIndex");
    QTest::addColumn<QColor>("dotColour");
    QTest::addColumn<int>("stateAfter");
    QTest::newRow("appears") << 20 << 0 << 4 << Lime << 1;
    QTest::newRow("present at 999 ms") << 999 << 0 << 4 << Lime << 1;
    QTest::newRow("late at 1000 ms") << 1000 << 1 << 3 << Yellow << 0;
    QTest::newRow("still late at 2000 ms") << 2000 << 1 << 3 << Yellow << 0;
    QTest::newRow("lost at 2001 ms") << 2001 << 1 << 2 << Red << 0;
}

void TestPresence::presenceByAge()
{
    QFETCH(int, age);
    QFETCH(int, stateBefore);
    QFETCH(int, ledIndex);
    QFETCH(QColor, dotColour);
    QFETCH(int, stateAfter);
    form().Nodes[1].State = stateBefore;
    lastFrameAgo(age);
    form().Timer1Timer();
    QCOMPARE(form().Nodes[1].State, stateAfter);
    QCOMPARE(ui().Joystic0Led->ColorIndex(), ledIndex);
    QCOMPARE(ui().JDot->BrushColor(), dotColour);
    QCOMPARE(ui().JDot1->BrushColor(), dotColour);
}

// Frames every 50 ms through the dispatcher, then none: lime, yellow after 1000 ms, red after
// more than 2000 ms.
void TestPresence::framesThenSilence()
{
    // Each frame is received before the clock moves, so after ten rounds (500 ms in all) the last
    // frame is 50 ms old.
    for (int i = 0; i < 10; ++i) {
        fixture->receive(0xFF10, {0, 10, 0, 20, 255, 0, 0, 0});
        form().Timer1Timer();
        Clock::advance(50);
    }
    QCOMPARE(ui().Joystic0Led->ColorIndex(), 4);
    QCOMPARE(form().Nodes[1].State, 1);
    QVERIFY(form().ParamRefreshTimer->Enabled());
    QVERIFY(ui().Button21->isEnabled());

    // 50 + 950 = 1000 ms since the last frame, the first age counted as late; the buttons stay
    // enabled while the joystick is only late.
    Clock::advance(1000 - 50);
    form().Timer1Timer();
    QCOMPARE(ui().Joystic0Led->ColorIndex(), 3);
    QCOMPARE(ui().JDot->BrushColor(), Yellow);
    QVERIFY(ui().Button21->isEnabled());

    Clock::advance(1001);
    form().Timer1Timer();
    QCOMPARE(ui().Joystic0Led->ColorIndex(), 2);
    QCOMPARE(ui().JDot->BrushColor(), Red);
    QVERIFY(!ui().Button21->isEnabled());
    QVERIFY(!ui().Button22->isEnabled());
}

void TestPresence::lossClearsAndGreysOut()
{
    // The joystick is identified, configured and live, with a selected axis and sensor and running
    // timers, so the loss has something to clear.
    identify("1.B.3.007", 0x07);
    form().JoystickInfo.ButtonsMask = 0x05;
    form().JoystickInfo.SensorsPerAxis = 2;
    form().AxisLive = {1, 1, 1};
    form().JoystickMode = 0;
    form().CurrentAxis = 1;
    form().CurrentSensor = 0;
    ui().RadioButton0->setChecked(true);
    form().ParamRefreshTimer->setEnabled(true);
    can().CheckProfileParamTimer->Tag = 0;
    can().CheckProfileParamTimer->setEnabled(true);
    // Frees the mailbox so that the loss step can queue its firmware request.
    fixture->dropRequest();
    for (TVrBlinkLed *led : form().JoystickInfo.ButtonLeds)
        led->setColorIndex(4);

    lastFrameAgo(2500);
    form().Timer1Timer();

    // Every button and aux indicator turns grey: index 1, a silver high colour and silver text.
    for (int k = 0; k < TMForm::IndicatorCount; ++k) {
        for (TVrBlinkLed *led : {form().JoystickInfo.ButtonLeds[k], form().JoystickInfo.AuxLeds[k]}) {
            QCOMPARE(led->ColorIndex(), 1);
            QCOMPARE(led->Palette(1).High, Silver);
            QCOMPARE(led->FontColor(), Silver);
        }
    }
    QCOMPARE(form().AxisLive, (std::array<int, 3>{0, 0, 0}));
    QVERIFY(!can().CheckProfileParamTimer->Enabled());
    // Firmware and axes are cleared so the next refresh asks for them again, while the sensors per
    // axis keep their value.
    QVERIFY(form().JoystickInfo.FirmwareVersion.isEmpty());
    QCOMPARE(form().JoystickInfo.AxesMask, quint16(0));
    QCOMPARE(form().JoystickInfo.ButtonsMask, quint16(0x05)); // overwritten by the next reply only
    QCOMPARE(form().JoystickInfo.SensorsPerAxis, 2);
    QCOMPARE(form().JoystickMode, -1);
    QCOMPARE(form().CurrentAxis, -1);
    QVERIFY(!form().ParamRefreshTimer->Enabled());
    // The identification step ran: the firmware asked for, the page back to "N/A".
    QCOMPARE(can().RequestState, 1);
    QCOMPARE(can().RequestArg, ID_FIRMWARE);
    QCOMPARE(can().RequestCommand, CMD_READ_PARAM);
    QCOMPARE(can().RequestNode, 0x31);
    QCOMPARE(can().RequestTag, 255);
    QCOMPARE(ui().FirmwareLabel->text(), QStringLiteral("N/A"));
    QCOMPARE(ui().AxesLabel->text(), QStringLiteral("N/A"));
    QVERIFY(!ui().ButtonY->isEnabled());
    QVERIFY(!ui().RadioButton0->isEnabled());
    QVERIFY(ui().RadioButtonN->isChecked());
    QCOMPARE(form().CurrentSensor, -1);
}

// One firmware request attempt per tick: a request out blocks the next, a freed mailbox takes it.
void TestPresence::lossRepeatsOnEveryTick()
{
    lastFrameAgo(3000);
    form().Timer1Timer();
    QCOMPARE(can().RequestState, 1);
    can().RequestArg = 0x12; // a request of someone else out
    // With another request out, the loss step leaves the mailbox as it is.
    form().Timer1Timer();
    QCOMPARE(can().RequestArg, 0x12);
    fixture->dropRequest();
    // The LED is set to lime again, so red after the next tick shows the loss step ran again.
    ui().Joystic0Led->setColorIndex(4);
    form().Timer1Timer();
    QCOMPARE(can().RequestArg, ID_FIRMWARE);
    QCOMPARE(ui().Joystic0Led->ColorIndex(), 2);
}

// After a 1.5 s gap the joystick is back: only the firmware is read again, the axes are kept.
void TestPresence::backAfterLateSpellAsksOnlyFirmware()
{
    identify("1.B.3.007", 0x07);
    form().Nodes[1].State = 1;
    lastFrameAgo(1500);
    form().Timer1Timer();
    QCOMPARE(ui().Joystic0Led->ColorIndex(), 3);

    // A frame after a late spell brings the joystick back; the firmware is cleared for reading
    // again but the axes stay known.
    fixture->receive(0xFF10, {0, 0, 0, 0, 0, 0, 0, 0});
    form().Timer1Timer();
    QCOMPARE(form().Nodes[1].State, 1);
    QCOMPARE(ui().Joystic0Led->ColorIndex(), 4);
    QVERIFY(form().JoystickInfo.FirmwareVersion.isEmpty());
    QCOMPARE(form().JoystickInfo.AxesMask, quint16(0x07));
    QVERIFY(form().ParamRefreshTimer->Enabled());

    // With the firmware missing, the poll asks for it and runs every 500 ms.
    form().ParamRefreshTimerTimer(form().ParamRefreshTimer);
    QCOMPARE(can().RequestArg, ID_FIRMWARE);
    QCOMPARE(form().ParamRefreshTimer->Interval(), 500);
    fixture->reply({2, ID_FIRMWARE, 1, 2, 3, 7, 0, 0});
    QCOMPARE(can().RequestState, 0);

    // Firmware and axes are both known, so the poll slows to 2000 ms.
    form().ParamRefreshTimerTimer(form().ParamRefreshTimer);
    QCOMPARE(can().RequestState, 0); // nothing more to ask
    QCOMPARE(form().ParamRefreshTimer->Interval(), 2000);
    QCOMPARE(ui().FirmwareLabel->text(), QStringLiteral("1.B.3.007"));
}

void TestPresence::backAfterLossAsksBoth()
{
    // A loss also clears the axes (see lossClearsAndGreysOut), so after the return the firmware
    // and then the configuration are asked for.
    identify("1.B.3.007", 0x07);
    lastFrameAgo(2500);
    form().Timer1Timer();
    fixture->dropRequest();
    fixture->receive(0xFF10, {0, 0, 0, 0, 0, 0, 0, 0});
    form().Timer1Timer();
    QVERIFY(form().ParamRefreshTimer->Enabled());
    QVERIFY(ui().Button21->isEnabled());
    QVERIFY(ui().Button22->isEnabled());

    form().ParamRefreshTimerTimer(form().ParamRefreshTimer);
    QCOMPARE(can().RequestArg, ID_FIRMWARE);
    // The answer comes through the dispatcher alone, with no engine tick, and the mailbox is freed
    // by hand. Because the axes are still unknown, the next poll moves on to the configuration.
    fixture->receive(0xFFFF, {2, ID_FIRMWARE, 1, 2, 3, 7, 0x20, 0});
    fixture->dropRequest();
    form().ParamRefreshTimerTimer(form().ParamRefreshTimer);
    QCOMPARE(can().RequestArg, ID_CONFIGURATION);
}

void TestPresence::hourTurnKeepsJoystickPresent()
{
    // As in the matching joystickAge row, 10:59:59.990 and 11:00:00.005 are 15 ms apart, so the
    // joystick stays present.
    Clock::setTimeOfDay(QTime(10, 59, 59, 990));
    fixture->receive(0xFF10, {0, 0, 0, 0, 0, 0, 0, 0});
    form().Timer1Timer();
    QCOMPARE(form().Nodes[1].State, 1);
    Clock::setTimeOfDay(QTime(11, 0, 0, 5));
    form().Timer1Timer();
    QCOMPARE(form().Nodes[1].State, 1);
    QCOMPARE(ui().Joystic0Led->ColorIndex(), 4);
    Clock::setTimeOfDay(QTime(11, 0, 1, 0));
    form().Timer1Timer();
    QCOMPARE(ui().Joystic0Led->ColorIndex(), 3); // 1010 ms across the turn
}

void TestPresence::identificationPoll()
{
    // A firmware string of only whitespace counts as unknown: the poll asks for it with 255 in
    // both request values.
    form().JoystickInfo.FirmwareVersion = QStringLiteral(" \t\r\n");
    form().ParamRefreshTimerTimer(form().ParamRefreshTimer);
    QCOMPARE(can().RequestState, 1);
    QCOMPARE(can().RequestArg, ID_FIRMWARE);
    QCOMPARE(can().RequestValue1, 255);
    QCOMPARE(can().RequestValue2, 255);
    QCOMPARE(form().ParamRefreshTimer->Interval(), 500);
    // A busy mailbox: the poll simply asks again later.
    form().JoystickInfo.FirmwareVersion = QStringLiteral("1.B.3.007");
    // The first request is still out, so RequestArg keeps ID_FIRMWARE instead of the
    // configuration.
    form().ParamRefreshTimerTimer(form().ParamRefreshTimer);
    QCOMPARE(can().RequestArg, ID_FIRMWARE);
    fixture->dropRequest();
    form().ParamRefreshTimerTimer(form().ParamRefreshTimer);
    QCOMPARE(can().RequestArg, ID_CONFIGURATION);
    QCOMPARE(ui().FirmwareLabel->text(), QStringLiteral("1.B.3.007"));
}

// The configuration request goes out every 500 ms until its reply arrives.
void TestPresence::configurationAskedUntilAnswered()
{
    form().JoystickInfo.FirmwareVersion = QStringLiteral("1.B.3.007");
    for (int i = 0; i < 3; ++i) {
        form().ParamRefreshTimerTimer(form().ParamRefreshTimer);
        QCOMPARE(can().RequestState, 1);
        QCOMPARE(can().RequestArg, ID_CONFIGURATION);
        QCOMPARE(form().ParamRefreshTimer->Interval(), 500);
        fixture->dropRequest(); // no answer
    }
    // Queues a fourth request, which reply below sends and answers.
    form().ParamRefreshTimerTimer(form().ParamRefreshTimer);
    // E-Stop and two sensors per axis; X and Z; buttons 0x05; inputs 0x3F.
    fixture->reply({2, ID_CONFIGURATION, 0x81, 0x05, 0x05, 0x3F, 0, 0});
    form().ParamRefreshTimerTimer(form().ParamRefreshTimer);
    QCOMPARE(can().RequestState, 0);
    QCOMPARE(form().ParamRefreshTimer->Interval(), 2000);
    QCOMPARE(ui().AxesLabel->text(), QStringLiteral("X+Z"));
}

// Sensor slots are filled in the order of the set axis bits, perAxis slots per axis; the fourth
// bit gives no slot and no text. Choice k is enabled for axis bit k/2 when k%2 is below perAxis,
// so X and Z with two per axis give 0, 1, 4, 5. A current axis of -1 becomes the lowest of X, Y
// and Z that is present; a set one is kept even when its bit is clear.
void TestPresence::configuration_data()
{
    QTest::addColumn<int>("axes");
    QTest::addColumn<int>("perAxis");
    QTest::addColumn<int>("currentAxis");
    QTest::addColumn<QString>("axesText");
    QTest::addColumn<QList<int>>("sensorAxes");   // Axis of sensors 0..5, -9 for untouched
    QTest::addColumn<QList<int>>("enabledChoices");
    QTest::addColumn<int>("currentAxisAfter");
    QTest::addColumn<QString>("sensorsText");
    QTest::newRow("X and Z, two per axis") << 0b101 << 2 << 1 << "X+Z" << QList<int>{0, 0, 2, 2, -9, -9}
                                           << QList<int>{0, 1, 4, 5} << 1 << "Double";
    QTest::newRow("Y only, none current") << 0b010 << 1 << -1 << "Y" << QList<int>{1, -9, -9, -9, -9, -9}
                                          << QList<int>{2} << 1 << "Single";
    QTest::newRow("X, Y, Z") << 0b111 << 1 << -1 << "X+Y+Z" << QList<int>{0, 1, 2, -9, -9, -9}
                             << QList<int>{0, 2, 4} << 0 << "Single";
    QTest::newRow("all and a fourth pair") << 0b1111 << 2 << 2 << "X+Y+Z"
                                           << QList<int>{0, 0, 1, 1, 2, 2}
                                           << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << 2 << "Double";
    QTest::newRow("only the fourth bit") << 0b1000 << 1 << -1 << "" << QList<int>{-9, -9, -9, -9, -9, -9}
                                         << QList<int>{6} << -1 << "Single";
}

void TestPresence::configuration()
{
    QFETCH(int, axes);
    QFETCH(int, perAxis);
    QFETCH(int, currentAxis);
    QFETCH(QString, axesText);
    QFETCH(QList<int>, sensorAxes);
    QFETCH(QList<int>, enabledChoices);
    QFETCH(int, currentAxisAfter);
    QFETCH(QString, sensorsText);

    // Starting at -1 lets the test see the poll select the first profile when any of X, Y or Z is
    // present.
    ui().ProfComboBox->setCurrentIndex(-1);
    form().ParamRefreshTimerTimer(form().ParamRefreshTimer); // nothing known: all disabled
    // Slots are cleared and given axis -9, so any slot the poll leaves untouched shows.
    for (int s = 0; s < 6; ++s)
        form().Sensors[s] = {};
    for (int s = 0; s < 6; ++s)
        form().Sensors[s].Axis = -9;
    // A slot at state 2 keeps it whether or not it gets an axis; the other slots become 1 when
    // given an axis and stay 0 otherwise.
    form().Sensors[0].State = 2; // its parameters read
    identify("1.B.3.007", quint16(axes), perAxis);
    form().CurrentAxis = currentAxis;
    form().ParamRefreshTimerTimer(form().ParamRefreshTimer);

    QCOMPARE(ui().AxesLabel->text(), axesText);
    for (int s = 0; s < 6; ++s) {
        QCOMPARE(form().Sensors[s].Axis, sensorAxes[s]);
        const int expectedState = s == 0 ? 2 : (sensorAxes[s] == -9 ? 0 : 1);
        QCOMPARE(form().Sensors[s].State, expectedState);
    }
    for (int k = 0; k < 8; ++k)
        QCOMPARE(form().SensorChoiceButton(k)->isEnabled(), enabledChoices.contains(k));
    QCOMPARE(ui().ButtonX->isEnabled(), bool(axes & 1));
    QCOMPARE(ui().ButtonY->isEnabled(), bool(axes & 2));
    QCOMPARE(ui().ButtonZ->isEnabled(), bool(axes & 4));
    QCOMPARE(form().CurrentAxis, currentAxisAfter);
    QCOMPARE(ui().ProfComboBox->currentIndex(), (axes & 7) ? 0 : -1);
    QCOMPARE(ui().SensorsOnAxeLabel->text(), sensorsText);
    QCOMPARE(ui().FirmwareLabel->text(), QStringLiteral("1.B.3.007"));
}

void TestPresence::indicatorMasks()
{
    identify("1.B.3.007", 0x01);
    form().JoystickInfo.ButtonsMask = 0x05;
    form().JoystickInfo.InputsMask = 0xFF;
    form().JoystickInfo.EStopPresent = 1;
    form().JoystickInfo.PiNetPresent = 0;
    form().JoystickInfo.SensorsPerAxis = 7; // neither: the label stays
    ui().SensorsOnAxeLabel->setText(QStringLiteral("Double"));
    form().ParamRefreshTimerTimer(form().ParamRefreshTimer);

    // Each count is the number of set bits in its mask. Present buttons get a black high colour
    // and navy text, absent ones silver. LeftButtonL and TrigerButtonL stand for the set bits of
    // 0x05, RightButtonL and ButtonL7 for clear ones.
    QCOMPARE(ui().ButtonsLabel->text(), QStringLiteral("2"));
    QCOMPARE(ui().LeftButtonL->Palette(1).High, QColor(Qt::black));
    QCOMPARE(ui().LeftButtonL->FontColor(), Navy);
    QCOMPARE(ui().RightButtonL->Palette(1).High, Silver);
    QCOMPARE(ui().RightButtonL->FontColor(), Silver);
    QCOMPARE(ui().TrigerButtonL->FontColor(), Navy);
    QCOMPARE(ui().ButtonL7->FontColor(), Silver);
    QCOMPARE(ui().InputsLabel->text(), QStringLiteral("8"));
    QCOMPARE(ui().AuxIn7Led->FontColor(), Navy);
    QCOMPARE(ui().EStopLabel->text(), QStringLiteral("Yes"));
    QCOMPARE(ui().PiNetLabel->text(), QStringLiteral("Not"));
    QCOMPARE(ui().SensorsOnAxeLabel->text(), QStringLiteral("Double"));
}

void TestPresence::noConfigurationShowsNA()
{
    identify("1.B.3.007", 0x07);
    // This first poll with axes known enables the sensor choices, so checking RadioButton0 selects
    // sensor 0.
    form().ParamRefreshTimerTimer(form().ParamRefreshTimer);
    ui().RadioButton0->setChecked(true);
    QCOMPARE(form().CurrentSensor, 0);
    ui().LeftButtonL->setColorIndex(3);

    // With the axes mask cleared, the configuration is unknown again and the selection falls back
    // to RadioButtonN.
    form().JoystickInfo.AxesMask = 0;
    form().ParamRefreshTimerTimer(form().ParamRefreshTimer);
    for (QLabel *label : {ui().AxesLabel, ui().ButtonsLabel, ui().InputsLabel, ui().EStopLabel,
                          ui().PiNetLabel, ui().SensorsOnAxeLabel})
        QCOMPARE(label->text(), QStringLiteral("N/A"));
    QVERIFY(!ui().ButtonX->isEnabled());
    for (int k = 0; k < 8; ++k)
        QVERIFY(!form().SensorChoiceButton(k)->isEnabled());
    QVERIFY(ui().RadioButtonN->isChecked());
    QCOMPARE(form().CurrentSensor, -1);
    QCOMPARE(ui().LeftButtonL->ColorIndex(), 3); // the LEDs are left as they are
}

void TestPresence::downloadedProfile_data()
{
    // Counts above 512 are clamped to the table's size; zero entries or no current axis leave
    // every point undrawn.
    QTest::addColumn<int>("currentAxis");
    QTest::addColumn<quint32>("nextIndex");
    QTest::newRow("entries 0..99") << 1 << 100u;
    QTest::newRow("one entry") << 0 << 1u;
    QTest::newRow("all entries") << 2 << 512u;
    QTest::newRow("an index past the table") << 2 << 70000u;
    QTest::newRow("nothing downloaded") << 1 << 0u;
    QTest::newRow("no axis") << -1 << 100u;
}

// Point j belongs to input j - 255; from NextIndex on every point sits on the last entry read.
// Without an axis or a downloaded entry the points stay outside the view.
void TestPresence::downloadedProfile()
{
    QFETCH(int, currentAxis);
    QFETCH(quint32, nextIndex);
    // Each value encodes its axis and entry as (a + 1) * 1000 + j, so a point's y shows where it
    // was read.
    for (int a = 0; a < 3; ++a)
        for (int j = 0; j < 512; ++j)
            form().ProfileTable[a][j].Value = (a + 1) * 1000 + j;
    form().CurrentAxis = currentAxis;
    ProfMasterForm->NextIndex = nextIndex;
    form().ParamRefreshTimerTimer(form().ParamRefreshTimer);

    const QList<QPointF> points = form().Series4->points();
    QCOMPARE(points.size(), 511);
    // For axis 1 with 100 entries, point 0 is (-255, 2000) and every point from 100 on is (-155,
    // 2099). Point 510 takes entry 509, not 510.
    const int n = int(std::min<quint32>(nextIndex, 512));
    for (int j = 0; j < 511; ++j) {
        QPointF expected(-300, -300);
        if (currentAxis >= 0 && n > 0) {
            const int base = (currentAxis + 1) * 1000;
            if (j < n)
                expected = QPointF(j - 255, j == 510 ? base + 509 : base + j);
            else
                expected = QPointF(n - 255, base + n - 1);
        }
        QCOMPARE(points[j], expected);
    }
}

void TestPresence::downloadedProfileLeavesEqualPoints()
{
    // The first poll draws ten entries; the signals are connected only after it, so they count the
    // later polls alone.
    form().CurrentAxis = 0;
    ProfMasterForm->NextIndex = 10;
    for (int j = 0; j < 512; ++j)
        form().ProfileTable[0][j].Value = j;
    form().ParamRefreshTimerTimer(form().ParamRefreshTimer);
    int changes = 0;
    connect(form().Series4, &QXYSeries::pointsReplaced, this, [&changes] { ++changes; });
    connect(form().Series4, &QXYSeries::pointReplaced, this, [&changes] { ++changes; });
    form().ParamRefreshTimerTimer(form().ParamRefreshTimer);
    QCOMPARE(changes, 0);
    // One changed entry gives exactly one replacement signal of either kind, and point 3 becomes
    // (3 - 255, -7).
    form().ProfileTable[0][3].Value = -7;
    form().ParamRefreshTimerTimer(form().ParamRefreshTimer);
    QCOMPARE(changes, 1);
    QCOMPARE(form().Series4->at(3), QPointF(-252, -7));
}

QTEST_MAIN(TestPresence)
#include "tst_presence.moc"
