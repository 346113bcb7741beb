#include "CalibrationMaster.h"
#include "JoystickDevice.h"
#include "JoystickProtocol.h"
#include "JoystickWatch.h"
#include "MainForm.h"
#include "MainWindowFixture.h"
#include "ProfileMaster.h"
#include "TVrHPTimer.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"
#include "ui_ProfileMaster.h"

#include <QTest>
#include <functional>
#include <memory>

using namespace JoystickProtocol;

namespace {

const QString Restarted = QStringLiteral("The Joystick was restarted!");
const QString Refusing = QStringLiteral("The Joystick refuses the requests!");
constexpr int Download = 0;
constexpr int Upload = 10;
constexpr int TickBound = 2000;
// Requests a wizard may still make once the joystick has restarted: the refusals it counts, and
// one in flight on either side of them.
constexpr int RequestsAfterRestart = JoystickWatch::RefusalLimit + 2;

} // namespace

// A joystick switched off and on behind a wizard's back comes up in operation mode with no sensor
// selected and answers every request about a sensor or a session with a refusal naming none. The
// simulated joystick answers the CAN window's mailbox in-process: each request the engine sends
// goes to it, its reply and its broadcasts come back through the dispatcher.
class TestRestartedJoystick : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void calibrationWizard_data();
    void calibrationWizard();
    void caughtJoystickIsNotTakenForRestarted();
    void profileWizard_data();
    void profileWizard();

private:
    TMForm &form() { return fixture->form(); }
    TTransMain &can() { return fixture->can(); }
    // The joystick caught at power-on earlier: in programming mode, and the model has heard so.
    void inProgrammingMode();
    // The request in the mailbox sent, answered and, unless it is a wizard's ping, decoded.
    void serve();
    void broadcast();
    // Ticks the wizard through `tick`, serving the joystick, until `done` or the bound.
    bool runUntil(const std::function<void()> &tick, const std::function<bool()> &done, bool heard = true);

    std::unique_ptr<MainWindowFixture> fixture;
    std::unique_ptr<JoystickDevice> joystick;
    int requests = 0;
};

void TestRestartedJoystick::init()
{
    fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture->ready());
    form().Nodes[1].Address = MainWindowFixture::Node;
    form().Nodes[1].State = 2;
    form().CurrentAxis = 0;
    requests = 0;
}

void TestRestartedJoystick::cleanup()
{
    QVERIFY2(fixture->messages.messages.isEmpty(), qPrintable(fixture->messages.texts().join('\n')));
    joystick.reset();
    fixture.reset();
}

void TestRestartedJoystick::inProgrammingMode()
{
    QVERIFY(joystick->answer({quint8(CMD_PING), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    broadcast();
    QCOMPARE(form().JoystickMode, 1);
}

void TestRestartedJoystick::serve()
{
    TTransMain &c = can();
    if (c.RequestState == REQUEST_QUEUED)
        c.ReadDeviceParametrsNumberTimer->fire();
    if (c.RequestState != REQUEST_SENT)
        return;
    ++requests;
    const auto reply = joystick->answer(c.RequestData);
    if (!reply)
        return;
    fixture->receive(0xFFFF, *reply);
    if (c.RequestCommand != CMD_PING)
        c.ReadDeviceParametrsNumberTimer->fire();
}

void TestRestartedJoystick::broadcast()
{
    for (const JoystickBroadcast &frame : joystick->broadcasts())
        fixture->receive(frame.code, frame.data);
}

bool TestRestartedJoystick::runUntil(const std::function<void()> &tick, const std::function<bool()> &done,
                                     bool heard)
{
    for (int t = 0; t < TickBound && !done(); ++t) {
        tick();
        serve();
        if (heard)
            broadcast();
    }
    return done();
}

void TestRestartedJoystick::calibrationWizard_data()
{
    QTest::addColumn<int>("page");       // where the joystick restarts: 4 reading, 10 before Set
    QTest::addColumn<bool>("restart");
    QTest::addColumn<bool>("heard");     // its operation mode reaches the model afterwards
    QTest::addColumn<int>("writeError"); // the joystick's answer to every write, naming the sensor
    QTest::addColumn<int>("endPage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("restarted while reading") << 4 << true << true << 0 << 50 << Restarted;
    QTest::newRow("restarted while reading, mode unheard") << 4 << true << false << 0 << 50 << Refusing;
    QTest::newRow("restarted before the filter is set") << 10 << true << false << 0 << 50 << Refusing;
    // A refusal that names the sensor keeps its own rule: the slot is no longer pending.
    QTest::newRow("writes refused for the sensor") << 10 << false << true << 0x31 << 11 << QString();
}

void TestRestartedJoystick::calibrationWizard()
{
    QFETCH(int, page);
    QFETCH(bool, restart);
    QFETCH(bool, heard);
    QFETCH(int, writeError);
    QFETCH(int, endPage);
    QFETCH(QString, reason);

    JoystickSettings settings;
    settings.axesMask = 0x01; // one sensor
    joystick = std::make_unique<JoystickDevice>(settings);
    inProgrammingMode();
    TMasterForm &wizard = *MasterForm;
    const auto tick = [&wizard] { wizard.CalibrationTimer->fire(); };
    wizard.Tag = 0;
    wizard.ShowStep();

    // Page 0 goes straight to the identification: the joystick is already in programming mode.
    const bool reached = runUntil(tick, [&] {
        return wizard.Tag == page && (page == 4 ? form().Sensors[0].Selected == 1 : wizard.SubStep == 1);
    });
    QVERIFY2(reached, qPrintable(QStringLiteral("page %1").arg(wizard.Tag)));
    if (restart)
        joystick->powerOn();
    joystick->faults().writeError = quint8(writeError);
    if (page == 10)
        wizard.NextButtonClick(); // "Set and Continue"
    const int before = requests;

    QVERIFY(runUntil(tick, [&] { return wizard.Tag != page; }, heard));
    QCOMPARE(wizard.Tag, endPage);
    if (reason.isEmpty())
        return;
    QVERIFY2(requests - before <= RequestsAfterRestart, qPrintable(QString::number(requests - before)));
    QCOMPARE(wizard.ErrorText, reason);
    QCOMPARE(wizard.ui->Label2->HTMLText(), QStringList{reason});
    QCOMPARE(wizard.ui->NextButton->text(), QStringLiteral("Try to connect again."));
    QCOMPARE(can().RequestState, REQUEST_IDLE);
    for (const auto &slot : form().Sensors[0].Params)
        QVERIFY(slot.State != 3); // no write left for the main window to offer for ever
}

// Right after the catch the model still holds the operation mode heard before the power-on: that
// is not a restart.
void TestRestartedJoystick::caughtJoystickIsNotTakenForRestarted()
{
    JoystickSettings settings;
    settings.axesMask = 0x01;
    joystick = std::make_unique<JoystickDevice>(settings);
    broadcast();
    QCOMPARE(form().JoystickMode, 0);
    form().Nodes[1].State = 0; // switched off
    TMasterForm &wizard = *MasterForm;
    const auto tick = [&wizard] { wizard.CalibrationTimer->fire(); };
    wizard.Tag = 0;
    wizard.ShowStep();
    tick();
    QCOMPARE(wizard.Tag, 2);

    joystick->powerOn();
    form().Nodes[1].State = 2;
    // No mode frame until the configuration read: the identification runs with the old mode.
    QVERIFY(runUntil(tick, [&] { return wizard.Tag == 4 || wizard.Tag == 50; }, false));
    QCOMPARE(wizard.Tag, 4);
    QCOMPARE(form().JoystickMode, 0);
    QVERIFY(runUntil(tick, [&] { return wizard.Tag == 10 || wizard.Tag == 50; }));
    QCOMPARE(wizard.Tag, 10);
    QCOMPARE(form().JoystickMode, 1);
}

void TestRestartedJoystick::profileWizard_data()
{
    QTest::addColumn<int>("startPage");
    QTest::addColumn<bool>("heard");
    QTest::addColumn<QString>("reason");
    QTest::newRow("download") << Download << true << Restarted;
    QTest::newRow("download, mode unheard") << Download << false << Refusing;
    QTest::newRow("upload, mode unheard") << Upload << false << Refusing;
}

void TestRestartedJoystick::profileWizard()
{
    QFETCH(int, startPage);
    QFETCH(bool, heard);
    QFETCH(QString, reason);

    joystick = std::make_unique<JoystickDevice>();
    inProgrammingMode();
    TProfMasterForm &wizard = *ProfMasterForm;
    const auto tick = [&wizard] { wizard.CalibrationTimer->fire(); };
    form().ShowProfileWizard(startPage);
    const int transferPage = startPage + 4;
    QVERIFY(runUntil(tick, [&] { return wizard.Tag == transferPage && wizard.NextIndex >= 10; }));

    joystick->powerOn();
    const int before = requests;
    QVERIFY(runUntil(tick, [&] { return wizard.Tag != transferPage; }, heard));
    QCOMPARE(wizard.Tag, 50);
    QVERIFY2(requests - before <= RequestsAfterRestart, qPrintable(QString::number(requests - before)));
    QCOMPARE(wizard.ErrorText, reason);
    QCOMPARE(wizard.ui->Label2->text(), reason);
    QVERIFY(!wizard.CalibrationTimer->Enabled());
    QCOMPARE(can().RequestState, REQUEST_IDLE);
}

QTEST_MAIN(TestRestartedJoystick)
#include "tst_restartedjoystick.moc"
