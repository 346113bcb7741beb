/*
 * Drives pages 0 to 4 of the calibration wizard one tick at a time. Each tick advances Clock by 5
 * and fires CalibrationTimer. The wizard's requests show up in the CAN window's Request fields,
 * and the tests answer them through the fixture with receive, answerRequest or dropRequest.
 * answerAsJoystick plays the joystick: it reports a sensor count, acknowledges selections and
 * answers parameter reads with values that encode sensor and parameter ID, so each stored value
 * can be traced back. init marks node 1 as the fixture's node with state 2 and counts beeps
 * through a hook.
 */
#include "CalibrationMaster.h"
#include "Clock.h"
#include "Dialogs.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "MainWindowFixture.h"
#include "TShape.h"
#include "TVrHPTimer.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"

#include <QTest>
#include <memory>

using namespace JoystickProtocol;

// The step machine of pages 0 to 4, one tick at a time on a set clock, with the joystick's
// replies fed through the CAN window's dispatcher and request engine.
class TestCalibrationStart : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void operationModeWaitsForPowerOff();
    void programmingModeSkipsThePing();
    void pingRefusedThenAccepted_data();
    void pingRefusedThenAccepted();
    void pingUnansweredFails();
    void knownIdentificationAsksOnlyForTheCount();
    void identificationIsAskedFirst();
    void configurationOfTwoSensors();
    void sensorWithoutNamedSlots();
    void sensorCountAboveTheModel();

private:
    TMasterForm &wizard() { return *MasterForm; }
    TMForm &form() { return fixture->form(); }
    TTransMain &can() { return fixture->can(); }
    // n ticks advance Clock by 5 × n. The clock moves before the timer fires, so time-based code
    // in the tick already sees the new time.
    void tick(int n = 1);
    void startAt(int page);
    void identify();
    // The reply code goes in the last byte; 0x80 is accepted, and the refusal codes are listed in
    // pingRefusedThenAccepted_data.
    void answerPing(quint8 code);
    // Answers the queued request as a joystick with `sensors` sensors would.
    void answerAsJoystick(int sensors);
    // Ticks and answers until the wizard leaves page 4 (or gives up after `limit` ticks).
    int readConfiguration(int sensors, int limit = 2000);

    std::unique_ptr<MainWindowFixture> fixture;
    // Incremented by the Dialogs beep hook installed in init.
    int beeps = 0;
    // The sensor the simulated joystick last selected, -1 until one is selected; parameter reads
    // are answered only once this is set.
    int selected = -1;
};

void TestCalibrationStart::init()
{
    fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture->ready());
    beeps = 0;
    selected = -1;
    // The hook captures this, so cleanup clears it before the fixture is destroyed.
    Dialogs::setBeepHook([this] { ++beeps; });
    form().Nodes[1].Address = MainWindowFixture::Node;
    form().Nodes[1].State = 2;
}

void TestCalibrationStart::cleanup()
{
    Dialogs::setBeepHook({});
    fixture.reset();
}

void TestCalibrationStart::tick(int n)
{
    for (int i = 0; i < n; ++i) {
        Clock::advance(5);
        wizard().CalibrationTimer->fire();
    }
}

void TestCalibrationStart::startAt(int page)
{
    wizard().Tag = page;
    wizard().ShowStep();
}

void TestCalibrationStart::identify()
{
    // A non-empty FirmwareVersion lets page 3 skip the identification reads;
    // identificationIsAskedFirst shows that an empty one is read first.
    form().JoystickInfo.FirmwareVersion = "1.B.3.007";
    form().JoystickInfo.AxesMask = 0x03;
    form().JoystickInfo.SensorsPerAxis = 1;
}

void TestCalibrationStart::answerPing(quint8 code)
{
    fixture->receive(0xFFFF, {quint8(CMD_PING), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, code});
}

void TestCalibrationStart::answerAsJoystick(int sensors)
{
    // The function acts only on a queued request, so calling it again after an answer does nothing
    // until the wizard queues the next request.
    if (can().RequestState != REQUEST_QUEUED)
        return;
    const int command = can().RequestCommand;
    if (command == CMD_SELECT_SENSOR && can().RequestValue2 == SENSOR_COUNT_QUERY) {
        fixture->answerRequest(0x00, quint8(sensors), SENSOR_COUNT_QUERY);
    } else if (command == CMD_SELECT_SENSOR) {
        selected = can().RequestValue2;
        fixture->answerRequest(quint8(STATUS_SENSOR_OK + selected), 0, selected);
    } else if (command == CMD_READ_PARAM && selected >= 0) {
        // The value encodes sensor and ID: sensor 1 reading parameter 7 gets 107.
        fixture->answerRequest(quint8(STATUS_SENSOR_OK + selected), 0, 100 * selected + can().RequestArg);
    } else {
        fixture->dropRequest();
    }
}

// Each reply is given after a tick and consumed on the next one. Returns the number of ticks used,
// at most limit.
int TestCalibrationStart::readConfiguration(int sensors, int limit)
{
    int ticks = 0;
    while (wizard().Tag == 4 && ticks < limit) {
        tick();
        ++ticks;
        answerAsJoystick(sensors);
    }
    return ticks;
}

void TestCalibrationStart::operationModeWaitsForPowerOff()
{
    // With mode 0 and node state 2, page 0 waits with no request. When the state drops to 0, the
    // next tick moves to page 2.
    form().JoystickMode = 0;
    startAt(0);
    tick(20);
    QCOMPARE(wizard().Tag, 0);
    QCOMPARE(can().RequestState, REQUEST_IDLE);

    form().Nodes[1].State = 0;
    tick();
    QCOMPARE(wizard().Tag, 2);
    // Page 2's block runs in the same tick: the first ping is out.
    QCOMPARE(can().RequestState, REQUEST_SENT);
    QCOMPARE(can().RequestCommand, CMD_PING);
    // The bar counts ticks on page 2, and that page sets the timer to 200.
    QCOMPARE(MasterForm->ui->ProgressBar->value(), 1);
    QCOMPARE(wizard().CalibrationTimer->Frequency(), 200);
}

void TestCalibrationStart::programmingModeSkipsThePing()
{
    identify();
    // Mode 1 goes from page 0 straight to page 3 without pinging.
    form().JoystickMode = 1;
    startAt(0);
    tick();
    QCOMPARE(wizard().Tag, 3);
    QVERIFY(can().RequestCommand != CMD_PING);
    QCOMPARE(wizard().SubStep, 2); // sub-steps 0 and 1 passed in the same tick
    QCOMPARE(can().RequestState, REQUEST_QUEUED);
    QCOMPARE(can().RequestValue2, SENSOR_COUNT_QUERY);
}

void TestCalibrationStart::pingRefusedThenAccepted_data()
{
    QTest::addColumn<quint8>("refusal");
    QTest::addColumn<QString>("text");
    QTest::newRow("0x81") << quint8(0x81) << "Unsupported request!";
    QTest::newRow("0x82") << quint8(0x82) << "Unsupported command!";
    QTest::newRow("0x83") << quint8(0x83) << "Joystick busy!";
    QTest::newRow("0xFF") << quint8(0xFF) << "Access denied!";
    // An unlisted refusal code falls back to the not-responding text.
    QTest::newRow("other") << quint8(0x42) << "The Joystic not responding to the requests!";
}

void TestCalibrationStart::pingRefusedThenAccepted()
{
    QFETCH(quint8, refusal);
    QFETCH(QString, text);

    identify();
    // A non-default index proves that a successful ping resets SensorIndex to -1.
    wizard().SensorIndex = 4;
    startAt(2);
    // Each tick pings and the test refuses. After the fourth tick the wizard is still on page 2,
    // holds the refusal text and has pinged again.
    for (int i = 0; i < 3; ++i) {
        tick();
        QCOMPARE(can().RequestState, REQUEST_SENT);
        answerPing(refusal);
        QCOMPARE(can().RequestState, REQUEST_ANSWERED);
    }
    tick();
    QCOMPARE(wizard().Tag, 2);
    QCOMPARE(wizard().ErrorText, text);
    QCOMPARE(can().RequestState, REQUEST_SENT); // pinged again

    // The accepted ping moves to page 3 on the next tick, and the earlier ErrorText is kept.
    answerPing(0x80);
    tick();
    QCOMPARE(wizard().Tag, 3);
    QCOMPARE(wizard().SubStep, 0); // the tick ended with the page change
    QCOMPARE(wizard().SensorIndex, -1);
    QCOMPARE(can().RequestState, REQUEST_IDLE);
    QCOMPARE(wizard().ErrorText, text);
}

void TestCalibrationStart::pingUnansweredFails()
{
    startAt(2);
    // The bar value equals the tick count on page 2. Tick 5000, matching its maximum of 5000,
    // gives up and moves to page 50 with the not-responding text.
    tick(4999);
    QCOMPARE(wizard().Tag, 2);
    QCOMPARE(MasterForm->ui->ProgressBar->value(), 4999);
    tick();
    QCOMPARE(wizard().Tag, 50);
    QCOMPARE(can().RequestState, REQUEST_IDLE);
    QCOMPARE(MasterForm->ui->Label2->HTMLText(), QStringList{"The Joystic not responding to the requests!"});
    QCOMPARE(MasterForm->ui->Label1->text(), QStringLiteral("Connection FAILED ! "));
}

void TestCalibrationStart::knownIdentificationAsksOnlyForTheCount()
{
    identify();
    startAt(3);
    tick();
    QCOMPARE(can().RequestCommand, CMD_SELECT_SENSOR);
    QCOMPARE(can().RequestValue2, SENSOR_COUNT_QUERY);
    QCOMPARE(can().RequestNode, int(MainWindowFixture::Node));
    answerAsJoystick(3);
    QCOMPARE(wizard().SensorCount, 3);
    can().RequestState = REQUEST_QUEUED; // forced idle by the next tick
    tick();
    QCOMPARE(wizard().Tag, 4);
    QCOMPARE(can().RequestState, REQUEST_QUEUED); // page 4's first selection, in the same tick
    QCOMPARE(can().RequestValue2, 0);
    // Sensors below the reported count get State 1, the rest 0, and none has a selection yet.
    // Sensor 0's LED turns yellow.
    for (int s = 0; s < 6; ++s) {
        QCOMPARE(form().Sensors[size_t(s)].State, s < 3 ? 1 : 0);
        QCOMPARE(form().Sensors[size_t(s)].Selected, -1);
    }
    QCOMPARE(form().Sensors[0].Led->BrushColor(), QColor(0xFF, 0xFF, 0x00));
}

void TestCalibrationStart::identificationIsAskedFirst()
{
    // Without identify the firmware version is empty, so page 3 reads it before anything else.
    // Once the version is set, the next tick reads ID_CONFIGURATION and SubStep moves to 1.
    startAt(3);
    tick();
    QCOMPARE(can().RequestCommand, CMD_READ_PARAM);
    QCOMPARE(can().RequestArg, ID_FIRMWARE);
    fixture->dropRequest();
    form().JoystickInfo.FirmwareVersion = "1.B.3.007";
    tick();
    QCOMPARE(can().RequestArg, ID_CONFIGURATION);
    QCOMPARE(wizard().SubStep, 1);
}

void TestCalibrationStart::configurationOfTwoSensors()
{
    identify();
    startAt(3);
    tick();
    answerAsJoystick(2);
    tick();
    QCOMPARE(wizard().Tag, 4);
    // The bar maximum is 20 × 2 sensors = 40.
    QCOMPARE(MasterForm->ui->ProgressBar->maximum(), 40);
    answerAsJoystick(2);

    readConfiguration(2);
    QCOMPARE(wizard().Tag, 10);
    QCOMPARE(beeps, 1); // sensor 0 beeps until the joystick has selected it
    int named = 0;
    for (int s = 0; s < 2; ++s) {
        const auto &sensor = form().Sensors[size_t(s)];
        QCOMPARE(sensor.State, 2);
        // Sensor s + 6 holds a copy of sensor s, and each named slot's value must match in both.
        const auto &copy = form().Sensors[size_t(s + 6)];
        for (int j = 1; j < 20; ++j) {
            const auto &slot = sensor.Params[size_t(j)];
            if (slot.Name.isEmpty())
                continue;
            ++named;
            QCOMPARE(slot.State, 1);
            QCOMPARE(slot.Value, 100 * s + slot.ID);
            QCOMPARE(copy.Params[size_t(j)].Value, slot.Value);
        }
    }
    QVERIFY(named > 0);
    QCOMPARE(form().Sensors[2].State, 0);
}

void TestCalibrationStart::sensorWithoutNamedSlots()
{
    identify();
    // With every slot name cleared, sensor 0 has nothing to read, so page 4 ends one tick after
    // the selection is acknowledged.
    for (auto &slot : form().Sensors[0].Params)
        slot.Name.clear();
    startAt(3);
    tick();
    answerAsJoystick(1);
    tick();
    QCOMPARE(wizard().Tag, 4);
    answerAsJoystick(1); // selected
    tick();
    QCOMPARE(wizard().Tag, 10);
    QCOMPARE(form().Sensors[0].State, 2);
    QCOMPARE(can().RequestState, REQUEST_IDLE);
}

void TestCalibrationStart::sensorCountAboveTheModel()
{
    identify();
    startAt(3);
    tick();
    // The count of 9 is clamped to the 6 sensors the model holds, giving a bar maximum of 20 × 6 =
    // 120.
    answerAsJoystick(9);
    tick();
    QCOMPARE(wizard().Tag, 4);
    QCOMPARE(wizard().SensorCount, 6);
    QCOMPARE(MasterForm->ui->ProgressBar->maximum(), 120);
    answerAsJoystick(9);
    readConfiguration(9);
    QCOMPARE(wizard().Tag, 10);
}

// The moc include is required for the Q_OBJECT class declared in this file.
QTEST_MAIN(TestCalibrationStart)
#include "tst_calibrationstart.moc"
