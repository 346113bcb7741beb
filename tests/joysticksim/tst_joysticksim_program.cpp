/*
 * Runs the joystick-sim and joystick-ctl programs that sit beside the test as child processes, and
 * checks them only from outside: by their frames on the bus as a BusPeer receives them, by their
 * exit codes and by what they print. A SimProcess starts the simulator, and most tests wait until
 * its standard output holds "node 0x" before they talk to it. A ChildSetup runs in the child
 * before the program starts. It can move the child into another network namespace, lower its
 * descriptor limit, or run it as another user. initTestCase selects the private bus before any
 * test runs.
 */
#include "BusChoice.h"
#include "BusPeer.h"
#include "ControlSocket.h"
#include "SimProtocol.h"
#include "PrivateBus.h"
#include "Stranger.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace SimProtocol;

namespace {

// Timeout in milliseconds shared by process waits, qWaitFor polls and the QTRY_ macros, so each
// awaited step gets up to ten seconds.
constexpr int Wait = 10000;

// Expected payloads are written as hex text, and tests compare both sides as spaced hex so that a
// mismatch prints readable bytes.
QByteArray bytes(const char *hex) { return QByteArray::fromHex(hex); }

QString program(const char *name)
{
    // Programs are taken from the test executable's folder rather than from PATH, so the tests run
    // the builds placed next to them.
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

// A default Run (exitCode -1, both texts empty) stands for a child that timed out or ended by a
// signal, so comparisons on it fail instead of waiting.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

using ChildSetup = std::function<void()>;

Run run(const char *name, const QStringList &arguments, const ChildSetup &setup = {})
{
    QProcess p;
    // The modifier runs in the forked child before exec, so a setup reports failure only by ending
    // the child with _exit.
    if (setup)
        p.setChildProcessModifier(setup);
    p.start(program(name), arguments);
    // Output is read only after the child has finished, so it is complete; on a timeout the
    // QProcess is destroyed on return, which kills the child.
    if (!p.waitForFinished(Wait) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// A joystick-sim process, ended when the test is done with it.
struct SimProcess
{
    explicit SimProcess(const QStringList &arguments, const ChildSetup &setup = {})
    {
        if (setup)
            process.setChildProcessModifier(setup);
        process.setProgram(program("joystick-sim"));
        process.setArguments(arguments);
        process.start();
    }
    ~SimProcess() { stop(); }
    bool announced()
    {
        // Each poll consumes the standard output read so far, so a later call no longer sees an
        // earlier announcement; returns false after Wait ms, also when the process ends first.
        return QTest::qWaitFor([&] { return process.state() == QProcess::Running
                                            && process.readAllStandardOutput().contains("node 0x"); }, Wait);
    }
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        // SIGTERM comes first so the simulator can end on its own, and it is killed only after
        // Wait ms; a second call returns at once because the state is NotRunning.
        process.terminate();
        if (!process.waitForFinished(Wait))
            process.kill();
    }
    QProcess process;
};

// The user who runs the joystick in the tests that bring in a stranger.
constexpr uid_t Owner = 65533;

// Runs the child in a network namespace of its own, with its loopback up.
ChildSetup inNewNetwork()
{
    return [] {
        // Without the privilege for a new namespace the child exits with 126 before exec, so
        // announced() fails and the test shows the child's standard error.
        if (::unshare(CLONE_NEWNET) != 0)
            ::_exit(126);
        // A fresh network namespace starts with its loopback down; raising lo lets the child reach
        // local addresses inside it.
        ifreq request{};
        std::strcpy(request.ifr_name, "lo");
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
        if (::ioctl(s, SIOCSIFFLAGS, &request) != 0)
            ::_exit(126);
        ::close(s);
    };
}

// Runs the child in the network namespace of the process.
ChildSetup inNetworkOf(const QProcess &process)
{
    // The path is built in the parent, where the target's process id is known; the child only
    // opens it and joins that namespace with setns.
    const QByteArray path = QStringLiteral("/proc/%1/ns/net").arg(process.processId()).toLocal8Bit();
    return [path] {
        const int ns = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0)
            ::_exit(126);
    };
}

// The sanitizers open descriptors of their own to check a call and report a fault when they
// cannot: under them the child keeps its usual limit.
ChildSetup withDescriptorLimit([[maybe_unused]] rlim_t limit)
{
#ifdef __SANITIZE_ADDRESS__
    // Under AddressSanitizer no modifier is returned, so the child is started with its inherited
    // limit.
    return {};
#else
    return [limit] {
        // Soft and hard limits are both set to the value, so the child cannot raise the soft one
        // back; the result of setrlimit is not checked.
        const rlimit r{limit, limit};
        ::setrlimit(RLIMIT_NOFILE, &r);
    };
#endif
}

// Where the control socket of the joystick used to be: a file in the shared temporary folder,
// which anybody could take first.
QString formerSocketPath(const QString &bus, int node)
{
    const QByteArray hash = QCryptographicHash::hash(bus.toUtf8(), QCryptographicHash::Sha1).toHex().left(10);
    // The node is written as two lowercase hex digits and followed by the first ten hex characters
    // of the bus text's SHA-1, e.g. node 0x48 gives "joystick-sim-48-<hash>.sock".
    return QDir::tempPath() + QStringLiteral("/joystick-sim-%1-%2.sock").arg(node, 2, 16, QLatin1Char('0')).arg(hash);
}

bool seesNode(BusPeer &peer, quint8 node)
{
    // Clearing first means only a live frame that arrives after this call counts, not one received
    // earlier.
    peer.clear();
    return QTest::qWaitFor([&] { return peer.count(CODE_LIVE, node) > 0; }, Wait);
}

} // namespace

class TestJoystickSimProgram : public QObject
{
    Q_OBJECT

private slots:
    // PrivateBus::use returns the bus text as well; ctlMistakes_data calls it again to build an
    // expected error message.
    void initTestCase() { PrivateBus::use(); }
    // First: no device of this process may serve the bus yet.
    void reconnectsWhenTheBusServerGoes();
    void answersWithItsSettings();
    void movesByItselfUnlessStill();
    void signalsSwitchThePower();
    void ctlSteersTheRunningJoystick();
    void ctlMistakes_data();
    void ctlMistakes();
    void oneJoystickPerBusAndNode();
    void strangersNeitherSteerNorBlock_data();
    void strangersNeitherSteerNorBlock();
    void networkNamespacesKeepTheirJoysticks();
    void idleConnectionsLeaveTheSocket();
    void helpListsOptions_data();
    void helpListsOptions();
    void badValuesAreRefused_data();
    void badValuesAreRefused();
};

void TestJoystickSimProgram::reconnectsWhenTheBusServerGoes()
{
    // The still simulator starts first; after it stops, the moving one at a 10 ms interval must
    // still be heard on the bus.
    SimProcess server({"--node", "0x41", "--still"});
    QVERIFY(server.announced());
    SimProcess client({"--node", "0x40", "--interval", "10"});
    QVERIFY(client.announced());
    BusPeer peer;
    QVERIFY(seesNode(peer, 0x40));
    QVERIFY(seesNode(peer, 0x41));

    server.stop();
    QTest::qWait(100); // let the lost connections show before looking again
    QVERIFY(seesNode(peer, 0x40));
    // seesNode cleared the peer just before, so a zero count means no live frame from 0x41 arrived
    // while 0x40 was being awaited.
    QCOMPARE(peer.count(CODE_LIVE, 0x41), 0);
}

void TestJoystickSimProgram::answersWithItsSettings()
{
    BusPeer peer;
    QTRY_VERIFY_WITH_TIMEOUT(peer.isConnected(), Wait);
    SimProcess sim({"--node", "0x40", "--firmware", "2.C.1.012", "--axes", "3", "--sensors-per-axis", "2",
                    "--buttons", "1", "--inputs", "0x0F", "--no-estop", "--pinet", "--still", "--interval", "10"});
    QVERIFY(sim.announced());
    QVERIFY(seesNode(peer, 0x40));
    QCOMPARE(peer.latest(CODE_LIVE, 0x40)->payload().toHex(' '), bytes("00000000FF000000").toHex(' '));

    // payloads() keeps collecting replies, so sizes 1 and 2 tell the first and second answers
    // apart, and last() takes the newest.
    const quint32 replyId = frameId(CODE_REPLY, 0x40);
    QVERIFY(peer.sendRequest(bytes("028000FF00FFFFFF")));
    QTRY_COMPARE_WITH_TIMEOUT(peer.payloads(replyId).size(), 1, Wait);
    QCOMPARE(peer.payloads(replyId).last().toHex(' '), bytes("02800203010C10FF").toHex(' '));
    QVERIFY(peer.sendRequest(bytes("028100FF00FFFFFF")));
    QTRY_COMPARE_WITH_TIMEOUT(peer.payloads(replyId).size(), 2, Wait);
    QCOMPARE(peer.payloads(replyId).last().toHex(' '), bytes("02814103010F10FF").toHex(' '));
}

void TestJoystickSimProgram::movesByItselfUnlessStill()
{
    BusPeer peer;
    QTRY_VERIFY_WITH_TIMEOUT(peer.isConnected(), Wait);
    SimProcess sim({"--node", "0x42", "--interval", "10"});
    QVERIFY(sim.announced());
    // Identical payloads count once in the set, so more than three distinct input payloads within
    // Wait show that the readings change.
    QVERIFY(QTest::qWaitFor([&] {
        QSet<QByteArray> inputs;
        for (const QByteArray &p : peer.payloads(frameId(CODE_INPUT, 0x42)))
            inputs.insert(p);
        return inputs.size() > 3;
    }, Wait));
}

void TestJoystickSimProgram::signalsSwitchThePower()
{
    BusPeer peer;
    QTRY_VERIFY_WITH_TIMEOUT(peer.isConnected(), Wait);
    SimProcess sim({"--node", "0x43", "--interval", "10"});
    QVERIFY(sim.announced());
    QVERIFY(seesNode(peer, 0x43));

    ::kill(pid_t(sim.process.processId()), SIGUSR1);
    // Once off, a quiet spell longer than many broadcast intervals.
    QVERIFY(QTest::qWaitFor([&] {
        peer.clear();
        // Each outer poll clears the peer and succeeds only if 200 ms pass without a live frame
        // from 0x43; frames still in flight just make it poll again.
        return !QTest::qWaitFor([&] { return peer.count(CODE_LIVE, 0x43) > 0; }, 200);
    }, Wait));

    ::kill(pid_t(sim.process.processId()), SIGUSR2);
    QVERIFY(seesNode(peer, 0x43));
}

void TestJoystickSimProgram::ctlSteersTheRunningJoystick()
{
    BusPeer peer;
    QTRY_VERIFY_WITH_TIMEOUT(peer.isConnected(), Wait);
    SimProcess sim({"--node", "0x44", "--interval", "10"});
    QVERIFY(sim.announced());
    const QStringList node{"--node", "0x44"};

    // joystick-ctl is given only the node, with no bus option, and reaches the running simulator
    // through that.
    Run hold = run("joystick-ctl", node + QStringList{"hold", "y", "max"});
    QCOMPARE(hold.exitCode, 0);
    QCOMPARE(hold.out, "y held at max\n");
    // Frames broadcast before the hold may still be on their way: wait for the held reading.
    const auto yReading = [&] {
        // Bytes 2 and 3 of the latest input payload are compared as hex; the result stays empty
        // while no input frame has arrived yet.
        const auto frame = peer.latest(CODE_INPUT, 0x44);
        return frame ? frame->payload().mid(2, 2).toHex() : QByteArray();
    };
    QTRY_COMPARE_WITH_TIMEOUT(yReading(), QByteArray("00ff"), Wait);

    QCOMPARE(run("joystick-ctl", node + QStringList{"off"}).out, "switched off\n");
    QVERIFY(QTest::qWaitFor([&] {
        peer.clear();
        return !QTest::qWaitFor([&] { return peer.count(CODE_LIVE, 0x44) > 0; }, 200);
    }, Wait));
    QCOMPARE(run("joystick-ctl", node + QStringList{"on"}).out, "switched on\n");
    QVERIFY(seesNode(peer, 0x44));

    // Lines are checked as substrings; z keeps moving, so only the start of its line can be fixed.
    const Run status = run("joystick-ctl", node + QStringList{"status"});
    QCOMPARE(status.exitCode, 0);
    for (const char *line : {"node 0x44 on virtualcan:", "power: on", "mode: operation", "y: held at max (255)",
                             "z: moving, now at"})
        QVERIFY2(status.out.contains(line), qPrintable(status.out));
}

void TestJoystickSimProgram::ctlMistakes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // Exit code 1 marks a well-formed command that found no simulator, and 2 marks a usage
    // mistake; the message names the bus text returned by PrivateBus::use.
    QTest::newRow("no joystick on the node") << QStringList{"--node", "0x45", "status"} << 1
                                             << "no simulated joystick with node 0x45 runs on " + PrivateBus::use();
    QTest::newRow("unknown command") << QStringList{"hodl", "x", "max"} << 2 << "unknown command 'hodl'";
    QTest::newRow("no command") << QStringList{} << 2 << "no command given";
    QTest::newRow("bad node") << QStringList{"--node", "300", "status"} << 2 << "bad value for --node: 300";
}

void TestJoystickSimProgram::ctlMistakes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const Run ctl = run("joystick-ctl", arguments);
    QCOMPARE(ctl.exitCode, exitCode);
    // Only the prefix is required, so the message may go on with more text.
    QVERIFY2(ctl.err.startsWith("joystick-ctl: " + message), qPrintable(ctl.err));
    QVERIFY(ctl.out.isEmpty());
}

// A second joystick with the same node on the same bus would answer every request twice.
void TestJoystickSimProgram::oneJoystickPerBusAndNode()
{
    SimProcess first({"--node", "0x46", "--still"});
    QVERIFY(first.announced());

    // A refused second simulator exits on its own with code 3, so run() waits for it rather than a
    // SimProcess.
    const Run second = run("joystick-sim", {"--node", "0x46", "--still"});
    QCOMPARE(second.exitCode, 3);
    QVERIFY2(second.err.contains("another simulated joystick with this node already serves"), qPrintable(second.err));
    SimProcess otherNode({"--node", "0x47", "--still"});
    QVERIFY(otherNode.announced());

    // Once the first simulator has stopped, the same node on the same bus must be accepted again.
    first.stop();
    SimProcess again({"--node", "0x46", "--still"});
    QVERIFY(again.announced());
}

// Each row arranges one thing done by the stranger before the owner's simulator starts.
enum class Intrusion { Steers, FileWhereTheSocketWas, ListenerWhereTheSocketWas, ListenerOnTheName };

void TestJoystickSimProgram::strangersNeitherSteerNorBlock_data()
{
    QTest::addColumn<Intrusion>("intrusion");
    QTest::newRow("their joystick-ctl") << Intrusion::Steers;
    QTest::newRow("a plain file where the socket was") << Intrusion::FileWhereTheSocketWas;
    QTest::newRow("a listener where the socket was") << Intrusion::ListenerWhereTheSocketWas;
    QTest::newRow("a listener on the socket's name") << Intrusion::ListenerOnTheName;
}

// Two users besides root, both with umask 000, share the temporary folder: the stranger's
// doings neither keep the owner's joystick from starting nor steer it nor hear its commands.
void TestJoystickSimProgram::strangersNeitherSteerNorBlock()
{
    QFETCH(Intrusion, intrusion);
    if (!Stranger::possible())
        QSKIP("only root can act as other users");
    QTemporaryDir shared;
    // Mode 01777 makes the folder world-writable with the sticky bit, as a shared temporary folder
    // is; TMPDIR makes QDir::tempPath point there in the test and in its children.
    QVERIFY(::chmod(qPrintable(shared.path()), 01777) == 0);
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", shared.path().toLocal8Bit());
    // The scope guard restores TMPDIR when the test leaves, including through a failed QVERIFY.
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", tmpdir); });

    const QString bus = BusChoice::fromEnvironment().text();
    const QStringList node{"--node", "0x48"};
    Stranger stranger;
    switch (intrusion) {
    case Intrusion::Steers: break;
    case Intrusion::FileWhereTheSocketWas: QVERIFY(Stranger::createFile(formerSocketPath(bus, 0x48))); break;
    case Intrusion::ListenerWhereTheSocketWas: QVERIFY(stranger.listen(formerSocketPath(bus, 0x48))); break;
    // This row has the stranger listen first on the '@'-prefixed control socket name that
    // ControlSocket::nameFor gives for the owner's uid.
    case Intrusion::ListenerOnTheName: QVERIFY(stranger.listen('@' + ControlSocket::nameFor(bus, 0x48, Owner))); break;
    }
    // Stranger::as(Owner) runs the simulator as the Owner user, and it must still announce despite
    // the intrusion.
    SimProcess sim(node + QStringList{"--still"}, Stranger::as(Owner));
    QVERIFY2(sim.announced(), sim.process.readAllStandardError().constData());

    if (intrusion == Intrusion::Steers) {
        // The stranger's joystick-ctl must fail with exit code 1 and print nothing on standard
        // output.
        const Run theirs = run("joystick-ctl", node + QStringList{"off"}, Stranger::as(Stranger::User));
        QCOMPARE(theirs.exitCode, 1);
        QVERIFY(theirs.out.isEmpty());
    }
    const Run owners = run("joystick-ctl", node + QStringList{"off"}, Stranger::as(Owner));
    QCOMPARE(owners.exitCode, 0);
    QCOMPARE(owners.out, "switched off\n");
    // An empty result shows that the stranger's listener received none of the owner's command.
    QCOMPARE(stranger.received(), QByteArray());
}

// The same bus text in two network namespaces names two buses: each joystick-ctl steers the
// joystick of its own namespace.
void TestJoystickSimProgram::networkNamespacesKeepTheirJoysticks()
{
    // The probe runs unshare from the system once; a non-zero exit skips the test.
    if (QProcess::execute("unshare", {"--net", "true"}) != 0)
        QSKIP("no network namespaces can be made here");
    const QStringList node{"--node", "0x49"};
    SimProcess here(node + QStringList{"--still"});
    QVERIFY(here.announced());
    // The same node and bus text are used as "here"; in a new namespace the simulator must
    // announce rather than refuse with exit code 3.
    SimProcess there(node + QStringList{"--still"}, inNewNetwork());
    QVERIFY2(there.announced(), there.process.readAllStandardError().constData());

    // Only a joystick-ctl joined to the namespace of "there" switches that simulator off; the
    // status run without a setup must still report "power: on".
    const Run off = run("joystick-ctl", node + QStringList{"off"}, inNetworkOf(there.process));
    QCOMPARE(off.exitCode, 0);
    QCOMPARE(off.out, "switched off\n");
    QVERIFY(run("joystick-ctl", node + QStringList{"status"}, inNetworkOf(there.process)).out.contains("power: off"));
    QVERIFY(run("joystick-ctl", node + QStringList{"status"}).out.contains("power: on"));
}

// Connections that never say a word, more than the joystick has descriptors for: it closes
// them and keeps its socket.
void TestJoystickSimProgram::idleConnectionsLeaveTheSocket()
{
    const QStringList node{"--node", "0x4a"};
    // 400 idle connections far exceed a limit of 24 descriptors in the simulator.
    SimProcess sim(node + QStringList{"--still"}, withDescriptorLimit(24));
    QVERIFY2(sim.announced(), sim.process.readAllStandardError().constData());
    const QString name = ControlSocket::nameFor(BusChoice::fromEnvironment().text(), 0x4a);

    std::vector<ControlSocket> idle;
    for (int i = 0; i < 400; ++i) {
        // Every connect must succeed, up to the last one; a failure names the index and the errno
        // text.
        idle.push_back(ControlSocket::connectTo(name, QDeadlineTimer(Wait)));
        QVERIFY2(idle.back().isValid(), qPrintable(QStringLiteral("%1: %2").arg(i).arg(std::strerror(idle.back().error()))));
    }
    // A status command must still be answered while the idle connections are open.
    QCOMPARE(run("joystick-ctl", node + QStringList{"status"}).exitCode, 0);
    QVERIFY(QTest::qWaitFor([&] {
        return std::all_of(idle.cbegin(), idle.cend(), [](const ControlSocket &s) {
            char byte = 0;
            // recv with MSG_PEEK and MSG_DONTWAIT returns 0 only at end of stream, so the wait
            // ends when the simulator has closed every idle connection; an open one yields -1
            // instead.
            return ::recv(s.descriptor(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
        });
    }, Wait));
    // After closing them, the simulator must still accept and answer a new command.
    QCOMPARE(run("joystick-ctl", node + QStringList{"status"}).exitCode, 0);
}

void TestJoystickSimProgram::helpListsOptions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("joystick-sim") << "joystick-sim"
                                  << QStringList{"--node", "--axes", "--sensors-per-axis", "--buttons", "--inputs",
                                                 "--firmware", "--interval", "--ping-window", "--rest-voq",
                                                 "--refuse-ping", "--fail-compensation", "--deny-sessions", "--fail-saves",
                                                 "--empty-profile", "--still", "--off", "TARVIX_CAN", "joystick-ctl"};
    QTest::newRow("joystick-ctl") << "joystick-ctl"
                                  << QStringList{"--node", "TARVIX_CAN", "hold x|y|z max|min|centre", "release x|y|z",
                                                 "off", "on", "status"};
}

void TestJoystickSimProgram::helpListsOptions()
{
    QFETCH(QString, name);
    QFETCH(QStringList, words);
    // --help must exit with 0 and print each listed word somewhere in its standard output.
    const Run help = run(qPrintable(name), {"--help"});
    QCOMPARE(help.exitCode, 0);
    for (const QString &word : words)
        QVERIFY2(help.out.contains(word), qPrintable(word));
}

void TestJoystickSimProgram::badValuesAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("node") << QStringList{"--node", "256"};
    QTest::newRow("sensors per axis") << QStringList{"--sensors-per-axis", "3"};
    QTest::newRow("firmware") << QStringList{"--firmware", "1.2.3.4"};
    QTest::newRow("ping refusal") << QStringList{"--refuse-ping", "0x84"};
    QTest::newRow("not a number") << QStringList{"--interval", "fast"};
}

void TestJoystickSimProgram::badValuesAreRefused()
{
    QFETCH(QStringList, arguments);
    // Each row gives one bad option value; the program must exit with 2 and say "bad value" on
    // standard error.
    const Run sim = run("joystick-sim", arguments);
    QCOMPARE(sim.exitCode, 2);
    QVERIFY(sim.err.contains("bad value"));
}

QTEST_GUILESS_MAIN(TestJoystickSimProgram)
#include "tst_joysticksim_program.moc"
