#include "BusServerProcess.h"
#include "CanFaultsSupport.h"
#include "FakePcanDir.h"
#include "MessageRecorder.h"
#include "PrivateBus.h"
#include "TransmissionStend.h"
#include "ui_TransmissionStend.h"

#include <QProcess>
#include <QtTest>
#include <memory>

using namespace CanFaults;

// The "USB 1-CH" stand-in on a private virtual bus whose server lives in a helper process, with
// the window's own timers running and reading by event: the helper is killed, the watchdog notices the silence, a
// send ends bus-off, and the reconnection timer brings the window back onto the bus by itself.
class TestReconnection : public QObject
{
    Q_OBJECT

private slots:
    // Once per process: after the reconnection this process may serve the bus itself.
    void initTestCase() { PrivateBus::use(); }
    void reconnectsAfterServerLoss();
};

namespace {

constexpr int BusOff = 0x10;

} // namespace

void TestReconnection::reconnectsAfterServerLoss()
{
    FakePcanDir dir;
    QVERIFY(dir.installStandIn(QStringLiteral("PCAN_USB"), QCoreApplication::applicationDirPath()));
    MessageRecorder boxes;

    std::unique_ptr<QProcess> helper = BusServerProcess::start();
    QVERIFY(helper->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(BusServerProcess::listening(), 30000);

    TTransMain window;
    QTreeWidget *list = window.ui->lstMessages;
    choose(window, 0, 6, true);
    window.btnInitClick(nullptr);
    QVERIFY2(window.ui->btnRelease->isEnabled(), qPrintable(boxes.texts().join('\n')));
    QTRY_VERIFY_WITH_TIMEOUT(frameCount(list, BusServerProcess::FrameId) > 0, 30000);
    QVERIFY(window.ConnectionTimer->Enabled());

    // Silence: the watchdog fires 2000 ms after the last frame and starts the reconnection timer.
    BusServerProcess::stop(*helper);
    QTRY_VERIFY_WITH_TIMEOUT(window.ReconTimer->Enabled(), 30000);
    QVERIFY(!window.IniTimer->Enabled());

    // A send ends bus-off and asks for the reconnection.
    window.ui->txtID->setText(QStringLiteral("100"));
    QTRY_VERIFY_WITH_TIMEOUT((window.btnWriteClick(nullptr), window.ReconTimer->Tag == 1), 30000);
    QCOMPARE(window.ui->txtInfo->text(), QString("Error Number: 0x0010 Bus error: CAN_Controller went to 'Bus-Off'"));

    // Within 2000 ms the timer releases and initialises again; it stops once that succeeds.
    QTRY_VERIFY_WITH_TIMEOUT(!window.ReconTimer->Enabled(), 30000);
    QCOMPARE(window.ReconTimer->Tag, 0);
    QVERIFY(window.ui->btnRelease->isEnabled());
    QVERIFY(window.ReaderThread);

    // Frames from a helper that comes back reach the list again.
    const int seen = frameCount(list, BusServerProcess::FrameId);
    helper = BusServerProcess::start();
    QVERIFY(helper->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(frameCount(list, BusServerProcess::FrameId) > seen, 30000);
    QCOMPARE(window.ui->ControllerStatus->text(), QString("Connected"));
    QVERIFY2(boxes.messages.isEmpty(), qPrintable(boxes.texts().join('\n')));

    window.btnReleaseClick(nullptr);
    BusServerProcess::stop(*helper);
}

QTEST_MAIN(TestReconnection)
#include "tst_reconnection.moc"
