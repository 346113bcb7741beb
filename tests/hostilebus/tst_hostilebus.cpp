#include "BusChoice.h"
#include "PcanLibrary.h"
#include "Quillon.h"
#include "QuillonDevice.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Whatever a local process puts on the virtual bus, as a client of its server or as the server
// itself, Tarvix's stand-in library, joystick-sim and adapter-sim stay alive and keep passing
// good frames. Each row starts the program first on a bus of its own.
class TestHostileBus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void hostileClient_data();
    void hostileClient();
    void hostileServer_data();
    void hostileServer();
    void serverGoesAway_data();
    void serverGoesAway();

private:
    bool startProgram(const QString &program);
    bool programAlive() const;
    bool programPassesGoodFrames(QTcpSocket &bus);
    bool programPassesGoodFramesOn(quint16 port);

    QTemporaryDir root;
    quint16 port = 0;
    QString program;
    std::unique_ptr<QProcess> process;
    std::unique_ptr<PcanLibrary> library;
};

namespace {

constexpr int Wait = 15000;
const QByteArray JoystickRequest = "16776960#X#00ff00ff00ffffff\n"; // sensor count, to node 0x31
const QByteArray JoystickReply = QByteArray::number(0x18FFFF31) + "#X#";
const QByteArray Attacker = "connect:can0\n";

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray binaryGarbage()
{
    QRandomGenerator random(9);
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

void addPrograms(const char *attack, const QByteArray &bytes)
{
    for (const char *program : {"PCAN_USB", "joystick-sim", "adapter-sim"})
        QTest::addRow("%s, %s", attack, program) << QString::fromLatin1(program) << bytes;
}

void addAttacks()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("attack");
    addPrograms("no hash", "no-hash-here\n");
    addPrograms("two fields", "16776753#X\n");
    addPrograms("empty line", "\n");
    addPrograms("garbage after connect", "connect:can0\ncan0:garbage\n");
    addPrograms("over-long line", QByteArray(1024 * 1024, 'A') + '\n');
    addPrograms("over-long data", "1##" + QByteArray(200000, '0') + '\n');
    addPrograms("binary garbage", binaryGarbage());
    addPrograms("no line end", "1##00");
}

// Reads until the socket has given a line containing what; false after Wait.
bool hears(QTcpSocket &socket, const QByteArray &what)
{
    QByteArray heard;
    return QTest::qWaitFor([&] {
        heard += socket.readAll();
        const bool found = heard.contains(what);
        if (heard.size() > 1024 * 1024)
            heard = heard.right(1024);
        return found;
    }, Wait);
}

bool serving(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(200);
}

} // namespace

void TestHostileBus::init()
{
    port = freePort();
    qputenv(BusChoice::variable, QStringLiteral("virtualcan:tcp://127.0.0.1:%1/can0").arg(port).toLatin1());
    qputenv(QuillonDevice::rootVariable, root.path().toLocal8Bit());
}

void TestHostileBus::cleanup()
{
    if (library)
        library->close();
    library.reset();
    if (process) {
        process->kill();
        process->waitForFinished(Wait);
    }
    process.reset();
    if (program == QLatin1String("adapter-sim"))
        CloseCANDriver();
}

bool TestHostileBus::startProgram(const QString &name)
{
    program = name;
    if (name == QLatin1String("PCAN_USB")) {
        library = std::make_unique<PcanLibrary>();
        return library->isLoaded() && library->init() == 0;
    }
    process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("--interval"), QStringLiteral("20"), QStringLiteral("--still")};
    if (name == QLatin1String("adapter-sim"))
        args = QStringList{QStringLiteral("--root"), root.path()};
    process->start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name, args);
    QByteArray out;
    return process->waitForStarted(Wait)
           && QTest::qWaitFor([&] { return (out += process->readAllStandardOutput()).contains(name.toLatin1() + ':'); }, Wait);
}

bool TestHostileBus::programAlive() const
{
    return !process || process->state() == QProcess::Running;
}

// A well-behaved client joins the bus on the port; the program, alive, passes frames with it.
bool TestHostileBus::programPassesGoodFramesOn(quint16 port)
{
    QTcpSocket good;
    good.connectToHost(QHostAddress::LocalHost, port);
    if (!good.waitForConnected(Wait))
        return false;
    good.write("connect:can0\n");
    return programAlive() && programPassesGoodFrames(good);
}

// The program still takes a good frame from the bus and puts its own on it.
bool TestHostileBus::programPassesGoodFrames(QTcpSocket &bus)
{
    if (program == QLatin1String("PCAN_USB")) {
        bus.write("can0:291##0102\n");
        PcanMsg msg{};
        PcanTimestamp stamp{};
        if (!QTest::qWaitFor([&] { return library->read(&msg, &stamp) == 0 && msg.ID == 291; }, Wait))
            return false;
        const PcanMsg out{0x555, 0, 1, {7}};
        return library->write(out) == 0 && hears(bus, "1365##07\n");
    }
    // Said again until the server has taken both in.
    const bool joystick = program == QLatin1String("joystick-sim");
    const quint8 data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    if (!joystick && InitializeDriver(0x220, 0x80, 250000) != ERR_NONE)
        return false;
    QByteArray heard;
    return QTest::qWaitFor([&] {
        if (joystick)
            bus.write("can0:" + JoystickRequest);
        else
            WriteDatagram(0, 0x123, 0, 2, data);
        bus.waitForReadyRead(100);
        return (heard += bus.readAll()).contains(joystick ? JoystickReply : QByteArray("291##0102\n"));
    }, Wait);
}

void TestHostileBus::hostileClient_data()
{
    addAttacks();
    addPrograms("client that connects and drops", QByteArray());
}

// The program is first on the bus, so the bus's server is the one it started; the attacker is
// another client of it.
void TestHostileBus::hostileClient()
{
    QFETCH(QString, program);
    QFETCH(QByteArray, attack);
    QVERIFY(startProgram(program));
    QTRY_VERIFY_WITH_TIMEOUT(serving(port), Wait);

    QTcpSocket attacker;
    attacker.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(attacker.waitForConnected(Wait));
    attacker.write(Attacker + attack);
    if (attack.isEmpty())
        attacker.abort();
    else
        QVERIFY(attacker.waitForBytesWritten(Wait));

    QVERIFY(programPassesGoodFramesOn(port));
    QVERIFY(programAlive());
}

void TestHostileBus::hostileServer_data()
{
    addAttacks();
    addPrograms("line of a client", "can0:5##00\n");
}

// The attacker holds the port before the program starts, so the program's client reads what
// it sends directly.
void TestHostileBus::hostileServer()
{
    QFETCH(QString, program);
    QFETCH(QByteArray, attack);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, port));
    QVERIFY(startProgram(program));
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), Wait);
    std::unique_ptr<QTcpSocket> connection(server.nextPendingConnection());
    QVERIFY(hears(*connection, "connect:can0\n"));

    connection->write(attack);
    QVERIFY(connection->waitForBytesWritten(Wait));
    connection->write("\n"); // ends a line the attack left open
    QVERIFY(programAlive());
    // Now the attacker behaves: what it sends is a server's line.
    if (program == QLatin1String("PCAN_USB")) {
        connection->write("291##0102\n");
        PcanMsg msg{};
        PcanTimestamp stamp{};
        QVERIFY(QTest::qWaitFor([&] { return library->read(&msg, &stamp) == 0 && msg.ID == 291; }, Wait));
        QCOMPARE(library->write(PcanMsg{0x555, 0, 1, {7}}), 0);
        QVERIFY(hears(*connection, "can0:1365##07\n"));
    } else if (program == QLatin1String("joystick-sim")) {
        connection->write(JoystickRequest);
        QVERIFY(hears(*connection, "can0:" + JoystickReply));
    } else {
        const quint8 data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        QCOMPARE(InitializeDriver(0x220, 0x80, 250000), ERR_NONE);
        QCOMPARE(WriteDatagram(0, 0x123, 0, 2, data), ERR_NONE);
        QVERIFY(hears(*connection, "can0:291##0102\n"));
    }
    QVERIFY(programAlive());
}

void TestHostileBus::serverGoesAway_data()
{
    QTest::addColumn<QString>("program");
    for (const char *program : {"PCAN_USB", "joystick-sim", "adapter-sim"})
        QTest::newRow(program) << QString::fromLatin1(program);
}

// The process serving the bus ends: the program survives, and on its next connection (the CAN
// window's reconnection, the simulators' own) it starts a server of ours and is back on the bus.
void TestHostileBus::serverGoesAway()
{
    QFETCH(QString, program);
    auto server = std::make_unique<QTcpServer>();
    QVERIFY(server->listen(QHostAddress::LocalHost, port));
    QVERIFY(startProgram(program));
    QTRY_VERIFY_WITH_TIMEOUT(server->hasPendingConnections(), Wait);
    std::unique_ptr<QTcpSocket> connection(server->nextPendingConnection());
    QVERIFY(hears(*connection, "connect:can0\n"));
    connection->abort();
    connection.reset();
    server.reset();

    if (library) {
        QTRY_COMPARE_WITH_TIMEOUT(library->status(), 0x10, Wait);
        QCOMPARE(library->init(), 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(serving(port), Wait);
    QVERIFY(programPassesGoodFramesOn(port));
}

QTEST_MAIN(TestHostileBus)
#include "tst_hostilebus.moc"
