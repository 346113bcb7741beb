#include "CalibrationMaster.h"
#include "MainForm.h"
#include "MainWindowFixture.h"
#include "ProfileMaster.h"
#include "TransmissionStend.h"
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

private:
    TMForm &form() { return fixture->form(); }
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
    form().show();
    launcher->click();
    QVERIFY(QTest::qWaitForWindowActive(target));
    form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form()));
    QVERIFY(target->isVisible());

    launcher->click();
    QVERIFY(QTest::qWaitForWindowActive(target));
    QCOMPARE(wizard == QLatin1String("TMasterForm") ? MasterForm->Tag : ProfMasterForm->Tag, page);
}

QTEST_MAIN(TestLaunchers)
#include "tst_launchers.moc"
