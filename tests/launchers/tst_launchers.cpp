/*
 * Clicks the main window's launcher buttons and checks the windows they open and the request state
 * of the CAN object. The windows are reached through the globals MasterForm, ProfMasterForm and
 * TransMain. init builds a new MainWindowFixture for each test and cleanup destroys it, so every
 * test starts from the state the fixture sets up. A wizard's Tag holds its page: tests first set
 * it to a value that no case expects, so a match afterwards shows that the launcher set it.
 */
#include "CalibrationMaster.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "MainWindowFixture.h"
#include "ProfileMaster.h"
#include "TVrHPTimer.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"
#include "ui_ProfileMaster.h"
#include "ui_MainForm.h"

#include <QTest>
#include <QTimer>
#include <memory>

class TestLaunchers : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void profileButtonsEnabledAtStart();
    void profileWizard_data();
    void profileWizard();
    void calibrationRestartsAndResetsSensors();
    void canWindowIsModal();
    void wizardLaunchedAgainComesToFront_data();
    void wizardLaunchedAgainComesToFront();
    void stoppedWizardHandsBackThePing_data();
    void stoppedWizardHandsBackThePing();

private:
    // The accessors dereference the fixture, so they work only between init and cleanup.
    TMForm &form() { return fixture->form(); }
    TTransMain &can() { return fixture->can(); }
    Ui::TMForm &ui() { return *fixture->form().ui; }

    std::unique_ptr<MainWindowFixture> fixture;
};

void TestLaunchers::init()
{
    fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture->ready());
}

void TestLaunchers::cleanup()
{
    fixture.reset();
}

void TestLaunchers::profileButtonsEnabledAtStart()
{
    QVERIFY(ui().Button21->isEnabled());
    QVERIFY(ui().Button22->isEnabled());
    QVERIFY(ui().Button6->isEnabled());
    QVERIFY(ui().Button7->isEnabled());
}

void TestLaunchers::profileWizard_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("page");
    QTest::newRow("Download profile") << "Button21" << 0;
    QTest::newRow("Upload profile") << "Button22" << 10;
}

void TestLaunchers::profileWizard()
{
    QFETCH(QString, button);
    QFETCH(int, page);
    // 33 is neither expected page, so the comparison proves the click set Tag.
    ProfMasterForm->Tag = 33;
    form().findChild<QPushButton *>(button)->click();
    QCOMPARE(ProfMasterForm->Tag, page);
    QVERIFY(ProfMasterForm->isVisible());
    QVERIFY(!ProfMasterForm->isModal());
}

// The wizard starts over at page 0 and sensors 0..5 lose their state, selection, calibration
// mark and axis; the reference records 6..11 keep theirs.
void TestLaunchers::calibrationRestartsAndResetsSensors()
{
    MasterForm->Tag = 25;
    for (auto &sensor : form().Sensors)
        sensor = {2, 1, 10, 2, 700, nullptr, {}};
    ui().Button7->click();
    QCOMPARE(MasterForm->Tag, 0);
    QVERIFY(MasterForm->isVisible());
    QVERIFY(!MasterForm->isModal());
    for (int s = 0; s < 12; ++s) {
        const auto &sensor = form().Sensors[s];
        const bool reset = s < 6;
        QCOMPARE(sensor.State, reset ? 0 : 2);
        QCOMPARE(sensor.Selected, reset ? 0 : 1);
        QCOMPARE(sensor.Calibrated, reset ? 0 : 10);
        QCOMPARE(sensor.Axis, reset ? -1 : 2);
        QCOMPARE(sensor.LiveValue, 700);
    }
}

// The main window waits in the click until the CAN window is closed.
void TestLaunchers::canWindowIsModal()
{
    bool shownModal = false;
    // With TransMain as context, the timer fires inside the dialog's modal loop; reject ends that
    // loop so that click() can return and the checks run.
    QTimer::singleShot(0, TransMain, [&shownModal] {
        shownModal = TransMain->isVisible() && TransMain->isModal();
        TransMain->reject();
    });
    ui().Button6->click();
    QVERIFY(shownModal);
    QVERIFY(!TransMain->isVisible());
}

void TestLaunchers::wizardLaunchedAgainComesToFront_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("wizard");
    QTest::addColumn<int>("page");
    QTest::newRow("Dorezadarud Aviroz") << "Button7" << "TMasterForm" << 0;
    QTest::newRow("SAVE ALL") << "Button12" << "TMasterForm" << 22;
    QTest::newRow("Download profile") << "Button21" << "TProfMasterForm" << 0;
    QTest::newRow("Upload profile") << "Button22" << "TProfMasterForm" << 10;
}

// A wizard left open behind the main window and launched again restarts in front, active.
void TestLaunchers::wizardLaunchedAgainComesToFront()
{
    QFETCH(QString, button);
    QFETCH(QString, wizard);
    QFETCH(int, page);
    QWidget *target = wizard == QLatin1String("TMasterForm") ? static_cast<QWidget *>(MasterForm)
                                                             : ProfMasterForm;
    auto *launcher = form().findChild<QPushButton *>(button);
    const auto launch = [this, launcher] {
        form().CurrentSensor = 0; // SAVE ALL needs a chosen sensor
        launcher->click();
    };
    form().show();
    launch();
    // qWaitForWindowActive needs the window shown and activated by the platform; the main window
    // is shown first so the wizard has something to come in front of.
    QVERIFY(QTest::qWaitForWindowActive(target));
    form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form()));
    QVERIFY(target->isVisible());

    launch();
    QVERIFY(QTest::qWaitForWindowActive(target));
    // Tag is checked after the second launch, e.g. 22 for SAVE ALL, so the relaunch also resets
    // the page.
    QCOMPARE(wizard == QLatin1String("TMasterForm") ? MasterForm->Tag : ProfMasterForm->Tag, page);
}

void TestLaunchers::stoppedWizardHandsBackThePing_data()
{
    QTest::addColumn<QString>("wizard");
    QTest::addColumn<int>("page"); // the page that pings the joystick at power-on
    QTest::addColumn<QString>("stop");
    // Three ways to stop times three wizards give nine rows.
    for (const char *stop : {"Exit", "closed", "launched again"}) {
        QTest::addRow("calibration, %s", stop) << "calibration" << 2 << stop;
        QTest::addRow("download, %s", stop) << "download" << 2 << stop;
        QTest::addRow("upload, %s", stop) << "upload" << 12 << stop;
    }
}

// A wizard stopped while its ping waits for the joystick leaves the mailbox free: the main
// window's requests go out again.
void TestLaunchers::stoppedWizardHandsBackThePing()
{
    QFETCH(QString, wizard);
    QFETCH(int, page);
    QFETCH(QString, stop);
    using namespace JoystickProtocol;
    const bool calibration = wizard == QLatin1String("calibration");
    QDialog *window = calibration ? static_cast<QDialog *>(MasterForm) : ProfMasterForm;
    QPushButton *exitButton = calibration ? MasterForm->ui->ExitButton : ProfMasterForm->ui->ExitButton;
    QPushButton *launcher = calibration ? ui().Button7 : wizard == QLatin1String("download") ? ui().Button21 : ui().Button22;
    // Tag and ShowStep put the wizard on its ping page; the timer is disabled so that the one
    // direct call to its handler is the only tick, and it sends the ping.
    if (calibration) {
        MasterForm->Tag = page;
        MasterForm->ShowStep();
        MasterForm->CalibrationTimer->setEnabled(false);
        MasterForm->CalibrationTimerHighPrecisionTimer();
    } else {
        ProfMasterForm->Tag = page;
        ProfMasterForm->ShowStep();
        ProfMasterForm->CalibrationTimer->setEnabled(false);
        ProfMasterForm->CalibrationTimerHighPrecisionTimer();
    }
    window->show();
    // A sent ping leaves the CAN object waiting, so requests from the main window could not go out
    // yet.
    QCOMPARE(can().RequestState, int(REQUEST_SENT));
    QCOMPARE(can().RequestCommand, int(CMD_PING));

    if (stop == QLatin1String("Exit"))
        exitButton->click();
    else if (stop == QLatin1String("closed"))
        window->close();
    else
        launcher->click();
    // Whichever way the wizard was stopped, the request state must be back to idle at once.
    QCOMPARE(can().RequestState, int(REQUEST_IDLE));

    form().CurrentSensor = 0;
    // Sensor 0 is chosen and its VOQ slot named before the Set button is pressed.
    form().Sensors[0].Params[JoystickModel::VoqSlot].Name = QStringLiteral("VOQ");
    ui().Button10->click(); // "Set" of VOQ
    // A queued parameter write shows that the main window can send requests again.
    QCOMPARE(can().RequestState, int(REQUEST_QUEUED));
    QCOMPARE(can().RequestCommand, int(CMD_WRITE_PARAM));
}

QTEST_MAIN(TestLaunchers)
#include "tst_launchers.moc"
