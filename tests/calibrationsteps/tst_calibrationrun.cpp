#include "BusProgram.h"
#include "CalibrationMaster.h"
#include "JoystickSim.h"
#include "MainForm.h"
#include "PrivateBus.h"
#include "RunningClock.h"
#include "TVrHPTimer.h"
#include "TransmissionStend.h"

#include <QTest>
#include <memory>

namespace {

constexpr int Bound = 30000; // generous: the bus is real, the machine may be busy
constexpr int Deflection = 150;
constexpr int RestVoq = 20995; // a few steps above the VOQ that the deflections give

} // namespace

// One sensor calibrated from the identification to the end, the wizard's ticks driven by the
// test and every request travelling to the simulated joystick and back.
class TestCalibrationRun : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { PrivateBus::use(); }
    void oneSensorFromIdentificationToTheEnd();

private:
    // The stick and the buttons as a technician would handle them on the page shown.
    void handle(JoystickSim &sim);
    // One tick, then the bus until its request is answered and the live reading has caught up.
    bool tick(JoystickSim &sim);
};

void TestCalibrationRun::handle(JoystickSim &sim)
{
    TMasterForm &w = *MasterForm;
    int y = 0;
    switch (w.Tag) {
    case 10:
        if (w.SubStep == 1)
            w.NextButtonClick();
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
            w.NextButtonClick();
        break;
    case 26:
        if (w.SubStep == 0)
            w.NextButtonClick();
        break;
    case 28:
        y = w.SubStep <= 1 ? 255 : -255;
        break;
    default:
        break;
    }
    sim.setStick(0, y, 0);
}

bool TestCalibrationRun::tick(JoystickSim &sim)
{
    MasterForm->CalibrationTimerHighPrecisionTimer();
    MasterForm->CalibrationTimer->setEnabled(false);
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

void TestCalibrationRun::oneSensorFromIdentificationToTheEnd()
{
    RunningClock clock;
    JoystickSettings settings;
    settings.axesMask = 0x02; // one sensor, on Y
    settings.restVoq = RestVoq;
    settings.broadcastIntervalMs = 10;
    JoystickSim sim(settings);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(sim.isConnected(), Bound);

    BusProgram program;
    QVERIFY(program.activate());
    QTRY_COMPARE_WITH_TIMEOUT(MForm->JoystickInfo.AxesMask, quint16(0x02), Bound);
    QTRY_COMPARE_WITH_TIMEOUT(MForm->Sensors[0].Axis, 1, Bound);

    MasterForm->Tag = 3;
    MasterForm->ShowStep();
    QStringList pages;
    for (int t = 0; t < 2000 && !(MasterForm->Tag == 0 && MasterForm->SubStep == 1); ++t) {
        handle(sim);
        const int page = MasterForm->Tag;
        QVERIFY2(tick(sim), qPrintable(QStringLiteral("page %1 sub-step %2").arg(page).arg(MasterForm->SubStep)));
        if (pages.isEmpty() || pages.last() != QString::number(MasterForm->Tag))
            pages << QString::number(MasterForm->Tag);
    }
    // The page after each tick: 23, 29 and 39 pass within the tick that enters them.
    QCOMPARE(pages.join(' '), QStringLiteral("3 4 10 11 12 13 20 22 24 25 26 27 28 10 0"));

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
    QVERIFY2(program.messages.messages.isEmpty(), qPrintable(program.messages.texts().join('\n')));
}

QTEST_MAIN(TestCalibrationRun)
#include "tst_calibrationrun.moc"
