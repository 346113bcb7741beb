#include "AdapterSim.h"
#include "BusChoice.h"
#include "PrivateBus.h"
#include "Quillon.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The simulated driver seen from outside: frames written through Quillon reach the CAN bus, and
// the adapter-sim program serves a device entry that Quillon opens.
class tst_AdapterSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writtenDatagramsReachTheBus_data();
    void writtenDatagramsReachTheBus();
    void program();

private:
    QTemporaryDir root;
};

void tst_AdapterSim::initTestCase()
{
    PrivateBus::use();
    QVERIFY(root.isValid());
    qputenv(QuillonDevice::rootVariable, root.path().toLocal8Bit());
}

void tst_AdapterSim::writtenDatagramsReachTheBus_data()
{
    QTest::addColumn<int>("identifier");
    QTest::addColumn<int>("typeBits");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("extended request") << 0x00FFFF00 << 2 << 8 << true << false << QByteArray::fromHex("0102030405060708");
    QTest::newRow("standard, three bytes") << 0x123 << 0 << 3 << false << false << QByteArray::fromHex("010203");
    QTest::newRow("length above eight") << 0x18FF0001 << 2 << 12 << true << false << QByteArray::fromHex("0102030405060708");
    QTest::newRow("remote request") << 0x7FF << 1 << 0 << false << true << QByteArray();
}

void tst_AdapterSim::writtenDatagramsReachTheBus()
{
    QFETCH(int, identifier);
    QFETCH(int, typeBits);
    QFETCH(int, length);
    QFETCH(bool, extended);
    QFETCH(bool, remote);
    QFETCH(QByteArray, payload);

    AdapterSim sim(root.path());
    QVERIFY(sim.start());
    QVERIFY2(sim.connectBus(), qPrintable(sim.errorString()));
    const BusChoice choice = BusChoice::fromEnvironment();
    std::unique_ptr<QCanBusDevice> listener(QCanBus::instance()->createDevice(choice.plugin, choice.interface));
    QVERIFY(listener);
    QVERIFY(listener->connectDevice());
    QTRY_VERIFY_WITH_TIMEOUT(sim.isBusConnected(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(listener->state(), QCanBusDevice::ConnectedState, 10000);

    QCOMPARE(InitializeDriver(0x220, 0x80, 250000), ERR_NONE);
    const quint8 data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    QCOMPARE(WriteDatagram(0, identifier, quint8(typeBits), quint8(length), data), ERR_NONE);
    QTRY_VERIFY_WITH_TIMEOUT(listener->framesAvailable() > 0, 10000);
    const QCanBusFrame frame = listener->readFrame();
    QCOMPARE(frame.frameId(), quint32(identifier));
    QCOMPARE(frame.hasExtendedFrameFormat(), extended);
    QCOMPARE(frame.frameType() == QCanBusFrame::RemoteRequestFrame, remote);
    if (!remote)
        QCOMPARE(frame.payload(), payload);
    QCOMPARE(CloseCANDriver(), ERR_NONE);
}

void tst_AdapterSim::program()
{
    QTemporaryDir programRoot;
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + "/adapter-sim",
                  {"--root", programRoot.path(), "--name", "usb0", "--no-bus"});
    QVERIFY(process.waitForStarted());
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += process.readAllStandardOutput()).contains("adapter-sim: serving"), 10000);
    const QString entry = programRoot.path() + "/" + QuillonDevice::interfaceClass + "/usb0";
    QVERIFY(QFile::exists(entry));

    qputenv(QuillonDevice::rootVariable, programRoot.path().toLocal8Bit());
    const int initialized = InitializeDriver(0x220, 0x80, 125000);
    int ioAddress = 0, mode = 0, bitRate = 0;
    const int configured = ReadConfig(&ioAddress, &mode, &bitRate);
    qputenv(QuillonDevice::rootVariable, root.path().toLocal8Bit());
    QCOMPARE(initialized, ERR_NONE);
    QCOMPARE(configured, ERR_NONE);
    QCOMPARE(bitRate, 125000);

    process.terminate();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(!QFile::exists(entry));
}

QTEST_GUILESS_MAIN(tst_AdapterSim)
#include "tst_adaptersim.moc"
