#include "Clock.h"
#include "ExeInfo.h"
#include "JoystickSim.h"
#include "MainForm.h"
#include "MessageRecorder.h"
#include "PrivateBus.h"
#include "ProfileMaster.h"
#include "TarvixProgram.h"
#include "TransmissionStend.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

constexpr int Bound = 30000; // generous: the bus is real, the machine may be busy

// The program's clock at a fixed hour, then running at the real pace.
class RunningClock
{
public:
    RunningClock()
    {
        Clock::setTickCount(100000);
        Clock::setTimeOfDay(QTime(10, 20, 30, 400));
        m_real.start();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_real.elapsed();
            Clock::advance(quint32(now - m_last));
            m_last = now;
        });
        m_timer.start();
    }
    ~RunningClock() { Clock::useSystemClock(); }

private:
    QElapsedTimer m_real;
    qint64 m_last = 0;
    QTimer m_timer;
};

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

    QTemporaryDir dir;
    const QString programDir = QCoreApplication::applicationDirPath();
    QVERIFY(dir.isValid());
    QVERIFY(QFile::copy(programDir + "/jconfig.ABS", dir.filePath("jconfig.ABS")));
    QVERIFY(QFile::link(programDir + "/PCAN_USB.so", dir.filePath("PCAN_USB.so")));
    ExeInfo::setExecutablePath(dir.filePath("Tarvix"));
    MessageRecorder messages;
    struct Windows
    {
        bool created = CreateWindows();
        ~Windows()
        {
            DestroyWindows();
            ExeInfo::setExecutablePath({});
        }
    } windows;
    QVERIFY(windows.created);
    MForm->FormActivate(MForm);
    QVERIFY(TransMain->Pcan->Bound);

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
    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.texts().join('\n')));
}

QTEST_MAIN(TestProfileWizardBus)
#include "tst_profilewizard_bus.moc"
