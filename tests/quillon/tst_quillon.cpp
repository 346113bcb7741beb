#include "AdapterSim.h"
#include "Quillon.h"
#include "StdoutCapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace QuillonDevice;
using Call = std::function<int()>;
Q_DECLARE_METATYPE(Call)

class tst_Quillon : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void channelCount_data();
    void channelCount();
    void initializeWithoutDriver_data();
    void initializeWithoutDriver();
    void initializeUnreadableClass();
    void initializeUnopenableEntry_data();
    void initializeUnopenableEntry();
    void initializeSendsInputParams();
    void initializeControlFails();
    void failedOpenKeepsHandle();
    void lastDeviceListedIsOpened();
    void reinitializeClosesOldHandle();

    void writeBlock_data();
    void writeBlock();
    void writeFailures_data();
    void writeFailures();
    void controlBlocks_data();
    void controlBlocks();
    void controlFailures_data();
    void controlFailures();
    void readBack();

    void readDatagram();
    void readWithoutDatagram();
    void readFailure();

    void closeBeforeInitialize();
    void callsWithoutHandle_data();
    void callsWithoutHandle();
    void driverVanishesMidCall_data();
    void driverVanishesMidCall();
    void silentDriverIsBounded();

private:
    int initialize(QByteArray *output = nullptr);
    QString classDirectory() const;

    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<AdapterSim> sim;
};

namespace {

const QByteArray successLine = "\nDriver successfully initialized \n";

int closeQuietly()
{
    int result = 0;
    StdoutCapture::of([&] { result = CloseCANDriver(); });
    return result;
}

} // namespace

void tst_Quillon::init()
{
    root = std::make_unique<QTemporaryDir>();
    QVERIFY(root->isValid());
    qputenv(rootVariable, root->path().toLocal8Bit());
    sim = std::make_unique<AdapterSim>(root->path());
    QVERIFY2(sim->start(), qPrintable(sim->errorString()));
}

void tst_Quillon::cleanup()
{
    closeQuietly();
    SetNumberofChannels(2);
    sim.reset();
    root.reset();
}

int tst_Quillon::initialize(QByteArray *output)
{
    int result = -1;
    const QByteArray text = StdoutCapture::of([&] { result = InitializeDriver(0x378, 0x80, 250000); });
    if (output)
        *output = text;
    return result;
}

QString tst_Quillon::classDirectory() const
{
    return root->path() + QLatin1Char('/') + QLatin1String(interfaceClass);
}

void tst_Quillon::channelCount_data()
{
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<int>("sent");
    QTest::newRow("default") << QList<int>{} << 2;
    QTest::newRow("one") << QList<int>{1} << 1;
    QTest::newRow("zero ignored") << QList<int>{0} << 2;
    QTest::newRow("three ignored") << QList<int>{3} << 2;
    QTest::newRow("negative ignored") << QList<int>{-1} << 2;
    QTest::newRow("one then three keeps one") << QList<int>{1, 3} << 1;
    QTest::newRow("one then two") << QList<int>{1, 2} << 2;
}

void tst_Quillon::channelCount()
{
    QFETCH(QList<int>, counts);
    QFETCH(int, sent);
    for (int count : counts)
        QCOMPARE(SetNumberofChannels(count), ERR_NONE);
    QCOMPARE(initialize(), ERR_NONE);
    const auto params = sim->received(AdapterSim::Kind::Control, IOCTL_INITIALIZE);
    QCOMPARE(params.size(), 1);
    QCOMPARE(params.first().input.mid(12).toHex(), QByteArray::number(sent).rightJustified(2, '0') + "000000");
}

void tst_Quillon::initializeWithoutDriver_data()
{
    QTest::addColumn<bool>("classDirectoryExists");
    QTest::newRow("no class directory") << false;
    QTest::newRow("empty class directory") << true;
}

void tst_Quillon::initializeWithoutDriver()
{
    QFETCH(bool, classDirectoryExists);
    sim.reset();
    QDir(classDirectory()).removeRecursively();
    if (classDirectoryExists)
        QVERIFY(QDir().mkpath(classDirectory()));
    QByteArray output;
    QCOMPARE(initialize(&output), ERR_DEVICE_INVALID_PATH);
    QCOMPARE(output, QByteArray("Error: Driver get handle failed with error 14\n"));
}

void tst_Quillon::initializeUnreadableClass()
{
    sim.reset();
    QDir(classDirectory()).removeRecursively();
    QFile plain(classDirectory());
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QByteArray output;
    QCOMPARE(initialize(&output), ERR_DEVICECLASS_HANDLE);
    QCOMPARE(output, QByteArray("Error SetupDiGetClassDevs: 20.\nError: Driver get handle failed with error 9\n"));
}

void tst_Quillon::initializeUnopenableEntry_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("driver refuses") << "refuse";
    QTest::newRow("plain file") << "file";
    QTest::newRow("nobody serves the socket") << "stale";
}

void tst_Quillon::initializeUnopenableEntry()
{
    QFETCH(QString, fault);
    if (fault == "refuse") {
        sim->setRefuseOpen(true);
    } else {
        sim.reset();
        QFile entry(classDirectory() + "/adapter0");
        QVERIFY(entry.open(QIODevice::WriteOnly));
    }
    if (fault == "stale") {
        // A socket file whose driver is gone: bound once, never listened on.
        QFile::remove(classDirectory() + "/adapter0");
        AdapterSim gone(root->path(), "adapter0");
        QVERIFY(gone.start());
        gone.vanish();
        QFile entry(classDirectory() + "/adapter0");
        QVERIFY(entry.open(QIODevice::WriteOnly));
    }
    QByteArray output;
    QCOMPARE(initialize(&output), ERR_DEVICE_INVALID_HANDLE);
    QCOMPARE(output, QByteArray("Error: Driver get handle failed with error 15\n"));
}

void tst_Quillon::initializeSendsInputParams()
{
    QByteArray output;
    QCOMPARE(initialize(&output), ERR_NONE);
    QCOMPARE(output, successLine);
    const auto blocks = sim->received();
    QCOMPARE(blocks.size(), 2);
    QCOMPARE(blocks[0].kind, AdapterSim::Kind::Open);
    QCOMPARE(blocks[1].kind, AdapterSim::Kind::Control);
    QCOMPARE(blocks[1].code, IOCTL_INITIALIZE);
    QCOMPARE(blocks[1].input.toHex(), QByteArray("78030000" "8000" "0000" "90d00300" "02000000"));
}

void tst_Quillon::initializeControlFails()
{
    sim->failControl(IOCTL_INITIALIZE, 0x1F);
    QByteArray output;
    QCOMPARE(initialize(&output), ERR_DRIVER_INIT_FAIL);
    QCOMPARE(output, QByteArray("Error: Driver Initialization failed with error 0x1f\n"));
    // The device stays open and stored: the next close closes it.
    QCOMPARE(sim->connectionCount(), 1);
    QCOMPARE(closeQuietly(), ERR_NONE);
    QTRY_COMPARE(sim->closedByPeer(), 1);
}

void tst_Quillon::failedOpenKeepsHandle()
{
    QCOMPARE(initialize(), ERR_NONE);
    sim->setRefuseOpen(true);
    QCOMPARE(initialize(), ERR_DEVICE_INVALID_HANDLE);
    const quint8 data[8] = {};
    QCOMPARE(WriteDatagram(0, 0x123, 0, 0, data), ERR_NONE);
    QCOMPARE(sim->received(AdapterSim::Kind::Write).size(), 1);
}

void tst_Quillon::lastDeviceListedIsOpened()
{
    AdapterSim second(root->path(), "adapter1");
    QVERIFY(second.start());
    QCOMPARE(initialize(), ERR_NONE);
    QCOMPARE(sim->received().size(), 0);
    QCOMPARE(second.received(AdapterSim::Kind::Control, IOCTL_INITIALIZE).size(), 1);
    QCOMPARE(closeQuietly(), ERR_NONE);
}

void tst_Quillon::reinitializeClosesOldHandle()
{
    QCOMPARE(initialize(), ERR_NONE);
    QCOMPARE(initialize(), ERR_NONE);
    QTRY_COMPARE(sim->closedByPeer(), 1);
    QCOMPARE(sim->connectionCount(), 1);
    QCOMPARE(closeQuietly(), ERR_NONE);
    QTRY_COMPARE(sim->connectionCount(), 0);
}

void tst_Quillon::writeBlock_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("identifier");
    QTest::addColumn<int>("typeBits");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("extended request") << 0 << 0x00FFFF00 << 2 << 8
                                      << QByteArray("00" "00ffff00" "02" "08" "0102030405060708" "00");
    QTest::newRow("length 3 still carries eight bytes") << 0 << 0x123 << 0 << 3
                                                        << QByteArray("00" "23010000" "00" "03" "0102030405060708" "00");
    QTest::newRow("channel low byte only") << 0x0101 << 0x7FF << 1 << 0
                                           << QByteArray("01" "ff070000" "01" "00" "0102030405060708" "00");
}

void tst_Quillon::writeBlock()
{
    QFETCH(int, channel);
    QFETCH(int, identifier);
    QFETCH(int, typeBits);
    QFETCH(int, length);
    QFETCH(QByteArray, expected);
    QCOMPARE(initialize(), ERR_NONE);
    const quint8 data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    QByteArray output;
    int result = -1;
    output = StdoutCapture::of([&] { result = WriteDatagram(quint16(channel), identifier, quint8(typeBits), quint8(length), data); });
    QCOMPARE(result, ERR_NONE);
    QCOMPARE(output, QByteArray());
    const auto writes = sim->received(AdapterSim::Kind::Write);
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().input.toHex(), expected);
}

void tst_Quillon::writeFailures_data()
{
    QTest::addColumn<bool>("shortWrite");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("driver reports an error") << false << QByteArray("Error: Overlapped WriteFile failed with error 0x1f\n");
    QTest::newRow("short write") << true << QByteArray("Error: Overlapped WriteFile failed with error 0x18\n");
}

void tst_Quillon::writeFailures()
{
    QFETCH(bool, shortWrite);
    QFETCH(QByteArray, line);
    QCOMPARE(initialize(), ERR_NONE);
    if (shortWrite)
        sim->setShortTransfers(true);
    else
        sim->failWrites(0x1F);
    const quint8 data[8] = {};
    int result = -1;
    QCOMPARE(StdoutCapture::of([&] { result = WriteDatagram(0, 0x100, 0, 8, data); }), line);
    QCOMPARE(result, ERR_WRITE_FAIL);
}

void tst_Quillon::controlBlocks_data()
{
    static const int codes[4] = {0x11, 0x22, 0x133, 0x44};
    static const int masks[4] = {0xF0, 0x0F, 0xFF, 0x100};
    static int value;
    static quint8 status;
    QTest::addColumn<Call>("call");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("driver version") << Call([] { return RequestDriverVersion(&value); }) << IOCTL_DRIVER_VERSION
                                    << QByteArray() << QByteArray();
    QTest::newRow("set hw filter") << Call([] { return SetHwFilter(0x0201, 0x1303, 0x104, codes, masks); })
                                   << IOCTL_SET_HW_FILTER << QByteArray("04" "00" "0102" "03" "11223344" "f00fff00" "00")
                                   << QByteArray("\nSet HW Filter successfull \n");
    QTest::newRow("read hw filter") << Call([] { return ReadHwFilter(0x10203, &value, nullptr, nullptr); })
                                    << IOCTL_READ_HW_FILTER << QByteArray("0302" "00000000000000000000")
                                    << QByteArray("\nRead HW Filter successfull \n");
    QTest::newRow("set sw filter") << Call([] { return SetSwFilter(0x0201, 0x1F3, 0x18FF1234, 0x1FFFFFFF, 0x101); })
                                   << IOCTL_SET_SW_FILTER
                                   << QByteArray("f3" "00" "0102" "3412ff18" "ffffff1f" "01" "000000")
                                   << QByteArray("\nSet SW Filter successfull \n");
    QTest::newRow("read status") << Call([] { return ReadStatus(0x0105, &status, &status, &status, &status, &status, &status); })
                                 << IOCTL_READ_STATUS << QByteArray("0501" "000000000000")
                                 << QByteArray("\nRead Status successfull \n");
    QTest::newRow("read config") << Call([] { return ReadConfig(&value, &value, &value); }) << IOCTL_READ_CONFIG
                                 << QByteArray() << QByteArray("\nRead Config successfull \n");
}

void tst_Quillon::controlBlocks()
{
    QFETCH(Call, call);
    QFETCH(quint32, code);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, line);
    QCOMPARE(initialize(), ERR_NONE);
    int result = -1;
    QCOMPARE(StdoutCapture::of([&] { result = call(); }), line);
    QCOMPARE(result, ERR_NONE);
    const auto blocks = sim->received(AdapterSim::Kind::Control, code);
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(blocks.first().input.toHex(), input);
}

void tst_Quillon::controlFailures_data()
{
    static int value = 0;
    static quint8 status = 0;
    static const int four[4] = {};
    QTest::addColumn<Call>("call");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("driver version") << Call([] { return RequestDriverVersion(&value); }) << IOCTL_DRIVER_VERSION
                                    << int(ERR_IOCTL_FAIL) << QByteArray("Error: DeviceIoControl failed with error 0x%1\n");
    QTest::newRow("set hw filter") << Call([] { return SetHwFilter(0, 0, 0, four, four); }) << IOCTL_SET_HW_FILTER
                                   << int(ERR_HW_FILTER_FAIL) << QByteArray("Error: Set HW Filter failed with error 0x%1\n");
    QTest::newRow("read hw filter") << Call([] { return ReadHwFilter(0, &value, nullptr, nullptr); }) << IOCTL_READ_HW_FILTER
                                    << int(ERR_HW_FILTER_FAIL) << QByteArray("Error: Read HW Filter failed with error 0x%1\n");
    QTest::newRow("set sw filter") << Call([] { return SetSwFilter(0, 0, 0, 0, 0); }) << IOCTL_SET_SW_FILTER
                                   << int(ERR_SW_FILTER_FAIL) << QByteArray("Error: Set SW Filter failed with error 0x%1\n");
    QTest::newRow("read status") << Call([] { return ReadStatus(0, &status, &status, &status, &status, &status, &status); })
                                 << IOCTL_READ_STATUS << int(ERR_READ_STATUS_FAIL)
                                 << QByteArray("Error: Read Status failed with error 0x%1\n");
    QTest::newRow("read config") << Call([] { return ReadConfig(&value, &value, &value); }) << IOCTL_READ_CONFIG
                                 << int(ERR_READ_CONFIG_FAIL) << QByteArray("Error: Read Config failed with error 0x%1\n");
}

// Each failing code is tried once as refused by the driver and once answered with a short block.
void tst_Quillon::controlFailures()
{
    QFETCH(Call, call);
    QFETCH(quint32, code);
    QFETCH(int, result);
    QFETCH(QByteArray, line);
    QCOMPARE(initialize(), ERR_NONE);
    sim->failControl(code, 0x57);
    int got = -1;
    QCOMPARE(StdoutCapture::of([&] { got = call(); }), QByteArray(line).replace("%1", "57"));
    QCOMPARE(got, result);

    const bool hasOutput = code != IOCTL_SET_HW_FILTER && code != IOCTL_SET_SW_FILTER;
    if (!hasOutput)
        return;
    sim->failControl(code, 0);
    sim->setShortTransfers(true);
    QCOMPARE(StdoutCapture::of([&] { got = call(); }), QByteArray(line).replace("%1", "18"));
    QCOMPARE(got, result);
}

void tst_Quillon::readBack()
{
    QCOMPARE(SetNumberofChannels(1), ERR_NONE);
    QCOMPARE(initialize(), ERR_NONE);
    sim->setDriverVersion(0x01020304);
    sim->setStatus({0x01, 0x80, 0xFF, 0x00, 0x7F, 0x10});

    int version = 0;
    StdoutCapture::of([&] { QCOMPARE(RequestDriverVersion(&version), ERR_NONE); });
    QCOMPARE(version, 0x01020304);

    const int codes[4] = {0x11, 0xFF, 0x80, 0x00};
    const int masks[4] = {0x01, 0x02, 0xFE, 0x7F};
    int number = -1;
    int codesBack[4] = {};
    int masksBack[4] = {};
    StdoutCapture::of([&] {
        QCOMPARE(SetHwFilter(3, 0xF2, 1, codes, masks), ERR_NONE);
        QCOMPARE(ReadHwFilter(3, &number, codesBack, masksBack), ERR_NONE);
    });
    QCOMPARE(number, 0xF2);
    QCOMPARE(QList<int>(codesBack, codesBack + 4), QList<int>(codes, codes + 4));
    QCOMPARE(QList<int>(masksBack, masksBack + 4), QList<int>(masks, masks + 4));

    quint8 s[6] = {};
    StdoutCapture::of([&] { QCOMPARE(ReadStatus(0, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5]), ERR_NONE); });
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(s), 6).toHex(), QByteArray("0180ff007f10"));

    int ioAddress = 0, mode = 0, bitRate = 0;
    StdoutCapture::of([&] { QCOMPARE(ReadConfig(&ioAddress, &mode, &bitRate), ERR_NONE); });
    QCOMPARE(ioAddress, 0x378);
    QCOMPARE(mode, 0x80);
    QCOMPARE(bitRate, 250000);
}

void tst_Quillon::readDatagram()
{
    QCOMPARE(initialize(), ERR_NONE);
    sim->queueDatagram(0x18FF2105, 0x02, 5, QByteArray::fromHex("a1b2c3d4e5f60718"));
    int identifier = 0;
    quint8 typeBits = 0, length = 0;
    quint8 data[8] = {};
    int result = -1;
    QCOMPARE(StdoutCapture::of([&] { result = ReadDatagram(0x0102, &identifier, &typeBits, &length, data); }), QByteArray());
    QCOMPARE(result, ERR_NONE);
    QCOMPARE(identifier, 0x18FF2105);
    QCOMPARE(typeBits, quint8(2));
    QCOMPARE(length, quint8(5));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(data), 8).toHex(), QByteArray("a1b2c3d4e5f60718"));
    const auto reads = sim->received(AdapterSim::Kind::Read);
    QCOMPARE(reads.size(), 1);
    QCOMPARE(reads.first().input, QByteArray(1, '\x02') + QByteArray(23, '\0'));
}

void tst_Quillon::readWithoutDatagram()
{
    QCOMPARE(initialize(), ERR_NONE);
    int identifier = 0x555;
    quint8 typeBits = 9, length = 9;
    quint8 data[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    int result = -1;
    QCOMPARE(StdoutCapture::of([&] { result = ReadDatagram(0, &identifier, &typeBits, &length, data); }),
             QByteArray("There was no Datagram available \n"));
    QCOMPARE(result, ERR_NO_DATAGRAM);
    QCOMPARE(identifier, 0);
    QCOMPARE(typeBits, quint8(9));
    QCOMPARE(length, quint8(9));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(data), 8), QByteArray(8, '\x09'));
}

void tst_Quillon::readFailure()
{
    QCOMPARE(initialize(), ERR_NONE);
    sim->failReads(0x1F);
    int identifier = 0x555;
    quint8 length = 9;
    int result = -1;
    QCOMPARE(StdoutCapture::of([&] { result = ReadDatagram(0, &identifier, nullptr, &length, nullptr); }),
             QByteArray("Error: Overlapped ReadFile failed with error 0x1f\n"));
    QCOMPARE(result, ERR_READ_FAIL);
    QCOMPARE(identifier, 0);
    QCOMPARE(length, quint8(9));

    sim->failReads(0);
    sim->setShortTransfers(true);
    sim->queueDatagram(0x100, 0, 8, QByteArray(8, '\1'));
    QCOMPARE(StdoutCapture::of([&] { result = ReadDatagram(0, &identifier, nullptr, &length, nullptr); }),
             QByteArray("Error: Overlapped ReadFile failed with error 0x18\n"));
    QCOMPARE(result, ERR_READ_FAIL);
}

void tst_Quillon::closeBeforeInitialize()
{
    int result = -1;
    QCOMPARE(StdoutCapture::of([&] { result = CloseCANDriver(); }),
             QByteArray("Error: CloseHandle failed with error 0x6\n"));
    QCOMPARE(result, ERR_CLOSE_FAIL);

    QCOMPARE(initialize(), ERR_NONE);
    QCOMPARE(closeQuietly(), ERR_NONE);
    QCOMPARE(closeQuietly(), ERR_CLOSE_FAIL);
}

void tst_Quillon::callsWithoutHandle_data()
{
    static int value = 0;
    static quint8 byte = 0;
    static quint8 data[8] = {};
    static const int four[4] = {};
    QTest::addColumn<Call>("call");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("write") << Call([] { return WriteDatagram(0, 1, 0, 8, data); }) << int(ERR_WRITE_FAIL)
                           << QByteArray("Error: Overlapped WriteFile failed with error 0x6\n");
    QTest::newRow("read") << Call([] { return ReadDatagram(0, &value, &byte, &byte, data); }) << int(ERR_READ_FAIL)
                          << QByteArray("Error: Overlapped ReadFile failed with error 0x6\n");
    QTest::newRow("version") << Call([] { return RequestDriverVersion(&value); }) << int(ERR_IOCTL_FAIL)
                             << QByteArray("Error: DeviceIoControl failed with error 0x6\n");
    QTest::newRow("set hw filter") << Call([] { return SetHwFilter(0, 0, 0, four, four); }) << int(ERR_HW_FILTER_FAIL)
                                   << QByteArray("Error: Set HW Filter failed with error 0x6\n");
    QTest::newRow("read hw filter") << Call([] { return ReadHwFilter(0, &value, nullptr, nullptr); }) << int(ERR_HW_FILTER_FAIL)
                                    << QByteArray("Error: Read HW Filter failed with error 0x6\n");
    QTest::newRow("set sw filter") << Call([] { return SetSwFilter(0, 0, 0, 0, 0); }) << int(ERR_SW_FILTER_FAIL)
                                   << QByteArray("Error: Set SW Filter failed with error 0x6\n");
    QTest::newRow("read status") << Call([] { return ReadStatus(0, &byte, &byte, &byte, &byte, &byte, &byte); })
                                 << int(ERR_READ_STATUS_FAIL) << QByteArray("Error: Read Status failed with error 0x6\n");
    QTest::newRow("read config") << Call([] { return ReadConfig(&value, &value, &value); }) << int(ERR_READ_CONFIG_FAIL)
                                 << QByteArray("Error: Read Config failed with error 0x6\n");
}

// After a release the old descriptor number may belong to someone else: it must not be used.
void tst_Quillon::callsWithoutHandle()
{
    QFETCH(Call, call);
    QFETCH(int, result);
    QFETCH(QByteArray, line);
    QCOMPARE(initialize(), ERR_NONE);
    QCOMPARE(closeQuietly(), ERR_NONE);
    QTRY_COMPARE(sim->closedByPeer(), 1);
    AdapterSim other(root->path(), "adapter1");
    QVERIFY(other.start());
    QCOMPARE(initialize(), ERR_NONE); // the freed descriptor number is likely taken again here
    QCOMPARE(closeQuietly(), ERR_NONE);
    other.clearReceived();
    sim->clearReceived();
    int got = -1;
    QCOMPARE(StdoutCapture::of([&] { got = call(); }), line);
    QCOMPARE(got, result);
    QCOMPARE(other.received().size(), 0);
    QCOMPARE(sim->received().size(), 0);
}

void tst_Quillon::driverVanishesMidCall_data()
{
    static int value = 0;
    static quint8 byte = 0;
    static quint8 data[8] = {};
    QTest::addColumn<Call>("call");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("write") << Call([] { return WriteDatagram(0, 1, 0, 8, data); }) << int(ERR_WRITE_FAIL)
                           << QByteArray("Error: Overlapped WriteFile failed with error 0x48f\n");
    QTest::newRow("read") << Call([] { return ReadDatagram(0, &value, &byte, &byte, data); }) << int(ERR_READ_FAIL)
                          << QByteArray("Error: Overlapped ReadFile failed with error 0x48f\n");
    QTest::newRow("control") << Call([] { return ReadConfig(&value, &value, &value); }) << int(ERR_READ_CONFIG_FAIL)
                             << QByteArray("Error: Read Config failed with error 0x48f\n");
    QTest::newRow("initialize") << Call([] { return InitializeDriver(0x220, 0x80, 500000); }) << int(ERR_DEVICE_INVALID_HANDLE)
                                << QByteArray("Error: Driver get handle failed with error 15\n");
}

void tst_Quillon::driverVanishesMidCall()
{
    QFETCH(Call, call);
    QFETCH(int, result);
    QFETCH(QByteArray, line);
    QCOMPARE(initialize(), ERR_NONE);
    sim->vanishOnNextRequest();
    int got = -1;
    QCOMPARE(StdoutCapture::of([&] { got = call(); }), line);
    QCOMPARE(got, result);
    QVERIFY(!QFile::exists(sim->devicePath()));
    // Later calls fail at once too, and the handle can still be released.
    const quint8 data[8] = {};
    StdoutCapture::of([&] { got = WriteDatagram(0, 1, 0, 8, data); });
    QCOMPARE(got, int(ERR_WRITE_FAIL));
    QCOMPARE(closeQuietly(), ERR_NONE);
    QCOMPARE(initialize(), ERR_DEVICE_INVALID_PATH);
}

void tst_Quillon::silentDriverIsBounded()
{
    QCOMPARE(initialize(), ERR_NONE);
    sim->setSilent(true);
    const quint8 data[8] = {};
    QElapsedTimer elapsed;
    elapsed.start();
    int result = -1;
    QCOMPARE(StdoutCapture::of([&] { result = WriteDatagram(0, 1, 0, 8, data); }),
             QByteArray("Error: Overlapped WriteFile failed with error 0x79\n"));
    QCOMPARE(result, ERR_WRITE_FAIL);
    QVERIFY(elapsed.elapsed() < 30000);
    // The handle stays usable once the driver answers again.
    sim->setSilent(false);
    int version = 0;
    sim->setDriverVersion(0x0A0B0C0D);
    StdoutCapture::of([&] { result = RequestDriverVersion(&version); });
    QCOMPARE(result, ERR_NONE);
    QCOMPARE(version, 0x0A0B0C0D);
}

QTEST_GUILESS_MAIN(tst_Quillon)
#include "tst_quillon.moc"
