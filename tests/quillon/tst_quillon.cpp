/*
 * Tests the Quillon driver API against an in-process AdapterSim that serves a device entry under a
 * fresh temporary root. init points Quillon's root variable at that root and starts the simulator.
 * cleanup closes the driver quietly, sets the channel count back to 2 and destroys the simulator
 * before its root. The initialize and closeQuietly helpers capture what Quillon prints, so each
 * test can compare the returned code and the exact error line. Data-driven rows carry the call
 * under test as a Call value, and the timing tests check that a wait on an unresponsive driver
 * ends inside a window just after the 2 s bound.
 */
#include "tst_quillon.h"

#include "Quillon.h"
#include "StdoutCapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace QuillonDevice;

namespace {

// The exact text a successful InitializeDriver prints. The leading newline and the space before
// the last newline are part of it, because outputs are compared byte for byte.
const QByteArray successLine = "\nDriver successfully initialized \n";

// An export waits 2 s at most for its driver, and a wait that ends at the bound has had all of
// it. What a loaded machine and the sanitizer build add after the bound stays within the margin.
constexpr qint64 boundMs = 2000;
constexpr qint64 lateMarginMs = 300;

// Returns an empty string when took falls in [boundMs, boundMs + lateMarginMs), that is 2000 to
// 2299 ms, and otherwise a reason for QVERIFY2. For example, 1950 gives "ended 50 ms before the
// bound" and 2400 gives "ended 400 ms after the bound".
QString endedAtTheBound(qint64 took)
{
    if (took < boundMs)
        return QString("ended %1 ms before the bound").arg(boundMs - took);
    if (took >= boundMs + lateMarginMs)
        return QString("ended %1 ms after the bound").arg(took - boundMs);
    return {};
}

} // namespace

// Runs CloseCANDriver with its stdout captured and discarded, so that cleanup and tests that
// ignore the text return only the code.
int tst_Quillon::closeQuietly()
{
    int result = 0;
    StdoutCapture::of([&] { result = CloseCANDriver(); });
    return result;
}

// Each test gets its own root and simulator, so entries and recorded requests never carry over
// from one test to the next.
void tst_Quillon::init()
{
    root = std::make_unique<QTemporaryDir>();
    QVERIFY(root->isValid());
    qputenv(rootVariable, root->path().toLocal8Bit());
    sim = std::make_unique<AdapterSim>(root->path());
    QVERIFY2(sim->start(), qPrintable(sim->errorString()));
}

// The driver is closed first, while the simulator still exists. The channel count is reset because
// a value set through SetNumberofChannels stays in effect, and the "default" row of channelCount
// expects 2 to be sent. The simulator is destroyed while its root still exists.
void tst_Quillon::cleanup()
{
    closeQuietly();
    SetNumberofChannels(2);
    sim.reset();
    root.reset();
}

// Always uses I/O address 0x378, mode 0x80 and 250000 bit/s. The captured text goes to output only
// when a pointer is given.
int tst_Quillon::initialize(QByteArray *output)
{
    int result = -1;
    const QByteArray text = StdoutCapture::of([&] { result = InitializeDriver(0x378, 0x80, 250000); });
    if (output)
        *output = text;
    return result;
}

// The directory under the root in which Quillon looks for device entries and in which the
// simulator serves adapter0.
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
    // Every call returns ERR_NONE, even for the ignored values 0, 3 and -1. Only 1 and 2 change
    // what is sent, and a later valid value replaces an earlier one.
    for (int count : counts)
        QCOMPARE(SetNumberofChannels(count), ERR_NONE);
    QCOMPARE(initialize(), ERR_NONE);
    const auto params = sim->received(AdapterSim::Kind::Control, IOCTL_INITIALIZE);
    QCOMPARE(params.size(), 1);
    // The channel count is the 32-bit little-endian field at offset 12 of the initialise input.
    // For example, sent = 1 gives "01" + "000000", that is "01000000".
    QCOMPARE(params.first().input.mid(12).toHex(), QByteArray::number(sent).rightJustified(2, '0') + "000000");
}

void tst_Quillon::initializeWithoutDriver_data()
{
    QTest::addColumn<bool>("classDirectoryExists");
    QTest::newRow("no class directory") << false;
    QTest::newRow("empty class directory") << true;
}

// With the simulator gone, there is no entry to list. A missing class directory and an empty one
// end the same way: ERR_DEVICE_INVALID_PATH and error 14.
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

// The class directory is replaced by a plain file, so listing it fails. Two lines are printed, the
// listing error and then the handle error, and the result is ERR_DEVICECLASS_HANDLE.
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
    // Both "file" and "stale" take the else branch and create a plain adapter0 first. "stale" then
    // removes it and builds the socket entry in its place.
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
    // Whatever the cause, an entry that exists but cannot be opened gives
    // ERR_DEVICE_INVALID_HANDLE and error 15.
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
    // The initialise input traced field by field: 0x378 as 32-bit little-endian is 78030000, mode
    // 0x80 as 16 bits is 8000, then 0000, 250000 = 0x3D090 is 90d00300, and the default channel
    // count 2 is 02000000.
    QCOMPARE(blocks[1].input.toHex(), QByteArray("78030000" "8000" "0000" "90d00300" "02000000"));
}

void tst_Quillon::initializeControlFails()
{
    sim->failControl(IOCTL_INITIALIZE, 0x1F);
    QByteArray output;
    QCOMPARE(initialize(&output), ERR_DRIVER_INIT_FAIL);
    // The driver's error code is printed in lowercase hex: 0x1F appears as 0x1f.
    QCOMPARE(output, QByteArray("Error: Driver Initialization failed with error 0x1f\n"));
    // The device stays open and stored: the next close closes it.
    QCOMPARE(sim->connectionCount(), 1);
    QCOMPARE(closeQuietly(), ERR_NONE);
    QTRY_COMPARE(sim->closedByPeer(), 1);
}

void tst_Quillon::failedOpenKeepsHandle()
{
    // Once a handle is open, a failed second open does not replace it. The write still goes to the
    // first connection and succeeds.
    QCOMPARE(initialize(), ERR_NONE);
    sim->setRefuseOpen(true);
    QCOMPARE(initialize(), ERR_DEVICE_INVALID_HANDLE);
    const quint8 data[8] = {};
    QCOMPARE(WriteDatagram(0, 0x123, 0, 0, data), ERR_NONE);
    QCOMPARE(sim->received(AdapterSim::Kind::Write).size(), 1);
}

void tst_Quillon::lastDeviceListedIsOpened()
{
    // With adapter0 and adapter1 both served, only the second simulator receives the open and the
    // initialise; the first sees nothing at all.
    AdapterSim second(root->path(), "adapter1");
    QVERIFY(second.start());
    QCOMPARE(initialize(), ERR_NONE);
    QCOMPARE(sim->received().size(), 0);
    QCOMPARE(second.received(AdapterSim::Kind::Control, IOCTL_INITIALIZE).size(), 1);
    QCOMPARE(closeQuietly(), ERR_NONE);
}

void tst_Quillon::reinitializeClosesOldHandle()
{
    // Reinitialising closes the first connection (closedByPeer reaches 1) and leaves exactly one
    // open, which the close then ends.
    QCOMPARE(initialize(), ERR_NONE);
    QCOMPARE(initialize(), ERR_NONE);
    QTRY_COMPARE(sim->closedByPeer(), 1);
    QCOMPARE(sim->connectionCount(), 1);
    QCOMPARE(closeQuietly(), ERR_NONE);
    QTRY_COMPARE(sim->connectionCount(), 0);
}

void tst_Quillon::closeBeforeInitialize()
{
    int result = -1;
    QCOMPARE(StdoutCapture::of([&] { result = CloseCANDriver(); }),
             QByteArray("Error: CloseHandle failed with error 0x6\n"));
    QCOMPARE(result, ERR_CLOSE_FAIL);

    // A close after a successful one fails the same way as a close before any initialise, so close
    // forgets the handle it released.
    QCOMPARE(initialize(), ERR_NONE);
    QCOMPARE(closeQuietly(), ERR_NONE);
    QCOMPARE(closeQuietly(), ERR_CLOSE_FAIL);
}

void tst_Quillon::callsWithoutHandle_data()
{
    // These are static so that the captureless lambdas stored in Call can reach them, and they
    // outlive this data function.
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
    AdapterSim bystander(root->path(), "a-bystander"); // listed before adapter0, so not opened
    QVERIFY(bystander.start());
    QCOMPARE(initialize(), ERR_NONE);
    QCOMPARE(closeQuietly(), ERR_NONE);
    // The freed descriptor number now most likely leads to the bystander.
    const int reused = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(bystander.devicePath()).constData(), sizeof address.sun_path);
    QCOMPARE(::connect(reused, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // Drops the open and initialise that came from initialize(), so the final check counts only
    // what the call itself sends.
    sim->clearReceived();
    int got = -1;
    const QByteArray output = StdoutCapture::of([&] { got = call(); });
    ::close(reused);
    QCOMPARE(output, line);
    QCOMPARE(got, result);
    // Neither the bystander, reached through the reused descriptor number, nor the simulator
    // receives anything. The call fails with error 0x6 without touching any socket.
    QCOMPARE(bystander.received().size(), 0);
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
    // The simulator goes away on the call's own request and removes its entry. I/O and control
    // calls report 0x48f. Initialize reopens the entry instead, so it fails at the handle step
    // with error 15.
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
    // The entry is gone, so a fresh initialise no longer finds any device and reports
    // ERR_DEVICE_INVALID_PATH.
    QCOMPARE(initialize(), ERR_DEVICE_INVALID_PATH);
}

void tst_Quillon::silentDriverIsBounded()
{
    QCOMPARE(initialize(), ERR_NONE);
    // A silent simulator never answers, so the write runs to the 2 s bound and reports error 0x79.
    sim->setSilent(true);
    const quint8 data[8] = {};
    QElapsedTimer elapsed;
    elapsed.start();
    int result = -1;
    QCOMPARE(StdoutCapture::of([&] { result = WriteDatagram(0, 1, 0, 8, data); }),
             QByteArray("Error: Overlapped WriteFile failed with error 0x79\n"));
    const QString bound = endedAtTheBound(elapsed.elapsed());
    QVERIFY2(bound.isEmpty(), qPrintable(bound));
    QCOMPARE(result, ERR_WRITE_FAIL);
    // The handle stays usable once the driver answers again.
    sim->setSilent(false);
    int version = 0;
    // A distinct version value shows that the reply read after the timeout answers this request
    // and is not left over from the timed-out write.
    sim->setDriverVersion(0x0A0B0C0D);
    StdoutCapture::of([&] { result = RequestDriverVersion(&version); });
    QCOMPARE(result, ERR_NONE);
    QCOMPARE(version, 0x0A0B0C0D);
}

void tst_Quillon::staleDriverBoundsTheWholeCall_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("line");
    static const quint8 data[8] = {};
    QTest::newRow("write") << Call([] { return WriteDatagram(0, 1, 0, 8, data); }) << int(ERR_WRITE_FAIL)
                           << QByteArray("Error: Overlapped WriteFile failed with error 0x79\n");
    QTest::newRow("open and initialise") << Call([] { return InitializeDriver(0x220, 0x80, 500000); })
                                         << int(ERR_DRIVER_INIT_FAIL)
                                         << QByteArray("Error: Driver Initialization failed with error 0x79\n");
}

// A driver that answers only with a stale reply every 1.9 s: each one comes just before the
// bound, and the call still ends at the bound, not a whole bound after the last stale reply.
void tst_Quillon::staleDriverBoundsTheWholeCall()
{
    QFETCH(Call, call);
    QFETCH(int, result);
    QFETCH(QByteArray, line);
    QCOMPARE(initialize(), ERR_NONE);
    // 1900 ms puts each stale reply just under the 2000 ms bound, so a wait that restarted on
    // every reply would never end at the bound.
    sim->setStaleReplies(1900);
    QElapsedTimer elapsed;
    elapsed.start();
    int got = -1;
    QCOMPARE(StdoutCapture::of([&] { got = call(); }), line);
    const QString bound = endedAtTheBound(elapsed.elapsed());
    QCOMPARE(got, result);
    QVERIFY2(bound.isEmpty(), qPrintable(bound));
    sim->setStaleReplies(0);
}

QTEST_GUILESS_MAIN(tst_Quillon)
