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

// The "USB 1-CH" stand-in connected to a private virtual bus whose server lives in a helper
// process: the helper is killed while connected, and the window must get the driver's lost-bus
// code, stay responsive, and connect again once a server is back.
class TestBusServerLoss : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { PrivateBus::use(); }
    void serverGoesAway_data();
    void serverGoesAway();
};

namespace {

constexpr int BusOff = 0x10;
constexpr int QueueEmpty = 0x20;

} // namespace

void TestBusServerLoss::serverGoesAway_data()
{
    QTest::addColumn<bool>("eventMode");
    QTest::newRow("timer mode") << false;
    QTest::newRow("event mode") << true;
}

void TestBusServerLoss::serverGoesAway()
{
    QFETCH(bool, eventMode);
    FakePcanDir dir;
    QVERIFY(dir.installStandIn(QStringLiteral("PCAN_USB"), QCoreApplication::applicationDirPath()));
    MessageRecorder boxes;

    std::unique_ptr<QProcess> helper = BusServerProcess::start();
    QVERIFY(helper->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(BusServerProcess::listening(), 30000);

    TTransMain window;
    QTreeWidget *list = window.ui->lstMessages;
    choose(window, 0, 6, eventMode);
    window.btnInitClick(nullptr);
    QVERIFY2(window.ui->btnRelease->isEnabled(), qPrintable(boxes.texts().join('\n')));
    QTRY_VERIFY_WITH_TIMEOUT(frameCount(list, BusServerProcess::FrameId) > 0, 30000);

    BusServerProcess::stop(*helper);
    CanFrame frame;
    frame.ID = 0x100;
    frame.Len = 1;
    QTRY_COMPARE_WITH_TIMEOUT(window.Pcan->Write(&frame), BusOff, 30000);
    window.ReadFrames(); // what arrived before the loss is still delivered
    CanTimestamp stamp{};
    QCOMPARE(window.Pcan->ReadEx(&frame, &stamp), BusOff | QueueEmpty); // ends every drain
    QVERIFY(window.ui->btnRelease->isEnabled());

    const quint8 data[1] = {7};
    window.ReconTimer->Tag = 0;
    window.SendFrame("100", 1, data, false);
    QCOMPARE(window.ui->txtInfo->text(), QString("Error Number: 0x0010 Bus error: CAN_Controller went to 'Bus-Off'"));
    QCOMPARE(window.ReconTimer->Tag, 1);
    QVERIFY(!rowWithId(list, "100"));
    window.ReconTimer->Tag = 0;
    window.btnInfoClick(nullptr);
    QCOMPARE(window.ui->txtInfo->text(), QString("Error Number: 0x0010 Bus error: CAN_Controller went to 'Bus-Off'"));
    QCOMPARE(window.ReconTimer->Tag, 1);
    const int seen = frameCount(list, BusServerProcess::FrameId);

    // The server is back; the reconnection releases and initialises again.
    helper = BusServerProcess::start();
    QVERIFY(helper->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(BusServerProcess::listening(), 30000);
    window.btnReleaseClick(nullptr);
    window.btnInitClick(nullptr);
    QVERIFY(window.ui->btnRelease->isEnabled());
    QCOMPARE(window.ReaderThread != nullptr, eventMode);
    QTRY_VERIFY_WITH_TIMEOUT(frameCount(list, BusServerProcess::FrameId) > seen, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(window.Pcan->Write(&frame), 0, 30000);
    QVERIFY2(boxes.messages.isEmpty(), qPrintable(boxes.texts().join('\n')));

    window.btnReleaseClick(nullptr);
    BusServerProcess::stop(*helper);
}

QTEST_MAIN(TestBusServerLoss)
#include "tst_busserverloss.moc"
