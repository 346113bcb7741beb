/*
 * Drives the calibration wizard's compensation pages (30, 39, 50 and 51) against a
 * MainWindowFixture. The tests set TMasterForm fields directly, choose a page with goTo, and run
 * one step of it per tick by firing CalibrationTimer. The request held by the TTransMain engine is
 * then inspected, answered or dropped through the fixture. Each test gets a fresh fixture in init,
 * and cleanup fails the test if any message was recorded.
 */
#include "CalibrationMaster.h"
#include "Clock.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "MainWindowFixture.h"
#include "TVrHPTimer.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"

#include <QTest>
#include <memory>

using namespace JoystickProtocol;

namespace {

// These answer codes are fed to answerRequest; TableBuilt makes CompStatus 2 and TableFailed makes
// it 3, before any tick.
constexpr quint8 TableBuilt = 0x1D;
constexpr quint8 TableFailed = 0x1E;
// Lime marks a section whose bit is set in the sections mask; Silver marks one that is not yet
// covered.
const QColor Lime(0x00, 0xFF, 0x00);
const QColor Silver(0xC0, 0xC0, 0xC0);
const QString Congratulations = "Congratulations! All sensors of your Joystick successfully calibrated. Do not "
                                "forget to update your profile before starting to use the device!";

} // namespace

class TestCompensation : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void compensationModeAskedUntilAcknowledged();
    void acknowledgedShowsTheAxis_data();
    void acknowledgedShowsTheAxis();
    void tableAskedOnceAndHeldInFlight();
    void tableRequestLostToABusyMailbox();
    void sections_data();
    void sections();
    void liveValueOnTheMeter_data();
    void liveValueOnTheMeter();
    void tableBuiltEndsTheAxis_data();
    void tableBuiltEndsTheAxis();
    void tableFailedRecalibratesTheAxis_data();
    void tableFailedRecalibratesTheAxis();
    void noSensorRecord();
    void lastSensorLeavesProgrammingMode();
    void connectionFailedStartsAgain_data();
    void connectionFailedStartsAgain();

private:
    TMForm &form() { return fixture->form(); }
    TTransMain &can() { return fixture->can(); }
    TMasterForm &wizard() { return *MasterForm; }
    Ui::TMasterForm &ui() { return *MasterForm->ui; }
    // Each call runs exactly one step of the current page.
    void tick() { wizard().CalibrationTimer->fire(); }
    // ShowStep sets the page up without running a step; the first tick does that.
    void goTo(int page) { wizard().Tag = page; wizard().ShowStep(); }
    // Page 30 for sensor s of the given axis, the joystick in programming mode.
    void startCompensation(int s, int axis);
    // Page 30 in sub-step 1 with the table asked for and taken by the engine.
    void tableRequested(int s = 1, int axis = 1);
    // The 16-bit mask goes high byte first into bytes 2 and 3, so 0x0101 is sent as 0x01, 0x01.
    void sectionsFrame(quint16 mask) { fixture->receive(0xFF20, {0, 0, quint8(mask >> 8), quint8(mask), 0, 0, 0, 0}); }

    std::unique_ptr<MainWindowFixture> fixture;
};

void TestCompensation::init()
{
    fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture->ready());
    form().Nodes[1].State = 2;
    form().JoystickMode = 1;
}

void TestCompensation::cleanup()
{
    // Any recorded message fails the test and prints all the texts.
    QVERIFY2(fixture->messages.messages.isEmpty(), qPrintable(fixture->messages.texts().join('\n')));
    fixture.reset();
}

void TestCompensation::startCompensation(int s, int axis)
{
    wizard().SensorIndex = s;
    wizard().SensorCount = 6;
    form().Sensors[s].Axis = axis;
    // These two history values become the meter's maximum and minimum, 900 and 100, as
    // acknowledgedShowsTheAxis checks.
    wizard().SampleHistory[s][0][3] = 900;
    wizard().SampleHistory[s][0][4] = 100;
    // Both fields are cleared so the page begins by asking for compensation mode.
    wizard().CompStatus = 0;
    wizard().CompModeOn = 0;
    goTo(30);
}

void TestCompensation::tableRequested(int s, int axis)
{
    startCompensation(s, axis);
    // Setting CompModeOn skips the mode request, so the first tick asks for the table at once.
    wizard().CompModeOn = 1;
    tick();
    QCOMPARE(wizard().SubStep, 1);
    QCOMPARE(wizard().CompStatus, 1);
    QCOMPARE(can().RequestState, REQUEST_QUEUED);
    // Firing the engine's timer sends the queued request.
    can().ReadDeviceParametrsNumberTimer->fire(); // sent
    QCOMPARE(can().RequestState, REQUEST_SENT);
}

void TestCompensation::compensationModeAskedUntilAcknowledged()
{
    startCompensation(1, 1);
    // While the mode is unacknowledged, each tick queues the request again with every argument
    // 255, SubStep stays 0 and the meter stays hidden.
    for (int i = 0; i < 3; ++i) {
        tick();
        QCOMPARE(can().RequestState, REQUEST_QUEUED);
        QCOMPARE(can().RequestCommand, CMD_COMPENSATION_MODE);
        QCOMPARE(can().RequestArg, 255);
        QCOMPARE(can().RequestTag, 255);
        QCOMPARE(can().RequestValue1, 255);
        QCOMPARE(can().RequestValue2, 255);
        QCOMPARE(wizard().SubStep, 0);
        QVERIFY(ui().VrMeter1->isHidden());
        fixture->dropRequest();
    }
    tick();
    // This answer is the acknowledgement; the next tick moves to sub-step 1 and asks for the
    // table.
    fixture->answerRequest(0x21, 1);
    QCOMPARE(wizard().CompModeOn, 1);
    tick();
    QCOMPARE(wizard().SubStep, 1);
    QCOMPARE(can().RequestCommand, CMD_BUILD_COMPENSATION);
}

void TestCompensation::acknowledgedShowsTheAxis_data()
{
    QTest::addColumn<int>("axis");
    QTest::addColumn<QString>("text");
    const QString head = "Compensation Table generation ... \n";
    // Axes 0, 1 and 2 are X, Y and Z; -1 is a sensor with no axis.
    QTest::newRow("X") << 0 << head + "Move the Joystick slow against the limits RIGHT and LEFT until all sections will turn green!";
    QTest::newRow("Y") << 1 << head + "Move the Joystick slow against the limits FORWARD and BACKWARD until all sections will turn green!";
    QTest::newRow("Z") << 2 << head + "Rotate the Joystick slow against the limits RIGHT and LEFT until all sections will turn green!";
    QTest::newRow("no axis") << -1 << "All Sensors activate !";
}

// Acknowledged: the meter spans the sensor's limits, every section is silver, and the table is
// asked for in the same tick with the sensor's axis.
void TestCompensation::acknowledgedShowsTheAxis()
{
    QFETCH(int, axis);
    QFETCH(QString, text);
    startCompensation(3, axis);
    // Red colours and a value of 7 are set first, so the checks below prove the tick reset every
    // section.
    for (int k = 0; k < 16; ++k)
        ui().PercentBar->setSegmentColor(k, Qt::red);
    ui().PercentBar->setSegmentValue(4, 7);
    wizard().CompModeOn = 1;
    wizard().CompStatus = 2; // left over; the page starts again from 0
    tick();
    QVERIFY(!ui().VrMeter1->isHidden());
    QVERIFY(!ui().PercentBar->isHidden());
    QCOMPARE(ui().VrMeter1->MaxValue(), 900);
    QCOMPARE(ui().VrMeter1->MinValue(), 100);
    QCOMPARE(ui().VrMeter1->UnitsText(), QString());
    for (int k = 0; k < 16; ++k) {
        QCOMPARE(ui().PercentBar->SegmentValue(k), 1);
        QCOMPARE(ui().PercentBar->SegmentColor(k), Silver);
    }
    QCOMPARE(ui().Label2->HTMLText(), QStringList{text});
    QCOMPARE(wizard().SubStep, 1);
    QCOMPARE(wizard().CompStatus, 1);
    QCOMPARE(can().RequestCommand, CMD_BUILD_COMPENSATION);
    // For the no-axis row, quint8(-1) is 255, so RequestArg must be -1; the other rows expect the
    // axis number itself.
    QCOMPARE(can().RequestArg, quint8(axis) == 255 ? -1 : axis);
    QCOMPARE(wizard().Tag, 30);
}

// Asked once; every later tick moves the start of the request in flight to now, so the
// engine's time-out never ends it while the user moves the stick.
void TestCompensation::tableAskedOnceAndHeldInFlight()
{
    tableRequested();
    for (int i = 0; i < 5; ++i) {
        // The clock moves 100000 each round, so a start time that was not renewed would differ
        // from GetTickCount.
        Clock::advance(100000);
        tick();
        QCOMPARE(can().RequestStarted, Clock::GetTickCount());
        can().ReadDeviceParametrsNumberTimer->fire();
        QCOMPARE(can().RequestState, REQUEST_SENT);
        QCOMPARE(wizard().CompStatus, 1);
    }
    // A request dropped after it went out is not asked again.
    fixture->dropRequest();
    tick();
    QCOMPARE(can().RequestState, REQUEST_IDLE);
    QCOMPARE(wizard().Tag, 30);
}

// The table is asked for once, whether or not the mailbox takes it: behind the main window's
// poll the request is lost, and the page waits in sub-step 1 until Exit without asking again.
void TestCompensation::tableRequestLostToABusyMailbox()
{
    startCompensation(1, 1);
    tick();
    QCOMPARE(can().RequestCommand, CMD_COMPENSATION_MODE);
    fixture->answerRequest(0x21, 1);
    // Starting the poll first fills the mailbox, so the table request of the next tick finds it
    // busy and is lost.
    can().StartRequest(MainWindowFixture::Node, 255, ID_FIRMWARE, CMD_READ_PARAM, 255, 255); // the poll
    tick();
    QCOMPARE(wizard().SubStep, 1);
    QCOMPARE(wizard().CompStatus, 1);
    // The engine still holds the poll, not the table request.
    QCOMPARE(can().RequestCommand, CMD_READ_PARAM);
    // Answering the poll leaves the engine idle with nothing waiting behind it.
    fixture->answerRequest(0x10, 0xFF);
    QCOMPARE(can().RequestState, REQUEST_IDLE);
    for (int i = 0; i < 20; ++i) {
        tick();
        QCOMPARE(can().RequestState, REQUEST_IDLE);
        QCOMPARE(wizard().CompStatus, 1);
        QCOMPARE(wizard().SubStep, 1);
        QCOMPARE(wizard().Tag, 30);
    }
}

void TestCompensation::sections_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("progress");
    // Progress is the high byte plus the low byte of the mask, out of 510: 0x0101 gives 1 + 1 = 2,
    // and 0x8000 gives 128 + 0 = 128.
    QTest::newRow("0x00FF") << 0x00FF << 255;
    QTest::newRow("0xFFFF") << 0xFFFF << 510;
    QTest::newRow("0x0101") << 0x0101 << 2;
    QTest::newRow("0x8000") << 0x8000 << 128;
    QTest::newRow("none") << 0x0000 << 0;
}

void TestCompensation::sections()
{
    QFETCH(int, mask);
    QFETCH(int, progress);
    tableRequested();
    sectionsFrame(quint16(mask));
    tick();
    QCOMPARE(wizard().SectionBits, mask);
    for (int k = 0; k < 16; ++k)
        QCOMPARE(ui().PercentBar->SegmentColor(k), (mask >> k) & 1 ? Lime : Silver);
    QCOMPARE(ui().ProgressBar->value(), progress);
    QCOMPARE(ui().ProgressBar->maximum(), 510);
}

void TestCompensation::liveValueOnTheMeter_data()
{
    QTest::addColumn<int>("live");
    QTest::addColumn<int>("shown");
    QTest::newRow("within the limits") << 700 << 700;
    // Values below the lower limit show as 100; -5 read as unsigned exceeds 900, so the meter
    // shows its maximum.
    QTest::newRow("below the lower limit") << 50 << 100;
    QTest::newRow("negative, taken unsigned") << -5 << 900;
}

void TestCompensation::liveValueOnTheMeter()
{
    QFETCH(int, live);
    QFETCH(int, shown);
    tableRequested();
    // Sensor 1 is the one tableRequested sets up by default.
    form().Sensors[1].LiveValue = live;
    tick();
    QCOMPARE(ui().VrMeter1->Value(), shown);
}

void TestCompensation::tableBuiltEndsTheAxis_data()
{
    QTest::addColumn<int>("sensorCount");
    QTest::addColumn<int>("page");
    // With SensorIndex 1, four sensors leave more to do and the page goes on to 10; with one
    // sensor it stays on 39 and asks to exit programming.
    QTest::newRow("more sensors") << 4 << 10;
    QTest::newRow("SensorIndex = SensorCount") << 1 << 39;
}

// Built: page 39 in the same tick, which goes on to page 10 while sensors are left.
void TestCompensation::tableBuiltEndsTheAxis()
{
    QFETCH(int, sensorCount);
    QFETCH(int, page);
    tableRequested(1, 1);
    wizard().SensorIndex = 1;
    wizard().SensorCount = sensorCount;
    sectionsFrame(0xFFFF);
    // The answer alone sets CompStatus, before any tick.
    fixture->answerRequest(TableBuilt, 1);
    QCOMPARE(wizard().CompStatus, 2);
    tick();
    QCOMPARE(wizard().Tag, page);
    if (page == 39) {
        QCOMPARE(wizard().SubStep, 1);
        QCOMPARE(can().RequestCommand, CMD_EXIT_PROGRAMMING);
    }
}

void TestCompensation::tableFailedRecalibratesTheAxis_data()
{
    QTest::addColumn<QList<int>>("axes"); // of sensors 0..5
    QTest::addColumn<int>("sensor");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QList<int>>("calibrated");
    // Every sensor that shares the failed sensor's axis loses Calibrated, including sensors below
    // it; for example, sensor 3 on axis 1 clears sensors 2 and 3.
    QTest::newRow("Y, two sensors per axis") << QList<int>{0, 0, 1, 1, 2, 2} << 3 << "Y"
                                             << QList<int>{1, 1, 0, 0, 1, 1};
    QTest::newRow("Y, one sensor per axis") << QList<int>{0, 1, 2, -1, -1, -1} << 1 << "Y"
                                            << QList<int>{1, 0, 1, 1, 1, 1};
    QTest::newRow("X, down to sensor 0") << QList<int>{0, 0, 1, 1, 2, 2} << 1 << "X"
                                         << QList<int>{0, 0, 1, 1, 1, 1};
}

void TestCompensation::tableFailedRecalibratesTheAxis()
{
    QFETCH(QList<int>, axes);
    QFETCH(int, sensor);
    QFETCH(QString, letter);
    QFETCH(QList<int>, calibrated);
    for (int s = 0; s < 6; ++s) {
        form().Sensors[s].Axis = axes[s];
        form().Sensors[s].Calibrated = 1;
    }
    wizard().AxisLetter = letter;
    tableRequested(sensor, axes[sensor]);
    // The answer carries the failed sensor's axis as its argument.
    fixture->answerRequest(TableFailed, quint8(axes[sensor]));
    QCOMPARE(wizard().CompStatus, 3);
    tick();
    QCOMPARE(wizard().Tag, 51);
    QCOMPARE(ui().Label1->text(), QString("Calibration FAILED !"));
    QCOMPARE(ui().NextButton->text(), "Calibrate axis " + letter + " again.");
    tick();
    QCOMPARE(wizard().Tag, 51); // waits for Next
    ui().NextButton->click();
    tick();
    QCOMPARE(wizard().Tag, 10);
    QCOMPARE(wizard().SubStep, 0);
    for (int s = 0; s < 6; ++s)
        QCOMPARE(form().Sensors[s].Calibrated, calibrated[s]);
}

// Without a sensor record (SAVE ALL before any sensor was chosen) there is no axis to compensate:
// nothing is asked of the joystick and the sensor loop goes on.
void TestCompensation::noSensorRecord()
{
    // A SensorIndex of -1 means there is no sensor record; with two sensors left, the loop goes on
    // to page 10.
    wizard().SensorIndex = -1;
    wizard().SensorCount = 2;
    goTo(30);
    tick();
    QCOMPARE(wizard().Tag, 10);
    QCOMPARE(can().RequestState, REQUEST_IDLE);
}

void TestCompensation::lastSensorLeavesProgrammingMode()
{
    wizard().SensorIndex = 2;
    wizard().SensorCount = 2;
    goTo(39);
    // Each tick without an answer asks again to exit programming, with argument 255.
    for (int i = 0; i < 3; ++i) {
        tick();
        QCOMPARE(can().RequestState, REQUEST_QUEUED);
        QCOMPARE(can().RequestCommand, CMD_EXIT_PROGRAMMING);
        QCOMPARE(can().RequestArg, 255);
        fixture->dropRequest();
    }
    // This frame sets JoystickMode to 0, and the next tick returns the wizard to page 0 with no
    // sensor chosen.
    fixture->receive(0xFF00, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF}); // back in operation
    QCOMPARE(form().JoystickMode, 0);
    tick();
    QCOMPARE(wizard().Tag, 0);
    QCOMPARE(form().CurrentSensor, -1);
    QCOMPARE(can().RequestState, REQUEST_IDLE);
    // Later ticks keep page 0 at SubStep 1 and ask nothing more; the label shows the closing text.
    for (int i = 0; i < 3; ++i) {
        tick();
        QCOMPARE(wizard().Tag, 0);
        QCOMPARE(wizard().SubStep, 1);
        QCOMPARE(can().RequestState, REQUEST_IDLE);
    }
    QCOMPARE(ui().Label2->HTMLText(), QStringList{Congratulations});
}

void TestCompensation::connectionFailedStartsAgain_data()
{
    QTest::addColumn<int>("presses");
    QTest::newRow("Next") << 1;
    // Two presses before a tick have the same effect as one.
    QTest::newRow("Next twice before a tick") << 2;
}

void TestCompensation::connectionFailedStartsAgain()
{
    QFETCH(int, presses);
    wizard().ErrorText = "Joystick busy!";
    goTo(50);
    QCOMPARE(ui().NextButton->text(), QString("Try to connect again."));
    tick();
    QCOMPARE(wizard().Tag, 50);
    for (int i = 0; i < presses; ++i)
        ui().NextButton->click();
    tick();
    QCOMPARE(wizard().Tag, 0);
    QCOMPARE(wizard().SubStep, 0);
    QVERIFY(!ui().JDisconnect->isHidden());
    // The restart re-enables the timer at frequency 10.
    QVERIFY(wizard().CalibrationTimer->Enabled());
    QCOMPARE(wizard().CalibrationTimer->Frequency(), 10);
}

QTEST_MAIN(TestCompensation)
#include "tst_compensation.moc"
