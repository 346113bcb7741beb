/*
 * Tests start-up: CreateWindows building four windows in a fixed order, their initial model values
 * and LED layout, and startTarvix either ending on a missing database or running until the main
 * window closes. It also checks which activations of a watched window ActivationWatch reports.
 * Each test gets a fresh program directory holding a database, fixed clock values and a
 * MessageRecorder that captures message boxes instead of showing them. cleanup destroys whatever
 * windows a test left. The tests read the window globals MForm, TransMain, ProfMasterForm and
 * MasterForm directly.
 */
#include "ActivationWatch.h"
#include "Application.h"
#include "CalibrationMaster.h"
#include "Clock.h"
#include "Exceptions.h"
#include "MainForm.h"
#include "MessageRecorder.h"
#include "ProfileMaster.h"
#include "ProgramDirectory.h"
#include "TVrBlinkLed.h"
#include "TarvixProgram.h"
#include "TestDatabase.h"
#include "TransmissionStend.h"
#include "ui_MainForm.h"
#include "ui_TransmissionStend.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <QXYSeries>
#include <QtTest>
#include <algorithm>
#include <stdexcept>

namespace {
// Proves that nothing is shown before the event loop starts or after a failed start.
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
    void windowsCreatedInOrder();
    void otherConstructorExceptionsShown();
    void modelDefaults();
    void indicatorLedsPlaced();
    void missingDatabaseEndsStartup();
    void runsUntilMainWindowCloses();
    void addressEditorSetsJoystickNode();
    void activationSources_data();
    void activationSources();
    void activationCopiesFrameList();

private:
    // Reset in cleanup only after DestroyWindows, so the windows go before the recorder and the
    // directory they were made with.
    std::unique_ptr<ProgramDirectory> m_dir;
    std::unique_ptr<MessageRecorder> m_recorder;
};

void TestStartup::init()
{
    m_dir = std::make_unique<ProgramDirectory>();
    QVERIFY(m_dir->isValid());
    // Fixed before any window exists, so every window reads the same tick count and time of day.
    Clock::setTickCount(1000);
    Clock::setTimeOfDay(QTime(10, 0));
    m_recorder = std::make_unique<MessageRecorder>();
    // makeDatabase returns an empty string on success and an error text otherwise, so a failure
    // prints its reason.
    QCOMPARE(makeDatabase(m_dir->path()), QString());
}

void TestStartup::cleanup()
{
    DestroyWindows();
    m_recorder.reset();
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
    // DestroyWindows nulls every global, which the checks in later tests rely on.
    QVERIFY(!MForm && !TransMain && !ProfMasterForm && !MasterForm);
}

namespace {
// Records the top-level widgets in the order of their creation (the Create event every widget
// receives while it is constructed).
class CreationRecorder : public QObject
{
public:
    QList<const QObject *> created;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // isWindow limits the record to top-level widgets. Returning false lets every event pass
        // on unchanged.
        if (event->type() == QEvent::Create && object->isWidgetType()
            && static_cast<QWidget *>(object)->isWindow())
            created.append(object);
        return false;
    }
};
} // namespace

void TestStartup::windowsCreatedInOrder()
{
    CreationRecorder recorder;
    // Installed on the application so it sees events for every object, and removed right away so
    // later tests run without it.
    qApp->installEventFilter(&recorder);
    const bool created = CreateWindows();
    qApp->removeEventFilter(&recorder);
    QVERIFY(created);
    // The last creation at each window's address is the window's own.
    const QList<qsizetype> order{recorder.created.lastIndexOf(MForm),
                                 recorder.created.lastIndexOf(TransMain),
                                 recorder.created.lastIndexOf(ProfMasterForm),
                                 recorder.created.lastIndexOf(MasterForm)};
    // The positions must all be found, ascending and pairwise distinct: 0, 3, 5, 9 passes, while
    // an equal or earlier position for a later window fails.
    QVERIFY2(order[0] >= 0 && std::is_sorted(order.cbegin(), order.cend())
                 && std::adjacent_find(order.cbegin(), order.cend()) == order.cend(),
             qPrintable(QStringLiteral("creation positions %1 %2 %3 %4")
                            .arg(order[0]).arg(order[1]).arg(order[2]).arg(order[3])));
    // MForm is the first window made and becomes the application's main window.
    QCOMPARE(MForm->metaObject()->className(), "TMForm");
    QCOMPARE(TransMain->metaObject()->className(), "TTransMain");
    QCOMPARE(ProfMasterForm->metaObject()->className(), "TProfMasterForm");
    QCOMPARE(MasterForm->metaObject()->className(), "TMasterForm");
}

void TestStartup::otherConstructorExceptionsShown()
{
    // The handler CreateWindows uses: a framework exception shows its text, anything else an
    // empty text, each in one error box.
    try {
        throw EDatabaseError(QStringLiteral("ABSDatabase: engine text"));
    } catch (...) {
        Application::HandleException();
    }
    try {
        throw std::runtime_error("not the framework's");
    } catch (...) {
        Application::HandleException();
    }
    try {
        throw 42;
    } catch (...) {
        Application::HandleException();
    }
    // Three throws give three boxes in throw order, and only the EDatabaseError keeps its text.
    QCOMPARE(m_recorder->texts(),
             (QStringList{QStringLiteral("ABSDatabase: engine text"), QString(), QString()}));
    for (const auto &message : m_recorder->messages)
        QCOMPARE(message.icon, Dialogs::Icon::Error);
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
    // Every entry of every profile row starts at -300.
    for (const auto &row : m.ProfileTable)
        for (const auto &entry : row)
            QCOMPARE(entry.Value, -300);
    QCOMPARE(m.Nodes[0].Address, 0);
    QCOMPARE(m.Nodes[1].Address, 0x31);
    QCOMPARE(m.Nodes[2].Address, 0x56);
    // All three nodes share the same warn and loss times and start in state 0.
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
    // The group boxes are 72 wide at design and the LEDs 60: Left = (72 - 60) / 2 = 6.
    QCOMPARE(MForm->ui->Buttons->width(), 72);
    QCOMPARE(MForm->ui->GroupBox4->width(), 72);
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(info.AuxLeds[k]->objectName(), QStringLiteral("AuxIn%1Led").arg(k));
        for (TVrBlinkLed *led : {info.ButtonLeds[k], info.AuxLeds[k]}) {
            QCOMPARE(led->width(), 60);
            // Both columns share one layout, with each LED 55 pixels below the one before,
            // starting at 20: k = 2 sits at (6, 130).
            QCOMPARE(led->pos(), QPoint(6, 20 + 55 * k));
        }
    }
}

void TestStartup::missingDatabaseEndsStartup()
{
    // The path uses native separators, as the error text does, so the comparison matches on every
    // platform.
    const QString file = QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("jconfig.ABS")));
    QVERIFY(QFile::remove(file));
    // startTarvix returns 0 even when it gives up, so the error box and the missing windows are
    // what tell this case apart.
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
    // A zero-time single shot runs only once startTarvix enters its event loop. There it sees the
    // window as the loop shows it, then closes it to end the loop.
    QTimer::singleShot(0, [&] {
        shownMaximized = MForm && MForm->isVisible() && MForm->isMaximized();
        if (MForm)
            MForm->close();
    });
    QCOMPARE(startTarvix(), 0);
    QVERIFY(shownMaximized);
    // Closing the main window also ends with the globals cleared, so MForm is null afterwards.
    QVERIFY(!MForm);
}

void TestStartup::addressEditorSetsJoystickNode()
{
    QVERIFY(CreateWindows());
    MForm->ui->ControlIDEdit->setValue(0xA7);
    QCOMPARE(MForm->Nodes[1].Address, 0xA7);
    MForm->ui->ControlIDEdit->setValue(300); // the editor holds 0..255
    // The editor clamps 300 to 255, and the node follows the clamped value.
    QCOMPARE(MForm->Nodes[1].Address, 0xFF);
    // Activation keeps the edited address and leaves node 0 at 0.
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
    // Only activations of m count: the first one, and one coming from the wizard. Switching to no
    // window keeps the wizard as the previous window, so "mw-m" still counts twice.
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
    // Clears the active window so that the first 'm' is a real activation.
    QApplication::setActiveWindow(nullptr);

    // The predicate decides which previous window makes an activation count; here only the wizard
    // does.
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
    // The wizard is made active first, so that activating MForm later counts as coming back from
    // it.
    QApplication::setActiveWindow(MasterForm);
    // A frame filed in the CAN window's list while the wizard has the focus.
    CanFrame frame;
    frame.ID = 0x123;
    frame.Len = 2;
    frame.Data[0] = 0xA5;
    CanTimestamp stamp;
    stamp.Millis = 1234;
    // Filing puts the frame only in TransMain's list; MForm's list still has nothing until the
    // activation.
    TransMain->FileFrame(frame, stamp);
    const QTreeWidget *source = TransMain->ui->lstMessages;
    const QTreeWidget *copy = MForm->ui->lstMessages;
    QCOMPARE(source->topLevelItemCount(), 1);
    QCOMPARE(copy->topLevelItemCount(), 0);
    QApplication::setActiveWindow(MForm); // back from the wizard: the activation copies the list
    QCOMPARE(copy->topLevelItemCount(), 1);
    // Every column of the copy must match, not just the number of rows.
    for (int column = 0; column < source->columnCount(); ++column)
        QCOMPARE(copy->topLevelItem(0)->text(column), source->topLevelItem(0)->text(column));
}

// QTEST_MAIN provides main and the QApplication the widgets need. The moc include compiles the
// meta-object code for the Q_OBJECT class defined here.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
