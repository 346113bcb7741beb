/*
 * End-to-end tests that run the real program against a simulated joystick on a private bus and
 * check what the main window shows as the simulator's stick, parameters, faults and power change.
 * init gives each test a running clock. startIdentified then creates the simulator, waits for it
 * to connect, and only afterwards creates and activates the program. Its checks return only from
 * the helper, so every caller stops when currentTestFailed reports a failure. cleanup fails the
 * test if the program logged any message and destroys the objects in reverse order of creation.
 * Clock::advance skips long silences instead of waiting them out.
 */
#include "BusProgram.h"
#include "Clock.h"
#include "JoystickSim.h"
#include "MainForm.h"
#include "PrivateBus.h"
#include "RunningClock.h"
#include "TVrBlinkLed.h"
#include "TransmissionStend.h"
#include "ui_MainForm.h"

#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

namespace {

constexpr int Bound = 30000; // generous: the bus is real, the machine may be busy

// A display without a window manager: no window of the program ever becomes active.
class NoWindowManager : public QObject
{
public:
    // The filter sees every event of every object in the application from construction until
    // destruction.
    NoWindowManager() { qApp->installEventFilter(this); }
    ~NoWindowManager() override { qApp->removeEventFilter(this); }

protected:
    // Returning true drops the event, so WindowActivate never reaches any window; every other
    // event passes on.
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::WindowActivate; }
};

// Dereferences MForm, so it may be called only once a BusProgram has created the main window.
Ui::TMForm &ui()
{
    return *MForm->ui;
}

QString joystickInfo()
{
    // All seven labels joined with '|' can be compared in one retried check, for example firmware
    // text followed by "|X+Y+Z|3|6|Yes|Not|Single".
    return QStringList{ui().FirmwareLabel->text(), ui().AxesLabel->text(), ui().ButtonsLabel->text(),
                       ui().InputsLabel->text(), ui().EStopLabel->text(), ui().PiNetLabel->text(),
                       ui().SensorsOnAxeLabel->text()}
        .join(QLatin1Char('|'));
}

// Linear search for the top-level row whose first column is the decimal id.
QTreeWidgetItem *parameterRow(int id)
{
    QTreeWidget *list = ui().ParamListView;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == QString::number(id))
            return list->topLevelItem(i);
    // Null while the list has no such row yet, so callers test the pointer before reading text(2).
    return nullptr;
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { PrivateBus::use(); }
    void init();
    void cleanup();

    void joystickIsIdentified_data();
    void joystickIsIdentified();
    void stickMovesTheAxes();
    void refreshReadsAndSetWrites();
    void faultyAnswersToAWrite_data();
    void faultyAnswersToAWrite();
    void switchedOffIsLostAndIdentifiedAgain();
    void comesOnLineWithoutWindowManager();

private:
    // Starts the joystick and the program and waits until the joystick is identified.
    void startIdentified(const JoystickSettings &settings = {});

    // Each test rebuilds these: clock in init, sim and program in startIdentified or in the test
    // itself.
    std::unique_ptr<RunningClock> clock;
    std::unique_ptr<JoystickSim> sim;
    std::unique_ptr<BusProgram> program;
};

void TestEndToEnd::init()
{
    clock = std::make_unique<RunningClock>();
}

void TestEndToEnd::cleanup()
{
    // A message logged by the program fails the test that just ran, even when its own checks
    // passed.
    if (program)
        QVERIFY2(program->messages.messages.isEmpty(), qPrintable(program->messages.texts().join('\n')));
    // Released in reverse order of creation: program, then simulator, then clock.
    program.reset();
    sim.reset();
    clock.reset();
}

void TestEndToEnd::startIdentified(const JoystickSettings &settings)
{
    sim = std::make_unique<JoystickSim>(settings);
    QVERIFY2(sim->start(), qPrintable(sim->errorText()));
    // The program is created only after the simulator is on the bus.
    QTRY_VERIFY_WITH_TIMEOUT(sim->isConnected(), Bound);
    program = std::make_unique<BusProgram>();
    QVERIFY(program->activate());
    // Only the two masks these tests use are told apart: 0x05 gives "X+Z", any other mask "X+Y+Z".
    const QString axes = settings.axesMask == 0x05 ? "X+Z" : "X+Y+Z";
    // Colour index 4 is the one that later checks treat as a present joystick.
    QTRY_COMPARE_WITH_TIMEOUT(ui().Joystic0Led->ColorIndex(), 4, Bound);
    QTRY_COMPARE_WITH_TIMEOUT(ui().FirmwareLabel->text(), settings.firmware.text(), Bound);
    QTRY_COMPARE_WITH_TIMEOUT(ui().AxesLabel->text(), axes, Bound);
    QCOMPARE(ui().CANLed->ColorIndex(), 4);
}

void TestEndToEnd::joystickIsIdentified_data()
{
    QTest::addColumn<bool>("pairsOnXZ");
    QTest::addColumn<QString>("info");
    // Axis index of each sensor record, in record order, for example 0, 0, 2, 2 for two sensors on
    // each of X and Z.
    QTest::addColumn<QList<int>>("sensorAxes");
    // Indexes of the sensor choice buttons that must be enabled; every other button must be
    // disabled.
    QTest::addColumn<QList<int>>("choices");
    QTest::newRow("X, Y, Z, one sensor each") << false << "|X+Y+Z|3|6|Yes|Not|Single"
                                              << QList<int>{0, 1, 2} << QList<int>{0, 2, 4};
    QTest::newRow("X and Z, two sensors each") << true << "|X+Z|3|6|Not|Yes|Double"
                                               << QList<int>{0, 0, 2, 2} << QList<int>{0, 1, 4, 5};
}

// Firmware and configuration on the "Joystick Info" page, the sensors given to the axes.
void TestEndToEnd::joystickIsIdentified()
{
    QFETCH(bool, pairsOnXZ);
    QFETCH(QString, info);
    QFETCH(QList<int>, sensorAxes);
    QFETCH(QList<int>, choices);
    JoystickSettings settings;
    if (pairsOnXZ) {
        settings.axesMask = 0x05;
        settings.sensorsPerAxis = 2;
        settings.eStop = false;
        settings.piNet = true;
    }
    startIdentified(settings);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(joystickInfo(), settings.firmware.text() + info, Bound);
    // Sensor axes are compared only once the first sensor record has reached State 1.
    QTRY_VERIFY_WITH_TIMEOUT(MForm->Sensors[0].State == 1, Bound);
    for (int s = 0; s < sensorAxes.size(); ++s)
        QCOMPARE(MForm->Sensors[s].Axis, sensorAxes[s]);
    for (int k = 0; k < TMForm::SensorChoices; ++k)
        QCOMPARE(MForm->SensorChoiceButton(k)->isEnabled(), choices.contains(k));
    QVERIFY(ui().Button21->isEnabled());
}

void TestEndToEnd::stickMovesTheAxes()
{
    startIdentified();
    if (QTest::currentTestFailed())
        return;
    sim->setStick(120, -75, 40);
    // The stick moves continuously, so the displayed values are awaited until they match the
    // device's outputs.
    QTRY_VERIFY_WITH_TIMEOUT(MForm->AxisValue == (std::array<int, 3>{sim->device().output(0),
                                                                     sim->device().output(1),
                                                                     sim->device().output(2)}),
                             Bound);
    // With default settings each output equals the stick position it was given.
    QCOMPARE(MForm->AxisValue, (std::array<int, 3>{120, -75, 40}));
    QCOMPARE(MForm->AxisLive, (std::array<int, 3>{1, 1, 1}));
}

// "Refresh" reads every named parameter of the chosen sensor; "Set" writes one, which the
// joystick then holds and the list shows.
void TestEndToEnd::refreshReadsAndSetWrites()
{
    startIdentified();
    if (QTest::currentTestFailed())
        return;
    constexpr int Sensor = 1;
    constexpr int RawSlot = 7; // the live reading moves between reads
    // Starts with no request in the mailbox.
    QTRY_COMPARE_WITH_TIMEOUT(TransMain->RequestState, 0, Bound);
    ui().RadioButton2->click(); // Y, the second sensor record
    QCOMPARE(MForm->CurrentSensor, Sensor);
    QTRY_COMPARE_WITH_TIMEOUT(sim->device().selectedSensor(), Sensor, Bound);

    sim->setParameter(Sensor, 6, 0x0123);
    ui().Button1->click();
    // A slot counts as read when it is unnamed, has ID 0 or has State 1, so unnamed slots never
    // hold up the wait.
    const auto allRead = [] {
        for (const auto &slot : MForm->Sensors[Sensor].Params)
            if (!slot.Name.isEmpty() && slot.ID != 0 && slot.State != 1)
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allRead(), Bound);
    int named = 0;
    // Slot 0 is skipped; with default settings exactly ten of the rest carry a name.
    for (int p = 1; p < TMForm::ParamCount; ++p) {
        const auto &slot = MForm->Sensors[Sensor].Params[p];
        if (slot.Name.isEmpty())
            continue;
        ++named;
        if (p != RawSlot)
            QCOMPARE(slot.Value, sim->device().parameter(Sensor, p));
    }
    QCOMPARE(named, 10);
    // The list shows the value as four hex digits, so 0x0123 set in the simulator appears as
    // "0x0123".
    QTRY_VERIFY_WITH_TIMEOUT(parameterRow(6) && parameterRow(6)->text(2) == "0x0123", Bound);

    // The spin box value is written as parameter 3 of the chosen sensor, as the following checks
    // show.
    ui().AdvSpinEdit29->setValue(0x0234);
    ui().Button10->click();
    QTRY_COMPARE_WITH_TIMEOUT(sim->device().parameter(Sensor, 3), 0x0234, Bound);
    QTRY_COMPARE_WITH_TIMEOUT(MForm->Sensors[Sensor].Params[3].State, 1, Bound);
    QCOMPARE(MForm->Sensors[Sensor].Params[3].Value, 0x0234);
    QTRY_VERIFY_WITH_TIMEOUT(parameterRow(3) && parameterRow(3)->text(2) == "0x0234", Bound);
    // Sensor 0 still holds 513 in parameter 3.
    QCOMPARE(sim->device().parameter(0, 3), 513); // the other sensors keep theirs
}

void TestEndToEnd::faultyAnswersToAWrite_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("joystickHolds");
    QTest::addColumn<int>("slotState");
    QTest::addColumn<int>("writes"); // write requests the joystick hears; 0: repeated, at least 2

    QTest::newRow("stops answering") << "silent" << 0 << false << 3 << 0;
    QTest::newRow("wrong echo") << "echo" << 0 << true << 3 << 0;
    QTest::newRow("answers twice") << "twice" << 0 << true << 1 << 1;
    QTest::newRow("late, within the time-out") << "" << 300 << true << 1 << 1;
    // The first request times out; the late answer echoes the repeated one and is taken for it.
    QTest::newRow("late, past the time-out") << "" << 1300 << true << 1 << 2;
}

// A joystick that misbehaves while a "Set" is out: the slot is confirmed only by an answer that
// echoes the request, once; without one it stays pending and is written again.
void TestEndToEnd::faultyAnswersToAWrite()
{
    QFETCH(QString, fault);
    QFETCH(int, delayMs);
    QFETCH(bool, joystickHolds);
    QFETCH(int, slotState);
    QFETCH(int, writes);
    startIdentified();
    if (QTest::currentTestFailed())
        return;
    constexpr int Sensor = 1;
    constexpr int Voq = 3;
    ui().RadioButton2->click();
    QTRY_COMPARE_WITH_TIMEOUT(sim->device().selectedSensor(), Sensor, Bound);
    QTRY_COMPARE_WITH_TIMEOUT(TransMain->RequestState, 0, Bound);
    // A copy taken before the write, so later changes to the slot cannot alter it.
    const auto neighbour = MForm->Sensors[Sensor].Params[Voq + 1]; // what a wrong echo names
    const int before = sim->device().parameter(Sensor, Voq);
    JoystickFaults &f = sim->faults();
    f.silent = fault == "silent";
    f.wrongEcho = fault == "echo";
    f.answerTwice = fault == "twice";
    f.replyDelayMs = delayMs;
    // Counts logged requests whose first byte is 3 and second byte is Voq, the writes of this
    // parameter.
    const auto writesHeard = [this] {
        return int(std::count_if(sim->requests().begin(), sim->requests().end(), [](const QByteArray &r) {
            return r.at(0) == 3 && r.at(1) == Voq;
        }));
    };

    ui().AdvSpinEdit29->setValue(0x0234);
    ui().Button10->click();
    const auto &slot = MForm->Sensors[Sensor].Params[Voq];
    // Faults that never confirm the slot can only be told by the write being repeated.
    if (writes == 0) {
        QTRY_VERIFY_WITH_TIMEOUT(writesHeard() >= 2, Bound);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(slot.State, 1, Bound);
        // For 1300 ms this waits 2900 ms, long enough for the late answer and a repeated request
        // to be heard and counted.
        QTest::qWait(2 * delayMs + 300); // room for a stray answer or a repeated request
        QCOMPARE(writesHeard(), writes);
    }
    QCOMPARE(slot.State, slotState);
    // The slot keeps the requested value even while unconfirmed.
    QCOMPARE(slot.Value, 0x0234);
    QCOMPARE(sim->device().parameter(Sensor, Voq), joystickHolds ? 0x0234 : before);
    const auto &next = MForm->Sensors[Sensor].Params[Voq + 1];
    // A wrong echo names the next slot, which must stay exactly as it was before the write.
    QCOMPARE(next.Value, neighbour.Value);
    QCOMPARE(next.State, neighbour.State);
    QCOMPARE(next.ValueTick, neighbour.ValueTick);
    QCOMPARE(ui().Joystic0Led->ColorIndex(), 4); // the broadcasts keep it present
    QCOMPARE(ui().ExeptionView->count(), 0);
}

void TestEndToEnd::switchedOffIsLostAndIdentifiedAgain()
{
    startIdentified();
    if (QTest::currentTestFailed())
        return;
    sim->powerOff();
    // 2100 ms passes at once, beyond the second of silence after which the main window calls a
    // joystick absent.
    Clock::advance(2100); // the silence, without waiting it out
    // Colour index 2 marks the lost joystick.
    QTRY_COMPARE_WITH_TIMEOUT(ui().Joystic0Led->ColorIndex(), 2, Bound);
    QCOMPARE(MForm->Nodes[1].State, 0);
    QCOMPARE(ui().FirmwareLabel->text(), QStringLiteral("N/A"));
    QCOMPARE(ui().AxesLabel->text(), QStringLiteral("N/A"));
    // With no joystick the current axis falls back to -1 and the sensor button is disabled.
    QCOMPARE(MForm->CurrentAxis, -1);
    QVERIFY(!ui().Button21->isEnabled());
    QCOMPARE(ui().CANLed->ColorIndex(), 4); // the adapter stays connected

    sim->powerOn();
    QTRY_COMPARE_WITH_TIMEOUT(ui().Joystic0Led->ColorIndex(), 4, Bound);
    QTRY_COMPARE_WITH_TIMEOUT(ui().FirmwareLabel->text(), JoystickSettings{}.firmware.text(), Bound);
    QTRY_COMPARE_WITH_TIMEOUT(ui().AxesLabel->text(), QStringLiteral("X+Y+Z"), Bound);
    QTRY_COMPARE_WITH_TIMEOUT(MForm->CurrentAxis, 0, Bound); // the first reported axis
    QVERIFY(ui().Button21->isEnabled());
}

// The program as it starts on a bare virtual display: the main window's first showing runs the
// activation sequence, which connects the adapter, and the joystick comes on line.
void TestEndToEnd::comesOnLineWithoutWindowManager()
{
    sim = std::make_unique<JoystickSim>();
    QVERIFY2(sim->start(), qPrintable(sim->errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(sim->isConnected(), Bound);
    // Built without activate, so the window's first showing has to do the activation.
    program = std::make_unique<BusProgram>();
    QVERIFY(program->created);
    // Installed before show, so the window is never activated while it is shown.
    const NoWindowManager noWindowManager;
    MForm->show();
    // Checked right after show with no wait: the adapter must already be bound when show returns.
    QVERIFY(TransMain->Pcan->Bound);
    QTRY_COMPARE_WITH_TIMEOUT(ui().Joystic0Led->ColorIndex(), 4, Bound);
    QTRY_COMPARE_WITH_TIMEOUT(ui().FirmwareLabel->text(), JoystickSettings{}.firmware.text(), Bound);
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
