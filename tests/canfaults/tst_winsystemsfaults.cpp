#include "AdapterSim.h"
#include "AdapterSimProcess.h"
#include "BusChoice.h"
#include "CanFaultsSupport.h"
#include "PrivateBus.h"
#include "TransmissionStend.h"
#include "WinSystemsTest.h"
#include "ui_TransmissionStend.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QtTest>
#include <memory>

namespace {
// What the CAN window shows when Quillon's write fails (ERR_WRITE_FAIL).
const QString writeFailed = QStringLiteral("Error Number: 0x0004 A datagram write operation failed.");

// The bus server of this process takes a new client in on its own time; until it has, frames
// are not forwarded to it. Probe from a third device until the listener hears the bus.
bool listenerHearsTheBus(QCanBusDevice &listener, QCanBusDevice *prober)
{
    if (!prober || !prober->connectDevice())
        return false;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (prober->state() == QCanBusDevice::ConnectedState)
            prober->writeFrame(QCanBusFrame(0x7EF, QByteArray()));
        QTest::qWait(20);
        if (listener.framesAvailable() > 0)
            return true;
    }
    return false;
}

// The first frame with this identifier the listener hears; probes are passed over.
bool heardFrame(QCanBusDevice &listener, quint32 id, QCanBusFrame &heard)
{
    while (listener.framesAvailable() > 0) {
        const QCanBusFrame frame = listener.readFrame();
        if (frame.frameId() == id) {
            heard = frame;
            return true;
        }
    }
    return false;
}
} // namespace

using namespace CanFaults;

// The "WinSystems" adapter through Quillon against the simulated driver: connecting, a frame
// sent by the system reaching the bus and the frame list, release, and the driver vanishing
// while connected.
class TestWinSystemsFaults : public WinSystemsTest
{
    Q_OBJECT
    QString info() { return ui()->txtInfo->text(); }
    void initialise()
    {
        choose(*window, 1, 0);
        ui()->cbbCannells->setCurrentIndex(1);
        window->btnInitClick(nullptr);
    }
    void sendFrame(const char *idText)
    {
        const quint8 data[8] = {0xA1, 0xB2, 0xC3, 0, 0, 0, 0, 0};
        window->SendFrame(idText, 3, data, false);
    }

private slots:
    void initTestCase()
    {
        PrivateBus::use();
        QVERIFY(dir.isValid());
        useTemporaryDevices();
    }
    void init()
    {
        QVERIFY2(startDriver(), qPrintable(sim->errorString()));
        createWindow();
    }
    void cleanup() { closeAll(); }
    void cleanupTestCase() { forgetTemporaryDevices(); }

    void connectsSendsAndReleases();
    void driverVanishesWhileConnected_data();
    void driverVanishesWhileConnected();
    void connectsAgainOnceTheDriverIsBack();
    void comesBackAfterTheProgramIsKilled_data();
    void comesBackAfterTheProgramIsKilled();
};

void TestWinSystemsFaults::connectsSendsAndReleases()
{
    QVERIFY2(sim->connectBus(), qPrintable(sim->errorString()));
    const BusChoice bus = BusChoice::fromEnvironment();
    std::unique_ptr<QCanBusDevice> listener(QCanBus::instance()->createDevice(bus.plugin, bus.interface));
    QVERIFY(listener && listener->connectDevice());
    QTRY_VERIFY_WITH_TIMEOUT(sim->isBusConnected(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(listener->state(), QCanBusDevice::ConnectedState, 10000);
    std::unique_ptr<QCanBusDevice> prober(QCanBus::instance()->createDevice(bus.plugin, bus.interface));
    QVERIFY(listenerHearsTheBus(*listener, prober.get()));

    initialise();
    QCOMPARE(info(), QString("Active Hardware: WSCAN\r\nBaud Rate: 250 KBit/sec\r\nFrame Type: Extended"));
    QCOMPARE(ui()->Label26->text(), QString("WSCAN"));
    QVERIFY(ui()->btnRelease->isEnabled() && ui()->btnWrite->isEnabled() && !ui()->btnInit->isEnabled());
    QVERIFY(ui()->BrandCB->isEnabled()); // only a "P-CAN" connection locks the maker
    QVERIFY(!ui()->AutodetectButton->isEnabled());
    QCOMPARE(window->btnInitTag, 1);
    QVERIFY(window->tmrRead->Enabled()); // the reader runs, through the unbound PCAN-Light binding
    QVERIFY(boxes->messages.isEmpty());
    QCOMPARE(sim->received(AdapterSim::Kind::Open).size(), 1);

    sendFrame("321");
    QCOMPARE(info(), QString("Message was successfully SENT.\r\n"));
    QCOMPARE(frameCount(ui()->lstMessages, "321"), 1);
    QCanBusFrame frame;
    bool heard = false; // the macro evaluates its condition once more after the wait
    QTRY_VERIFY_WITH_TIMEOUT(heard = heard || heardFrame(*listener, 0x321, frame), 10000);
    QCOMPARE(frame.payload(), QByteArray::fromHex("A1B2C3"));

    window->ReadFrames(); // a drain on the unbound binding: one read, nothing filed
    QCOMPARE(ui()->lstMessages->topLevelItemCount(), 1);

    window->btnReleaseClick(nullptr);
    QCOMPARE(info(), QString("Hardware was successfully Released.\r\n"));
    QVERIFY(ui()->btnInit->isEnabled() && !ui()->btnRelease->isEnabled() && !ui()->btnWrite->isEnabled());
    QVERIFY(!ui()->AutodetectButton->isEnabled()); // a "WinSystems" release leaves it as it was
    QVERIFY(!window->tmrRead->Enabled());
    QTRY_COMPARE_WITH_TIMEOUT(sim->closedByPeer(), 1, 10000);
}

void TestWinSystemsFaults::driverVanishesWhileConnected_data()
{
    QTest::addColumn<bool>("eventMode");
    QTest::newRow("timer mode") << false;
    QTest::newRow("event mode") << true;
}

// The driver's entry and socket go away: sending, the version buttons, the release and a new
// initialisation each give their text; nothing hangs and the window stays usable.
void TestWinSystemsFaults::driverVanishesWhileConnected()
{
    QFETCH(bool, eventMode);
    choose(*window, 1, 0, eventMode);
    window->btnInitClick(nullptr);
    QVERIFY(ui()->btnRelease->isEnabled());
    if (eventMode) // the reader's registration goes through the unbound PCAN-Light binding
        QTRY_COMPARE_WITH_TIMEOUT(boxes->texts(), QStringList{"Create CANRead-Thread failed"}, 10000);
    boxes->clear();

    sim->vanish();
    sendFrame("456"); // the write fails: ERR_WRITE_FAIL
    QCOMPARE(info(), writeFailed);
    QVERIFY(!rowWithId(ui()->lstMessages, "456")); // a failed send is not filed

    window->btnInfoClick(nullptr);
    QCOMPARE(info(), QString("Error Number: 0xFFFFFFFF"));

    // Closing the handle of a vanished device still succeeds.
    window->btnReleaseClick(nullptr);
    QCOMPARE(info(), QString("Hardware was successfully Released.\r\n"));
    QVERIFY(ui()->btnInit->isEnabled() && !ui()->btnRelease->isEnabled());
    QVERIFY(!window->ReaderThread);

    window->btnInitClick(nullptr);
    QCOMPARE(info(), QString("Error Number: 000E ERR_DEVICE_INVALID_PATH")); // no device entry any more
    QCOMPARE(window->btnInitTag, 0);
    QCOMPARE(window->ReconTimer->Tag, 1);
    QVERIFY(ui()->btnInit->isEnabled());
    QVERIFY(boxes->messages.isEmpty());
}

void TestWinSystemsFaults::connectsAgainOnceTheDriverIsBack()
{
    initialise();
    QVERIFY(ui()->btnRelease->isEnabled());
    sim->vanish();
    sim.reset();
    window->btnReleaseClick(nullptr);
    window->btnInitClick(nullptr);
    QCOMPARE(window->btnInitTag, 0);

    sim = std::make_unique<AdapterSim>(dir.filePath("devices"));
    QVERIFY(sim->start());
    window->btnInitClick(nullptr);
    QCOMPARE(window->btnInitTag, 1);
    QVERIFY(info().startsWith("Active Hardware: WSCAN"));
    sendFrame("123");
    QCOMPARE(info(), QString("Message was successfully SENT.\r\n"));
    QCOMPARE(sim->received(AdapterSim::Kind::Write).size(), 1);
}

void TestWinSystemsFaults::comesBackAfterTheProgramIsKilled_data()
{
    QTest::addColumn<bool>("detection");
    QTest::newRow("reconnection after a failed initialisation") << false;
    QTest::newRow("detection started by the watchdog") << true;
}

// adapter-sim killed while the system sends, then started again. A failed write asks for no
// reconnection, so the sends go on failing on the dead handle until one of the supervision's
// own paths initialises the adapter anew: the reconnection, once an initialisation has failed,
// or the detection that the watchdog starts when no frame was seen since the window's activation.
void TestWinSystemsFaults::comesBackAfterTheProgramIsKilled()
{
    QFETCH(bool, detection);
    sim.reset(); // the program serves the entry instead
    AdapterSimProcess program(dir.filePath("devices"));
    QVERIFY(program.start());
    initialise();
    QVERIFY(ui()->btnRelease->isEnabled());
    for (int i = 0; i < 20; ++i) {
        if (i == 10)
            program.kill();
        sendFrame("321");
        QCOMPARE(info(), i < 10 ? QString("Message was successfully SENT.\r\n") : writeFailed);
    }
    QCOMPARE(frameCount(ui()->lstMessages, "321"), 10);
    QVERIFY(program.start());
    sendFrame("321");
    QCOMPARE(info(), writeFailed);

    // Frames seen, then none for 2 s: the reconnection timer runs, but nothing has asked for it.
    window->ConnectionTimerTimer(nullptr);
    QVERIFY(window->ReconTimer->Enabled());
    window->ReconTimerTimer(nullptr);
    sendFrame("321");
    QCOMPARE(info(), writeFailed);

    if (detection) {
        window->FormActivate(nullptr); // the user opens the CAN window
        window->ConnectionTimerTimer(nullptr);
        QCOMPARE(window->btnInitTag, 0);
        QVERIFY(window->IniTimer->Enabled());
        window->IniTimerTimer(nullptr);
    } else {
        program.kill();
        window->btnReleaseClick(nullptr);
        window->btnInitClick(nullptr); // while the driver is gone
        QCOMPARE(info(), QString("Error Number: 000F ERR_DEVICE_INVALID_HANDLE"));
        QCOMPARE(window->ReconTimer->Tag, 1);
        QVERIFY(program.start());
        window->ReconTimerTimer(nullptr);
    }
    QCOMPARE(window->btnInitTag, 1);
    QCOMPARE(info(), QString("Active Hardware: WSCAN\r\nBaud Rate: 250 KBit/sec\r\nFrame Type: Extended"));
    QVERIFY(!window->ReconTimer->Enabled());
    sendFrame("321");
    QCOMPARE(info(), QString("Message was successfully SENT.\r\n"));
    QCOMPARE(frameCount(ui()->lstMessages, "321"), 11);
    QVERIFY(boxes->messages.isEmpty());
}

QTEST_MAIN(TestWinSystemsFaults)
#include "tst_winsystemsfaults.moc"
