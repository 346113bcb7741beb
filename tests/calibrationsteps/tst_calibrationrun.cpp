#include "BusProgram.h"
#include "CalibrationMaster.h"
#include "Clock.h"
#include "JoystickProtocol.h"
#include "JoystickSim.h"
#include "MainForm.h"
#include "PrivateBus.h"
#include "RunningClock.h"
#include "TTimer.h"
#include "TVrHPTimer.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"
#include "ui_MainForm.h"

#include <QApplication>
#include <QTest>
#include <memory>

using namespace JoystickProtocol;

namespace {

constexpr int Bound = 30000; // generous: the bus is real, the machine may be busy
constexpr int Deflection = 150;
constexpr int RestVoq = 20995; // a few steps above the VOQ that the deflections give
constexpr int AskingTicks = 30;
const QString SensorPages = QStringLiteral("10 11 12 13 20 22 24 25 26 27 28 10");

JoystickSettings oneSensorOnY()
{
    JoystickSettings settings;
    settings.axesMask = 0x02;
    settings.restVoq = RestVoq;
    settings.broadcastIntervalMs = 10;
    return settings;
}

} // namespace

// One sensor calibrated from the identification to the end, the wizard's ticks driven by the
// test and every request travelling to the simulated joystick and back.
class TestCalibrationRun : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { PrivateBus::use(); }
    void init();
    void cleanup();
    void oneSensorFromIdentificationToTheEnd();
    void restartedMidwayAsksOnUntilExit();

private:
    // The stick and the buttons as a technician would handle them on the page shown.
    void handle(JoystickSim &sim);
    static void wizardTick();
    // One tick, then the bus until its request is answered and the live reading has caught up.
    bool tick(JoystickSim &sim);
    // Ticks until the wizard goes idle on its last page; the pages it showed, in order.
    QString runToTheEnd(JoystickSim &sim);
    // From page 0 through the switch off and on to the identification, as a technician does.
    void powerCycle(JoystickSim &sim);

    std::unique_ptr<RunningClock> clock;
    std::unique_ptr<JoystickSim> sim;
    std::unique_ptr<BusProgram> program;
};

namespace {

// A person's presses lie further apart than a double click, which counts as one.
void pressNext(TMasterForm &w)
{
    Clock::advance(quint32(QApplication::doubleClickInterval()));
    w.NextButtonClick();
}

} // namespace

void TestCalibrationRun::handle(JoystickSim &sim)
{
    TMasterForm &w = *MasterForm;
    int y = 0;
    switch (w.Tag) {
    case 10:
        if (w.SubStep == 1)
            pressNext(w);
        break;
    case 11:
    case 20:
        y = Deflection;
        break;
    case 12:
    case 22:
        y = -Deflection;
        break;
    case 25:
        if (w.SubStep == 2)
            pressNext(w);
        break;
    case 26:
        if (w.SubStep == 0)
            pressNext(w);
        break;
    case 28:
        y = w.SubStep <= 1 ? 255 : -255;
        break;
    default:
        break;
    }
    sim.setStick(0, y, 0);
}

void TestCalibrationRun::wizardTick()
{
    MasterForm->CalibrationTimerHighPrecisionTimer();
    MasterForm->CalibrationTimer->setEnabled(false);
}

bool TestCalibrationRun::tick(JoystickSim &sim)
{
    wizardTick();
    const int s = sim.device().selectedSensor();
    // The live reading follows the model's current sensor, which a tick sets only at its start.
    return QTest::qWaitFor(
        [&] {
            return TransMain->RequestState == 0
                   && (s < 0 || s != MForm->CurrentSensor
                       || MForm->Sensors[size_t(s)].LiveValue == sim.device().reading(s));
        },
        Bound);
}

QString TestCalibrationRun::runToTheEnd(JoystickSim &sim)
{
    QStringList pages{QString::number(MasterForm->Tag)};
    for (int t = 0; t < 2000 && !(MasterForm->Tag == 0 && MasterForm->SubStep == 1); ++t) {
        handle(sim);
        const int page = MasterForm->Tag;
        if (!tick(sim)) {
            qWarning("page %d sub-step %d: no answer", page, MasterForm->SubStep);
            break;
        }
        if (pages.last() != QString::number(MasterForm->Tag))
            pages << QString::number(MasterForm->Tag);
    }
    return pages.join(' ');
}

// The joystick on the bus and the program identifying it.
void TestCalibrationRun::init()
{
    clock = std::make_unique<RunningClock>();
    sim = std::make_unique<JoystickSim>(oneSensorOnY());
    program = std::make_unique<BusProgram>();
    QVERIFY2(sim->start(), qPrintable(sim->errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(sim->isConnected(), Bound);
    QVERIFY(program->activate());
    QTRY_COMPARE_WITH_TIMEOUT(MForm->JoystickInfo.AxesMask, quint16(0x02), Bound);
    QTRY_COMPARE_WITH_TIMEOUT(MForm->Sensors[0].Axis, 1, Bound);
}

void TestCalibrationRun::cleanup()
{
    QVERIFY2(program->messages.messages.isEmpty(), qPrintable(program->messages.texts().join('\n')));
    program.reset();
    sim.reset();
    clock.reset();
}

void TestCalibrationRun::powerCycle(JoystickSim &sim)
{
    QCOMPARE(MasterForm->Tag, 0);
    sim.powerOff();
    Clock::advance(1000); // the main window calls a joystick silent for a second absent
    QTRY_COMPARE_WITH_TIMEOUT(MForm->Nodes[1].State, 0, Bound);
    // The main window asks the absent joystick for its firmware on every tick: the mailbox is
    // seldom idle until the joystick is back.
    wizardTick();
    QCOMPARE(MasterForm->Tag, 2);
    sim.powerOn();
    QVERIFY(QTest::qWaitFor([] { wizardTick(); return MasterForm->Tag != 2; }, Bound));
    QCOMPARE(MasterForm->Tag, 3);
}

void TestCalibrationRun::oneSensorFromIdentificationToTheEnd()
{
    JoystickSim &sim = *this->sim;

    MasterForm->Tag = 3;
    MasterForm->ShowStep();
    // The page after each tick: 23, 29 and 39 pass within the tick that enters them.
    QCOMPARE(runToTheEnd(sim), QStringLiteral("3 4 %1 0").arg(SensorPages));

    const JoystickDevice &joystick = sim.device();
    QCOMPARE(MForm->Sensors[0].Calibrated, 1);
    QCOMPARE(joystick.savedParameter(0, 1), 208);
    QCOMPARE(joystick.savedParameter(0, 2), 1875);
    QCOMPARE(joystick.savedParameter(0, 3), RestVoq); // trimmed until the output at rest is 512
    QCOMPARE(joystick.savedParameter(0, 4), 932);
    QCOMPARE(joystick.savedParameter(0, 5), 2 * 8 + 4); // 500 Hz; deflections of 51 give RANGE 4
    QCOMPARE(joystick.savedParameter(0, 11), 6);
    QCOMPARE(joystick.savedParameter(0, 12), 14);
    for (int p : {1, 2, 3, 4, 5, 11, 12})
        QCOMPARE(MForm->Sensors[0].Params[size_t(p)].Value, joystick.savedParameter(0, p));
    const auto limits = joystick.limits(0);
    QVERIFY(limits.has_value());
    QCOMPARE(limits->upper, 1022 - 51);
    QCOMPARE(limits->lower, 2 + 51);
}

// Switched off and on before the filter is set, the joystick comes back in operation mode with
// its sensor unselected: the page asks on, the wizard never gives up by itself, Exit leaves, and
// the wizard started again calibrates the same joystick from the power cycle to the end.
void TestCalibrationRun::restartedMidwayAsksOnUntilExit()
{
    JoystickSim &sim = *this->sim;

    MForm->ui->Button7->click();
    MasterForm->CalibrationTimer->setEnabled(false);
    powerCycle(sim);
    if (QTest::currentTestFailed())
        return;
    for (int t = 0; t < 2000 && !(MasterForm->Tag == 10 && MasterForm->SubStep == 1); ++t) {
        handle(sim);
        QVERIFY(tick(sim));
    }
    QCOMPARE(MasterForm->Tag, 10);

    sim.powerOff();
    sim.powerOn();
    QTRY_COMPARE_WITH_TIMEOUT(MForm->JoystickMode, 0, Bound);
    // The live view offers a pending write too: with it stopped, only the page asks.
    MForm->Timer1->setEnabled(false);
    QStringList seen;
    const qsizetype heardBefore = sim.requests().size();
    for (int t = 0; t < AskingTicks; ++t) {
        handle(sim);
        // The writes the joystick refuses without naming a sensor stay pending: the next
        // request heard is the page asking again.
        const qsizetype heard = sim.requests().size();
        QVERIFY(QTest::qWaitFor([&sim, heard] {
            wizardTick();
            return sim.requests().size() > heard;
        }, Bound));
        if (seen.isEmpty() || seen.last() != QString::number(MasterForm->Tag))
            seen << QString::number(MasterForm->Tag);
    }
    QCOMPARE(seen.join(' '), QStringLiteral("10"));
    QVERIFY(MasterForm->isVisible());
    // Each ask the same write, and nothing saved of a calibration the joystick forgot.
    QList<QByteArray> writes;
    for (const QByteArray &request : sim.requests().mid(heardBefore)) {
        QVERIFY2(quint8(request.at(0)) != CMD_SAVE, "saved a calibration the joystick forgot");
        if (quint8(request.at(0)) == CMD_WRITE_PARAM)
            writes << request;
    }
    QVERIFY(writes.size() >= AskingTicks);
    QCOMPARE(writes.count(writes.first()), writes.size());

    MasterForm->ui->ExitButton->click();
    QVERIFY(!MasterForm->isVisible());
    QVERIFY(!MasterForm->CalibrationTimer->Enabled());
    QVERIFY(MForm->Timer1->Enabled());

    MForm->ui->Button7->click();
    MasterForm->CalibrationTimer->setEnabled(false);
    powerCycle(sim);
    if (QTest::currentTestFailed())
        return;
    // Caught at power-on, the joystick is taken out of programming mode on page 39.
    QCOMPARE(runToTheEnd(sim), QStringLiteral("3 4 %1 39 0").arg(SensorPages));
    QCOMPARE(MForm->Sensors[0].Calibrated, 1);
    QVERIFY(sim.device().limits(0).has_value());
    QCOMPARE(sim.device().mode(), 0);
}

QTEST_MAIN(TestCalibrationRun)
#include "tst_calibrationrun.moc"
