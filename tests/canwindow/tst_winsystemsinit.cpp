/*
 * Checks the parameter block that the window's Init button sends to the simulated adapter for the
 * WSCAN hardware. Each data row picks positions in the I/O, bit-rate and channel combo boxes
 * together with the values those positions must produce. arguments reads the single initialise
 * control block recorded by the simulator and decodes its fields as little-endian integers. Before
 * each row, init starts the simulated driver and creates a fresh window; cleanup closes everything
 * again.
 */
#include "AdapterSim.h"
#include "CanFaultsSupport.h"
#include "Quillon.h"
#include "QuillonDevice.h"
#include "WinSystemsTest.h"
#include "ui_TransmissionStend.h"

#include <QtEndian>
#include <QtTest>

// The "WinSystems" initialisation as the simulated driver receives it: SetNumberofChannels with
// the channel list's position + 1, then InitializeDriver with the I/O address, 0x80 and the bit
// rate.
class TestWinSystemsInit : public WinSystemsTest
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        useTemporaryDevices();
    }
    void cleanupTestCase() { forgetTemporaryDevices(); }
    void init()
    {
        QVERIFY2(startDriver(), qPrintable(sim->errorString()));
        createWindow();
    }
    void cleanup() { closeAll(); }

    void arguments_data();
    void arguments();
};

void TestWinSystemsInit::arguments_data()
{
    QTest::addColumn<int>("channelsPosition");
    QTest::addColumn<int>("ioPosition");
    QTest::addColumn<int>("baudPosition");
    QTest::addColumn<quint32>("ioAddress");
    QTest::addColumn<quint32>("bitRate");
    QTest::addColumn<quint32>("channels");
    // Each row pairs combo indexes with their values; for example, I/O index 4 must give 0x220 and
    // baud index 0 must give 1000000.
    QTest::newRow("one channel, 0220, 1 MBit/sec") << 0 << 4 << 0 << 0x220u << 1000000u << 1u;
    QTest::newRow("two channels, 0300, 125 KBit/sec") << 1 << 14 << 3 << 0x300u << 125000u << 2u;
    QTest::newRow("two channels, 03F8, 5 KBit/sec") << 1 << 23 << 8 << 0x3F8u << 5000u << 2u;
}

void TestWinSystemsInit::arguments()
{
    QFETCH(int, channelsPosition);
    QFETCH(int, ioPosition);
    QFETCH(int, baudPosition);
    QFETCH(quint32, ioAddress);
    QFETCH(quint32, bitRate);
    QFETCH(quint32, channels);
    CanFaults::choose(*window, 1, 0);
    ui()->cbbIO->setCurrentIndex(ioPosition);
    ui()->cbbBaudrates->setCurrentIndex(baudPosition);
    ui()->cbbCannells->setCurrentIndex(channelsPosition);
    // The click handler is called directly, with no sender.
    window->btnInitClick(nullptr);
    // The info line must name the WSCAN hardware; on failure the message shows the actual text.
    QVERIFY2(ui()->txtInfo->text().startsWith(QLatin1String("Active Hardware: WSCAN")),
             qPrintable(ui()->txtInfo->text()));

    const QList<AdapterSim::Block> blocks = sim->received(AdapterSim::Kind::Control, QuillonDevice::IOCTL_INITIALIZE);
    // Exactly one initialise block must arrive; a repeated or missing one fails here.
    QCOMPARE(blocks.size(), 1);
    const QByteArray &params = blocks.first().input;
    // Fields are read at offsets 0, 4, 8 and 12, and the last is four bytes wide, so at least 16
    // bytes are needed.
    QVERIFY(params.size() >= 16);
    const auto *bytes = reinterpret_cast<const uchar *>(params.constData());
    QCOMPARE(qFromLittleEndian<quint32>(bytes), ioAddress);
    // This field is 16 bits wide; the two bytes after it, up to offset 8, are not checked.
    QCOMPARE(qFromLittleEndian<quint16>(bytes + 4), quint16(0x80));
    QCOMPARE(qFromLittleEndian<quint32>(bytes + 8), bitRate);
    QCOMPARE(qFromLittleEndian<quint32>(bytes + 12), channels);
}

QTEST_MAIN(TestWinSystemsInit)
#include "tst_winsystemsinit.moc"
