#include "CalibrationMaster.h"
#include "JoystickDevice.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "MainWindowFixture.h"
#include "ProfileMaster.h"
#include "TTimer.h"
#include "TVrHPTimer.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"

#include <QTest>
#include <functional>
#include <memory>

using namespace JoystickProtocol;

namespace {

constexpr int TickBound = 2000;
constexpr int AskingTicks = 25;
constexpr int UntouchedSensor = 2; // the wizards' pages below never work on it
constexpr int SetupSlot = 4;       // SENS, as "Set" on the Setup page marks it
constexpr int SetupValue = 1234;

enum Trouble { LimitsRefused, CompensationModeRefused, RestartedWhileReading, RestartedBeforeTheFilter };
enum ProfileTransfer { Download = 0, Upload = 10 };

} // namespace

// Both wizards against a joystick that refuses what a page asks for or restarts behind their
// back: the page asks again on every tick for as long as the joystick answers so, nothing the user
// left pending is dropped, and Exit leaves. The simulated joystick answers the CAN window's mailbox
// in-process: each request the engine sends goes to it, its reply and broadcasts come back through
// the dispatcher.
class TestRefusingJoystick : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void calibrationAsksOn_data();
    void calibrationAsksOn();
    void profileWizardAsksOn_data();
    void profileWizardAsksOn();

private:
    TMForm &form() { return fixture->form(); }
    TTransMain &can() { return fixture->can(); }
    TMasterForm &wizard() { return *MasterForm; }
    void inProgrammingMode();
    void identified();
    // The calibration wizard on the page the trouble meets, with the trouble made.
    void meet(Trouble trouble);
    void openPage(int page, int sensor);
    // The request in the mailbox sent, answered and, unless it is a wizard's ping, decoded; the
    // request as it went out.
    QList<int> serve();
    void broadcast();
    bool runUntil(const std::function<void()> &tick, const std::function<bool()> &done);
    // What the user marked on the Setup page while the wizard ran.
    void setOnSetupPage();
    void verifySetupWritePending();

    std::unique_ptr<MainWindowFixture> fixture;
    std::unique_ptr<JoystickDevice> joystick;
};

void TestRefusingJoystick::init()
{
    fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture->ready());
    form().Nodes[1].Address = MainWindowFixture::Node;
    form().Nodes[1].State = 2;
    form().CurrentAxis = 0;
    joystick = std::make_unique<JoystickDevice>();
}

void TestRefusingJoystick::cleanup()
{
    QVERIFY2(fixture->messages.messages.isEmpty(), qPrintable(fixture->messages.texts().join('\n')));
    joystick.reset();
    fixture.reset();
}

void TestRefusingJoystick::inProgrammingMode()
{
    QVERIFY(joystick->answer({quint8(CMD_PING), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    broadcast();
    QCOMPARE(form().JoystickMode, 1);
}

// Three sensors, one per axis, read as page 4 leaves them.
void TestRefusingJoystick::identified()
{
    form().JoystickInfo.SensorsPerAxis = 1;
    wizard().SensorCount = 3;
    for (int s = 0; s < 3; ++s) {
        form().Sensors[size_t(s)].State = 2;
        form().Sensors[size_t(s)].Axis = s;
        for (auto &slot : form().Sensors[size_t(s)].Params)
            slot.State = 1;
    }
}

void TestRefusingJoystick::openPage(int page, int sensor)
{
    wizard().SensorIndex = sensor;
    wizard().Tag = page;
    wizard().ShowStep();
    wizard().CalibrationTimer->setEnabled(false);
}

QList<int> TestRefusingJoystick::serve()
{
    TTransMain &c = can();
    if (c.RequestState == REQUEST_QUEUED)
        c.ReadDeviceParametrsNumberTimer->fire();
    if (c.RequestState != REQUEST_SENT)
        return {};
    const QList<int> sent{c.RequestCommand, c.RequestArg, c.RequestValue1, c.RequestValue2};
    if (const auto reply = joystick->answer(c.RequestData)) {
        fixture->receive(0xFFFF, *reply);
        if (c.RequestCommand != CMD_PING)
            c.ReadDeviceParametrsNumberTimer->fire();
    }
    return sent;
}

void TestRefusingJoystick::broadcast()
{
    for (const JoystickBroadcast &frame : joystick->broadcasts())
        fixture->receive(frame.code, frame.data);
}

bool TestRefusingJoystick::runUntil(const std::function<void()> &tick, const std::function<bool()> &done)
{
    for (int t = 0; t < TickBound && !done(); ++t) {
        tick();
        serve();
        broadcast();
    }
    return done();
}

void TestRefusingJoystick::setOnSetupPage()
{
    auto &slot = form().Sensors[UntouchedSensor].Params[SetupSlot];
    slot.State = JoystickModel::WritePending;
    slot.Value = SetupValue;
}

void TestRefusingJoystick::verifySetupWritePending()
{
    const auto &slot = form().Sensors[UntouchedSensor].Params[SetupSlot];
    QCOMPARE(slot.State, JoystickModel::WritePending);
    QCOMPARE(slot.Value, SetupValue);
}

void TestRefusingJoystick::meet(Trouble trouble)
{
    const auto tick = [this] { wizard().CalibrationTimer->fire(); };
    switch (trouble) {
    case LimitsRefused:
        joystick->faults().refuseLimits = true;
        identified();
        openPage(28, 0);
        wizard().SubStep = 3; // both limits measured
        wizard().SampleHistory[0][0][3] = 900;
        wizard().SampleHistory[0][0][4] = 100;
        break;
    case CompensationModeRefused:
        joystick->faults().refuseCompensationMode = true;
        identified();
        wizard().CompModeOn = 0;
        openPage(30, 1);
        break;
    case RestartedWhileReading:
        wizard().Tag = 0;
        wizard().ShowStep();
        QVERIFY(runUntil(tick, [this] { return wizard().Tag == 4 && form().Sensors[0].Selected == 1; }));
        joystick->powerOn();
        break;
    case RestartedBeforeTheFilter:
        wizard().Tag = 0;
        wizard().ShowStep();
        QVERIFY(runUntil(tick, [this] { return wizard().Tag == 10 && wizard().SubStep == 1; }));
        joystick->powerOn();
        wizard().NextButtonClick(); // "Set and Continue"
        break;
    }
}

void TestRefusingJoystick::calibrationAsksOn_data()
{
    QTest::addColumn<int>("trouble");
    QTest::addColumn<int>("page");
    QTest::addColumn<QList<int>>("request"); // what the page sends again and again, where the row knows it
    // The limits narrowed by 5 % of their span, the same two every time.
    QTest::newRow("limits refused") << int(LimitsRefused) << 28
                                    << QList<int>{CMD_SET_LIMITS, 0, 860, 140};
    QTest::newRow("compensation mode refused")
        << int(CompensationModeRefused) << 30 << QList<int>{CMD_COMPENSATION_MODE, 255, 255, 255};
    // The joystick has forgotten its sensor: a refusal that names none leaves the slot as it was,
    // and the same slot is read, or written, again and again.
    QTest::newRow("restarted while reading") << int(RestartedWhileReading) << 4 << QList<int>{};
    QTest::newRow("restarted before the filter is set")
        << int(RestartedBeforeTheFilter) << 10 << QList<int>{};
}

void TestRefusingJoystick::calibrationAsksOn()
{
    QFETCH(int, trouble);
    QFETCH(int, page);
    QFETCH(QList<int>, request);

    inProgrammingMode();
    meet(Trouble(trouble));
    if (QTest::currentTestFailed())
        return;
    setOnSetupPage();
    for (int t = 0; t < AskingTicks; ++t) {
        wizard().CalibrationTimer->fire();
        const QList<int> sent = serve();
        broadcast();
        QCOMPARE(wizard().Tag, page);
        if (request.isEmpty())
            request = sent;
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent, request);
    }
    QCOMPARE(wizard().ErrorText, QString());
    verifySetupWritePending();

    wizard().show();
    wizard().ExitButtonClick();
    QVERIFY(!wizard().isVisible());
    QVERIFY(!wizard().CalibrationTimer->Enabled());
    QVERIFY(form().Timer1->Enabled());
    verifySetupWritePending();
}

void TestRefusingJoystick::profileWizardAsksOn_data()
{
    QTest::addColumn<int>("startPage");
    QTest::newRow("download") << int(Download);
    QTest::newRow("upload") << int(Upload);
}

// Restarted in the middle of a transfer, the joystick refuses every entry for want of a session:
// the page asks on, the entry it is at unchanged, until Exit.
void TestRefusingJoystick::profileWizardAsksOn()
{
    QFETCH(int, startPage);

    inProgrammingMode();
    TProfMasterForm &profile = *ProfMasterForm;
    const auto tick = [&profile] { profile.CalibrationTimer->fire(); };
    form().ShowProfileWizard(startPage);
    const int transferPage = startPage + 4;
    QVERIFY(runUntil(tick, [&] { return profile.Tag == transferPage && profile.NextIndex >= 10; }));

    joystick->powerOn();
    setOnSetupPage();
    tick();
    serve();
    const quint32 at = profile.NextIndex;
    int asked = 0;
    for (int t = 0; t < AskingTicks; ++t) {
        tick();
        asked += serve().isEmpty() ? 0 : 1;
        broadcast();
        QCOMPARE(profile.Tag, transferPage);
        QCOMPARE(profile.NextIndex, at);
    }
    QCOMPARE(asked, AskingTicks);
    verifySetupWritePending();

    profile.ExitButtonClick();
    QVERIFY(!profile.isVisible());
    QVERIFY(!profile.CalibrationTimer->Enabled());
    verifySetupWritePending();
}

QTEST_MAIN(TestRefusingJoystick)
#include "tst_refusingjoystick.moc"
