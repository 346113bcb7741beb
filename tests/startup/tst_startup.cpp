#include "ActivationWatch.h"
#include "CalibrationMaster.h"
#include "Clock.h"
#include "ExeInfo.h"
#include "MainForm.h"
#include "MessageRecorder.h"
#include "ProfileMaster.h"
#include "TVrBlinkLed.h"
#include "TarvixProgram.h"
#include "TestDatabase.h"
#include "TransmissionStend.h"
#include "ui_MainForm.h"
#include "ui_TransmissionStend.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QXYSeries>
#include <QtTest>

namespace {
bool anyWindowVisible()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            return true;
    return false;
}
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createsTheFourWindows();
    void modelDefaults();
    void indicatorLedsPlaced();
    void missingDatabaseEndsStartup();
    void runsUntilMainWindowCloses();
    void addressEditorSetsJoystickNode();
    void activationSources_data();
    void activationSources();
    void activationCopiesFrameList();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MessageRecorder> m_recorder;
};

void TestStartup::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    ExeInfo::setExecutablePath(m_dir->filePath(QStringLiteral("Tarvix")));
    Clock::setTickCount(1000);
    Clock::setTimeOfDay(QTime(10, 0));
    m_recorder = std::make_unique<MessageRecorder>();
    QCOMPARE(makeDatabase(m_dir->path()), QString());
}

void TestStartup::cleanup()
{
    DestroyWindows();
    m_recorder.reset();
    ExeInfo::setExecutablePath({});
    m_dir.reset();
}

void TestStartup::createsTheFourWindows()
{
    QVERIFY(CreateWindows());
    QVERIFY(MForm && TransMain && ProfMasterForm && MasterForm);
    QVERIFY(!anyWindowVisible()); // the loop shows the main window, nothing before
    QVERIFY(m_recorder->messages.isEmpty());
    QCOMPARE(MForm->windowTitle(), QStringLiteral("Tarvix - v.1.0.3.1"));
    DestroyWindows();
    QVERIFY(!MForm && !TransMain && !ProfMasterForm && !MasterForm);
}

void TestStartup::modelDefaults()
{
    QVERIFY(CreateWindows());
    const TMForm &m = *MForm;
    QCOMPARE(m.AxisValue, (std::array<int, 3>{0, 0, 0}));
    QCOMPARE(m.AxisLive, (std::array<int, 3>{0, 0, 0}));
    QCOMPARE(m.CurrentAxis, 1);
    QCOMPARE(m.ClampLowVolts, 0.5);
    QCOMPARE(m.ClampHighVolts, 4.5);
    QCOMPARE(m.CurrentSensor, -1);
    QCOMPARE(m.JoystickMode, -1);
    QCOMPARE(m.SaveDone, 0);
    QCOMPARE(m.DotSize, 11);
    for (const auto &row : m.ProfileTable)
        for (const auto &entry : row)
            QCOMPARE(entry.Value, -300);
    QCOMPARE(m.Nodes[0].Address, 0);
    QCOMPARE(m.Nodes[1].Address, 0x31);
    QCOMPARE(m.Nodes[2].Address, 0x56);
    for (const auto &node : m.Nodes) {
        QCOMPARE(node.WarnAfter, 1000u);
        QCOMPARE(node.LostAfter, 2000u);
        QCOMPARE(node.State, 0);
    }
    QVERIFY(m.JoystickInfo.FirmwareVersion.isEmpty());
    QCOMPARE(m.JoystickInfo.AxesMask, 0);
    for (const auto &sensor : m.Sensors) {
        QCOMPARE(sensor.Axis, 0);
        QCOMPARE(sensor.State, 0);
    }
    QVERIFY(!m.ui->ButtonX->isEnabled() && !m.ui->ButtonY->isEnabled()
            && !m.ui->ButtonZ->isEnabled());
    QCOMPARE(m.ui->ControlIDEdit->text(), QStringLiteral("0x31"));
    QCOMPARE(m.Series1->count(), 11);
}

void TestStartup::indicatorLedsPlaced()
{
    QVERIFY(CreateWindows());
    const auto &info = MForm->JoystickInfo;
    const std::array<TVrBlinkLed *, 8> buttons{
        MForm->ui->LeftButtonL, MForm->ui->RightButtonL, MForm->ui->TrigerButtonL,
        MForm->ui->ButtonL3,    MForm->ui->ButtonL4,     MForm->ui->ButtonL5,
        MForm->ui->ButtonL6,    MForm->ui->ButtonL7};
    QCOMPARE(info.ButtonLeds, buttons);
    const int width = MForm->ui->Buttons->width();
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(info.AuxLeds[k]->objectName(), QStringLiteral("AuxIn%1Led").arg(k));
        for (TVrBlinkLed *led : {info.ButtonLeds[k], info.AuxLeds[k]})
            QCOMPARE(led->pos(), QPoint((width - led->width()) / 2, 20 + 55 * k));
    }
}

void TestStartup::missingDatabaseEndsStartup()
{
    const QString file = QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("jconfig.ABS")));
    QVERIFY(QFile::remove(file));
    QCOMPARE(startTarvix(), 0);
    QCOMPARE(m_recorder->texts(),
             QStringList{QStringLiteral("ABSDatabase: Database file '%1' does not exist").arg(file)});
    QCOMPARE(m_recorder->messages.first().icon, Dialogs::Icon::Error);
    QVERIFY(!anyWindowVisible());
    QVERIFY(!MForm && !TransMain && !ProfMasterForm && !MasterForm);
}

void TestStartup::runsUntilMainWindowCloses()
{
    bool shownMaximized = false;
    QTimer::singleShot(0, [&] {
        shownMaximized = MForm && MForm->isVisible() && MForm->isMaximized();
        if (MForm)
            MForm->close();
    });
    QCOMPARE(startTarvix(), 0);
    QVERIFY(shownMaximized);
    QVERIFY(!MForm);
}

void TestStartup::addressEditorSetsJoystickNode()
{
    QVERIFY(CreateWindows());
    MForm->ui->ControlIDEdit->setValue(0xA7);
    QCOMPARE(MForm->Nodes[1].Address, 0xA7);
    MForm->ui->ControlIDEdit->setValue(300); // the editor holds 0..255
    QCOMPARE(MForm->Nodes[1].Address, 0xFF);
    MForm->FormActivate(MForm);
    QCOMPARE(MForm->Nodes[1].Address, 0xFF);
    QCOMPARE(MForm->Nodes[0].Address, 0);
}

void TestStartup::activationSources_data()
{
    // Windows: m the watched main window, w a wizard, c the modal CAN window, b a message box,
    // '-' another program.
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<int>("runs");
    QTest::newRow("first show") << "m" << 1;
    QTest::newRow("back from a wizard") << "mwm" << 2;
    QTest::newRow("to and fro beside an open wizard") << "mwmwm" << 3;
    QTest::newRow("after the CAN window") << "mcm" << 1;
    QTest::newRow("after a message box") << "mbm" << 1;
    QTest::newRow("back from another program") << "m-m" << 1;
    QTest::newRow("wizard, message box, main") << "mwbm" << 1;
    QTest::newRow("another program while the wizard was active") << "mw-m" << 2;
    QTest::newRow("activated again while active") << "mm" << 1;
}

void TestStartup::activationSources()
{
    QFETCH(QString, sequence);
    QFETCH(int, runs);
    QWidget main, wizard, canWindow;
    QMessageBox box;
    const std::map<QChar, QWidget *> windows{
        {'m', &main}, {'w', &wizard}, {'c', &canWindow}, {'b', &box}, {'-', nullptr}};
    for (QWidget *w : {&main, &wizard, &canWindow, static_cast<QWidget *>(&box)})
        w->show();
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(nullptr);

    ActivationWatch watch(&main, [&](const QWidget *previous) { return previous == &wizard; });
    QSignalSpy spy(&watch, &ActivationWatch::activated);
    for (QChar step : sequence)
        QApplication::setActiveWindow(windows.at(step));
    QCOMPARE(spy.count(), runs);
}

void TestStartup::activationCopiesFrameList()
{
    QVERIFY(CreateWindows());
    MForm->show();
    MasterForm->show();
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(MasterForm);
    auto *item = new QTreeWidgetItem(TransMain->ui->lstMessages);
    for (int column = 0; column < 5; ++column)
        item->setText(column, QStringLiteral("cell %1").arg(column));
    QApplication::setActiveWindow(MForm);
    QCOMPARE(MForm->ui->lstMessages->topLevelItemCount(), TransMain->ui->lstMessages->topLevelItemCount());
    QCOMPARE(MForm->ui->lstMessages->topLevelItem(MForm->ui->lstMessages->topLevelItemCount() - 1)
                 ->text(3),
             QStringLiteral("cell 3"));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
