#include "AdapterSim.h"
#include "AdapterSimProcess.h"
#include "BusChoice.h"
#include "EntryLock.h"
#include "PrivateBus.h"
#include "Quillon.h"
#include "TestHub.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <memory>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace QuillonDevice;

// A client of the device socket that sends whatever it is given, as a hostile or dying caller.
class RawClient
{
public:
    explicit RawClient(const QString &path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (name.size() >= qsizetype(sizeof address.sun_path))
            return;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~RawClient() { close(); }
    bool isOpen() const { return fd >= 0; }
    // Waits up to waitMs for room first.
    bool send(const QByteArray &datagram, int waitMs = 0)
    {
        pollfd watched{fd, POLLOUT, 0};
        if (waitMs > 0 && ::poll(&watched, 1, waitMs) <= 0)
            return false;
        return ::send(fd, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL | MSG_DONTWAIT)
               == datagram.size();
    }
    // The next datagram, or nothing once the wait is over or the server has closed.
    QByteArray receive(int waitMs = 5000)
    {
        pollfd watched{fd, POLLIN, 0};
        if (::poll(&watched, 1, waitMs) <= 0)
            return {};
        QByteArray buffer(int(maxMessage) + 64, '\0');
        const ssize_t got = ::recv(fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
        return got > 0 ? buffer.left(got) : QByteArray();
    }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

private:
    int fd = -1;
};

QByteArray request(quint32 sequence, RequestKind kind, quint32 code = 0, const QByteArray &input = {},
                   quint32 outputSize = 0, qint64 claimedInput = -1)
{
    const RequestHeader header{sequence, quint32(kind), code, outputSize,
                               quint32(claimedInput < 0 ? input.size() : claimedInput)};
    return QByteArray(reinterpret_cast<const char *>(&header), sizeof header) + input;
}

// The program answers a well-formed open on a new connection.
bool stillServes(const QString &path)
{
    RawClient client(path);
    if (!client.isOpen() || !client.send(request(7, RequestKind::Open)))
        return false;
    const QByteArray reply = client.receive();
    ReplyHeader header;
    if (reply.size() < qsizetype(sizeof header))
        return false;
    std::memcpy(&header, reply.constData(), sizeof header);
    return header.sequence == 7 && header.error == 0;
}

// What the program says by the time it serves or has ended.
QByteArray settledOutput(QProcess *program)
{
    QByteArray said;
    const QDeadlineTimer deadline(10000);
    while (!said.contains("adapter-sim: serving") && program->state() != QProcess::NotRunning
           && !deadline.hasExpired()) {
        program->waitForReadyRead(100);
        said += program->readAll();
    }
    return said + program->readAll();
}

// Frame n of a test: identifier 0x200 + n, one data byte n.
int writeNumbered(int n)
{
    const quint8 data[8] = {quint8(n)};
    return WriteDatagram(0, 0x200 + n, 0, 1, data);
}

QList<quint32> identifiers(const QList<QCanBusFrame> &frames)
{
    QList<quint32> ids;
    for (const QCanBusFrame &frame : frames)
        ids.append(frame.frameId());
    return ids;
}

// Quillon's device opened in another root; CloseCANDriver and the test's own root again when
// the guard goes.
auto initializeIn(const QString &programRoot, int *result)
{
    const QByteArray previous = qgetenv(QuillonDevice::rootVariable);
    qputenv(QuillonDevice::rootVariable, programRoot.toLocal8Bit());
    *result = InitializeDriver(0x220, 0x80, 250000);
    return qScopeGuard([previous] {
        CloseCANDriver();
        qputenv(QuillonDevice::rootVariable, previous);
    });
}

// The adapter-sim program on a hub the test steers, with Quillon's device opened in its root.
class ProgramOnHub
{
public:
    // True once the program serves its entry, has joined the hub and Quillon has opened it.
    bool start()
    {
        if (!hub.listen())
            return false;
        program.setBus(hub.busChoice());
        if (!program.start() || !QTest::qWaitFor([this] { return hub.joins() == 1; }, 10000))
            return false;
        int initialized = -1;
        driver.emplace(initializeIn(programRoot.path(), &initialized));
        return initialized == ERR_NONE;
    }

    TestHub hub;
    QTemporaryDir programRoot;
    AdapterSimProcess program{programRoot.path()};

private:
    std::optional<decltype(initializeIn({}, nullptr))> driver;
};

} // namespace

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
    void malformedRequests_data();
    void malformedRequests();
    void peersThatDieOrDoNotRead();
    void entryRemovedUnderTheProgram();
    void secondProgramOnALiveEntry();
    void programsStartedTogether();
    void oneServerPerEntryInAProcess();
    void writesAcrossALostBus();
    void programDrainsAFlood();
    void programAcrossACut_data();
    void programAcrossACut();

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

void tst_AdapterSim::malformedRequests_data()
{
    QTest::addColumn<QByteArray>("datagram");
    const auto control = [](quint32 code, const QByteArray &input = {}) {
        return request(1, RequestKind::Control, code, input, 64);
    };
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("shorter than a header") << QByteArray("\x01\x02\x03");
    QTest::newRow("unknown kind") << request(1, RequestKind(99));
    QTest::newRow("kind zero") << request(1, RequestKind(0));
    QTest::newRow("initialise without input") << control(IOCTL_INITIALIZE);
    QTest::newRow("initialise, 15 bytes") << control(IOCTL_INITIALIZE, QByteArray(15, '\xFF'));
    QTest::newRow("set hw filter without input") << control(IOCTL_SET_HW_FILTER);
    QTest::newRow("set hw filter, 3 bytes") << control(IOCTL_SET_HW_FILTER, QByteArray(3, '\xFF'));
    QTest::newRow("read hw filter without input") << control(IOCTL_READ_HW_FILTER);
    QTest::newRow("read hw filter, 1 byte") << control(IOCTL_READ_HW_FILTER, QByteArray(1, '\xFF'));
    QTest::newRow("read status without input") << control(IOCTL_READ_STATUS);
    QTest::newRow("set sw filter, 200 bytes") << control(IOCTL_SET_SW_FILTER, QByteArray(200, '\xFF'));
    QTest::newRow("unknown control code") << control(0x222004, QByteArray(16, '\0'));
    QTest::newRow("write without block") << request(1, RequestKind::Write);
    QTest::newRow("write, 15 bytes") << request(1, RequestKind::Write, 0, QByteArray(15, '\xFF'));
    QTest::newRow("write, 17 bytes") << request(1, RequestKind::Write, 0, QByteArray(17, '\xFF'));
    QTest::newRow("write, length 255") << request(1, RequestKind::Write, 0, QByteArray(16, '\xFF'));
    QTest::newRow("sizes claimed beyond the datagram")
        << request(1, RequestKind::Read, 0, QByteArray(4, '\0'), 0xFFFFFFFF, 0xFFFFFFFF);
    QTest::newRow("64 KiB of ones") << QByteArray(65536, '\xFF');
}

// Whatever a caller sends, the program answers it or drops it, and goes on serving.
void tst_AdapterSim::malformedRequests()
{
    QFETCH(QByteArray, datagram);
    QTemporaryDir programRoot;
    AdapterSimProcess program(programRoot.path());
    QVERIFY(program.start());
    {
        RawClient client(program.devicePath());
        QVERIFY(client.isOpen());
        client.send(datagram);
        client.send(datagram);
        const QByteArray reply = client.receive(200);
        QVERIFY(reply.isEmpty() || reply.size() >= qsizetype(sizeof(ReplyHeader)));
    }
    QVERIFY(stillServes(program.devicePath()));
    QVERIFY2(program.isRunning(), qPrintable(program.output()));
}

// Callers that go away with replies pending, or send without ever reading, hold nothing.
void tst_AdapterSim::peersThatDieOrDoNotRead()
{
    QTemporaryDir programRoot;
    AdapterSimProcess program(programRoot.path());
    QVERIFY(program.start());
    const QByteArray write = request(1, RequestKind::Write, 0, QByteArray(16, '\x02'));
    for (int i = 0; i < 20; ++i) {
        RawClient dying(program.devicePath());
        QVERIFY(dying.isOpen());
        dying.send(write);
        dying.send(request(2, RequestKind::Read, 0, QByteArray(24, '\0'), 24));
    }
    RawClient deaf(program.devicePath());
    QVERIFY(deaf.isOpen());
    int sent = 0;
    while (sent < 3000 && deaf.send(write, 200)) // far more replies than its socket can hold
        ++sent;
    QCOMPARE(sent, 3000);
    QVERIFY(stillServes(program.devicePath()));
    deaf.close();
    QVERIFY(stillServes(program.devicePath()));
    QVERIFY2(program.isRunning(), qPrintable(program.output()));
}

// The entry removed under the running program: no new caller finds it, the one connected is
// still served, and the program goes on.
void tst_AdapterSim::entryRemovedUnderTheProgram()
{
    QTemporaryDir programRoot;
    AdapterSimProcess program(programRoot.path());
    QVERIFY(program.start());
    RawClient connected(program.devicePath());
    QVERIFY(connected.isOpen());
    QVERIFY(QFile::remove(program.devicePath()));

    qputenv(QuillonDevice::rootVariable, programRoot.path().toLocal8Bit());
    const int initialized = InitializeDriver(0x220, 0x80, 125000);
    qputenv(QuillonDevice::rootVariable, root.path().toLocal8Bit());
    QCOMPARE(initialized, ERR_DEVICE_INVALID_PATH);

    QVERIFY(connected.send(request(3, RequestKind::Open)));
    QVERIFY(connected.receive().size() >= qsizetype(sizeof(ReplyHeader)));
    QVERIFY2(program.isRunning(), qPrintable(program.output()));
}

// A second program on a served entry is refused and leaves the first reachable; an entry left by
// a program that was killed is taken over, its lock file with it.
void tst_AdapterSim::secondProgramOnALiveEntry()
{
    QTemporaryDir programRoot;
    AdapterSimProcess first(programRoot.path());
    QVERIFY(first.start());

    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QCoreApplication::applicationDirPath() + "/adapter-sim",
                 {"--root", programRoot.path(), "--no-bus"});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY2(second.readAll().contains("adapter-sim: another driver already serves " + QFile::encodeName(first.devicePath())),
             "no reason given");
    QVERIFY(stillServes(first.devicePath()));
    QVERIFY2(first.isRunning(), qPrintable(first.output()));

    first.kill();
    QVERIFY(QFile::exists(first.devicePath()));
    QVERIFY(QFile::exists(QString::fromStdString(EntryLock::lockPathOf(first.devicePath().toStdString()))));
    AdapterSimProcess third(programRoot.path());
    QVERIFY(third.start());
    QVERIFY(stillServes(third.devicePath()));
}

// Programs started together on a fresh root: in every round exactly one serves and the others
// say why and end; the one that served, once ended, leaves nothing behind.
void tst_AdapterSim::programsStartedTogether()
{
    constexpr int rounds = 10;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir programRoot;
        const QString classDirectory = programRoot.path() + "/" + QuillonDevice::interfaceClass;
        const QString entry = classDirectory + "/adapter0";
        std::array<QProcess, 5> programs;
        for (QProcess &program : programs) {
            program.setProcessChannelMode(QProcess::MergedChannels);
            // Each waits at the gate, so that all of them start the program at the same moment.
            program.start("/bin/sh", {"-c", "read go && exec \"$0\" \"$@\"",
                                      QCoreApplication::applicationDirPath() + "/adapter-sim",
                                      "--root", programRoot.path(), "--no-bus"});
            QVERIFY(program.waitForStarted());
        }
        for (QProcess &program : programs)
            program.write("go\n");
        for (QProcess &program : programs)
            QVERIFY(program.waitForBytesWritten());
        QProcess *server = nullptr;
        for (QProcess &program : programs) {
            const QByteArray said = settledOutput(&program);
            if (said.contains("adapter-sim: serving") && program.state() == QProcess::Running) {
                QVERIFY2(!server, qPrintable(QString("round %1: two programs serve").arg(round)));
                server = &program;
                continue;
            }
            QCOMPARE(program.state(), QProcess::NotRunning);
            QCOMPARE(program.exitCode(), 1);
            QVERIFY2(said.contains("adapter-sim: another driver already serves " + QFile::encodeName(entry)),
                     said.constData());
        }
        QVERIFY2(server, qPrintable(QString("round %1: none serves").arg(round)));
        QVERIFY(stillServes(entry));

        server->terminate();
        QVERIFY(server->waitForFinished(10000));
        QCOMPARE(server->exitCode(), 0);
        QCOMPARE(QDir(classDirectory).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }
}

// In one process too an entry has one server, and one that vanished leaves it to the next.
void tst_AdapterSim::oneServerPerEntryInAProcess()
{
    QTemporaryDir simRoot;
    AdapterSim first(simRoot.path());
    QVERIFY2(first.start(), qPrintable(first.errorString()));
    AdapterSim second(simRoot.path());
    QVERIFY(!second.start());
    QCOMPARE(second.errorString(), "another driver already serves " + first.devicePath());
    QVERIFY(stillServes(first.devicePath()));

    first.vanish();
    QVERIFY2(second.start(), qPrintable(second.errorString()));
    QVERIFY(stillServes(second.devicePath()));
}

// The hub cuts the simulator off: once it knows, every write fails; once it has joined again,
// writes arrive again, and none reported done is missing.
void tst_AdapterSim::writesAcrossALostBus()
{
    TestHub hub;
    QVERIFY(hub.listen());
    AdapterSim sim(root.path());
    QVERIFY(sim.start());
    sim.setBusRejoinInterval(600000); // gone until the test lets it join again
    QVERIFY2(sim.connectBus(BusChoice::fromValue(hub.busChoice())), qPrintable(sim.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(hub.joins(), 1, 10000);
    int initialized = -1;
    const auto driver = initializeIn(root.path(), &initialized);
    QCOMPARE(initialized, ERR_NONE);
    QCOMPARE(writeNumbered(1), ERR_NONE);
    QTRY_COMPARE_WITH_TIMEOUT(identifiers(hub.frames()), QList<quint32>{0x201}, 10000);

    hub.cutAll();
    QTRY_VERIFY_WITH_TIMEOUT(!sim.isBusConnected(), 10000);
    for (int n = 2; n <= 4; ++n)
        QCOMPARE(writeNumbered(n), ERR_WRITE_FAIL);

    sim.setBusRejoinInterval(10);
    QTRY_VERIFY_WITH_TIMEOUT(sim.isBusConnected(), 10000);
    QCOMPARE(hub.joins(), 2);
    for (int n = 5; n <= 9; ++n)
        QCOMPARE(writeNumbered(n), ERR_NONE);
    const QList<quint32> arrived{0x201, 0x205, 0x206, 0x207, 0x208, 0x209};
    QTRY_COMPARE_WITH_TIMEOUT(identifiers(hub.frames()), arrived, 10000);
}

// Traffic of others on can0 is read as it comes: nothing waits for the program in the hub or
// on the way, its connection stays, and its own writes still go out.
void tst_AdapterSim::programDrainsAFlood()
{
    ProgramOnHub bus;
    QVERIFY2(bus.start(), qPrintable(bus.program.output()));
    bus.hub.flood(200000); // far more than the program's receive queue holds
    QTRY_COMPARE_WITH_TIMEOUT(bus.hub.unread(), 0, 30000);
    QCOMPARE(bus.hub.clientCount(), 1);
    QCOMPARE(bus.hub.joins(), 1);
    QCOMPARE(writeNumbered(1), ERR_NONE);
    QTRY_COMPARE_WITH_TIMEOUT(identifiers(bus.hub.frames()), QList<quint32>{0x201}, 10000);
    QVERIFY2(bus.program.isRunning(), qPrintable(bus.program.output()));
}

void tst_AdapterSim::programAcrossACut_data()
{
    QTest::addColumn<int>("floodFrames");
    QTest::newRow("idle") << 0;
    QTest::newRow("behind a flood it has not read yet") << 200000;
}

// Writes go on while the hub cuts the program off and it joins again: each one reported done
// reaches the hub, and once it has joined again they are done again.
void tst_AdapterSim::programAcrossACut()
{
    QFETCH(int, floodFrames);
    ProgramOnHub bus;
    QVERIFY2(bus.start(), qPrintable(bus.program.output()));
    bus.hub.flood(floodFrames);
    bus.hub.cutAll();
    QList<quint32> done;
    int n = 0;
    bool rejoined = false;
    for (const QDeadlineTimer deadline(10000); !rejoined && !deadline.hasExpired(); QTest::qWait(20)) {
        if (writeNumbered(++n) == ERR_NONE) {
            done.append(0x200 + n);
            rejoined = bus.hub.joins() == 2;
        }
    }
    QVERIFY(rejoined);
    for (int last = n + 5; n < last;) {
        QCOMPARE(writeNumbered(++n), ERR_NONE);
        done.append(0x200 + n);
    }
    QTRY_COMPARE_WITH_TIMEOUT(identifiers(bus.hub.frames()), done, 10000);
    QVERIFY2(bus.program.isRunning(), qPrintable(bus.program.output()));
}

QTEST_GUILESS_MAIN(tst_AdapterSim)
#include "tst_adaptersim.moc"
