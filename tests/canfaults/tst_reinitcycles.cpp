#include "BusChoice.h"
#include "CanFaultsSupport.h"
#include "FakePcanDir.h"
#include "MessageRecorder.h"
#include "PrivateBus.h"
#include "TransmissionStend.h"
#include "ui_TransmissionStend.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QTimer>
#include <QtTest>
#include <memory>

using namespace CanFaults;

// The real "USB 1-CH" stand-in initialised, re-initialised and released many times while frames
// flow: every initialisation unloads the library and loads it again, so nothing of an unloaded
// copy may survive it, and nothing may pile up.
class TestReinitCycles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void manyCycles_data();
    void manyCycles();

private:
    std::unique_ptr<QCanBusDevice> sender;
    QTimer ticker;
};

namespace {

constexpr int Cycles = 50;
const QString SenderId = QStringLiteral("2AB");


} // namespace

void TestReinitCycles::initTestCase()
{
    PrivateBus::use();
    const BusChoice bus = BusChoice::fromEnvironment();
    sender.reset(QCanBus::instance()->createDevice(bus.plugin, bus.interface));
    QVERIFY(sender && sender->connectDevice());
    QTRY_COMPARE_WITH_TIMEOUT(sender->state(), QCanBusDevice::ConnectedState, 10000);
    connect(&ticker, &QTimer::timeout, this, [this] {
        sender->writeFrame(QCanBusFrame(0x2AB, QByteArray::fromHex("0102030405060708")));
    });
    ticker.start(2);
}

void TestReinitCycles::cleanupTestCase()
{
    ticker.stop();
    sender.reset();
}

void TestReinitCycles::manyCycles_data()
{
    QTest::addColumn<bool>("eventMode");
    QTest::newRow("timer mode") << false;
    QTest::newRow("event mode") << true;
}

void TestReinitCycles::manyCycles()
{
    QFETCH(bool, eventMode);
    FakePcanDir dir;
    QVERIFY(dir.installStandIn(QStringLiteral("PCAN_USB"), QCoreApplication::applicationDirPath()));
    MessageRecorder boxes;
    TTransMain window;
    choose(window, 0, 6, eventMode);
    int count = 0;

    auto cycle = [&] {
        // As the main window's activation does: initialise while connected, then release.
        for (int pass = 0; pass < 2; ++pass) {
            window.btnInitClick(nullptr);
            QVERIFY2(window.ui->btnRelease->isEnabled(), qPrintable(boxes.texts().join('\n')));
            QCOMPARE(window.ReaderThread != nullptr, eventMode);
            // Frames arrive through the freshly loaded library.
            QTRY_VERIFY_WITH_TIMEOUT(frameCount(window.ui->lstMessages, SenderId) > count, 10000);
            count = frameCount(window.ui->lstMessages, SenderId);
        }
        window.btnReleaseClick(nullptr);
        QCOMPARE(window.ui->txtInfo->text(), QString("Hardware was successfully Released.\r\n"));
        QVERIFY(!window.ReaderThread);
        QVERIFY(!window.tmrRead->Enabled());
    };

    cycle(); // the first one loads the bus plugin and starts what lives for the whole process
    if (QTest::currentTestFailed())
        return;
    const int descriptors = openDescriptors();
    const int threads = threadCount();
    for (int i = 0; i < Cycles && !QTest::currentTestFailed(); ++i)
        cycle();
    if (QTest::currentTestFailed())
        return;

    QTRY_VERIFY2_WITH_TIMEOUT(openDescriptors() <= descriptors,
                              qPrintable(QStringLiteral("%1 descriptors, %2 before")
                                             .arg(openDescriptors()).arg(descriptors)), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= threads, 10000);
    // Whatever an unloaded copy left queued would run now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(boxes.messages.isEmpty());
}

QTEST_MAIN(TestReinitCycles)
#include "tst_reinitcycles.moc"
