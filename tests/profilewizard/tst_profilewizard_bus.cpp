#include "BusProgram.h"
#include "JoystickSim.h"
#include "MainForm.h"
#include "PrivateBus.h"
#include "ProfileMaster.h"
#include "RunningClock.h"
#include "TransmissionStend.h"

#include <QTest>
#include <memory>

namespace {

constexpr int Bound = 30000; // generous: the bus is real, the machine may be busy

} // namespace

// One short download over a private virtual bus: the joystick switched on while the wizard
// pings, caught, identified, and its stored profile read into the model.
class TestProfileWizardBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { PrivateBus::use(); }
    void downloadAfterPowerOn();
};

void TestProfileWizardBus::downloadAfterPowerOn()
{
    RunningClock clock;
    JoystickSettings settings;
    settings.poweredAtStart = false;
    // The same short table on every axis: the identification may choose another axis meanwhile.
    const QList<int> stored{-255, -1, 0, 1, 255};
    settings.profile = {stored, stored, stored};
    JoystickSim sim(settings);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(sim.isConnected(), Bound);

    BusProgram program;
    QVERIFY(program.activate());

    MForm->ShowProfileWizard(0);
    QTRY_COMPARE_WITH_TIMEOUT(ProfMasterForm->Tag, 2, Bound);
    sim.powerOn();
    QTRY_VERIFY_WITH_TIMEOUT(ProfMasterForm->Tag >= 3, Bound);
    QTRY_VERIFY_WITH_TIMEOUT(ProfMasterForm->isHidden(), Bound);

    QCOMPARE(ProfMasterForm->Tag, 0);
    QCOMPARE(ProfMasterForm->NextIndex, 5u);
    const int axis = MForm->CurrentAxis;
    QVERIFY(axis >= 0 && axis < 3);
    for (int j = 0; j < stored.size(); ++j)
        QCOMPARE(MForm->ProfileTable[axis][j].Value, stored[j]);
    QCOMPARE(MForm->ProfileTable[axis][5].Value, -300);
    QCOMPARE(sim.device().mode(), 1); // the session is closed again
    QVERIFY2(program.messages.messages.isEmpty(), qPrintable(program.messages.texts().join('\n')));
}

QTEST_MAIN(TestProfileWizardBus)
#include "tst_profilewizard_bus.moc"
