#include "BusPeer.h"
#include "SimProtocol.h"
#include "PrivateBus.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <memory>

using namespace SimProtocol;

namespace {

constexpr int Wait = 10000;

QByteArray bytes(const char *hex) { return QByteArray::fromHex(hex); }

// A joystick-sim process, ended when the test is done with it.
struct SimProcess
{
    explicit SimProcess(const QStringList &arguments)
    {
        process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/joystick-sim"));
        process.setArguments(arguments);
        process.start();
    }
    ~SimProcess() { stop(); }
    bool announced()
    {
        return QTest::qWaitFor([&] { return process.state() == QProcess::Running
                                            && process.readAllStandardOutput().contains("node 0x"); }, Wait);
    }
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished(Wait);
    }
    QProcess process;
};

bool seesNode(BusPeer &peer, quint8 node)
{
    peer.clear();
    return QTest::qWaitFor([&] { return peer.count(CODE_LIVE, node) > 0; }, Wait);
}

} // namespace

class TestJoystickSimProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { PrivateBus::use(); }
    // First: no device of this process may serve the bus yet.
    void reconnectsWhenTheBusServerGoes();
    void answersWithItsSettings();
    void movesByItselfUnlessStill();
    void signalsSwitchThePower();
    void helpListsOptions();
    void badValuesAreRefused_data();
    void badValuesAreRefused();
};

void TestJoystickSimProgram::reconnectsWhenTheBusServerGoes()
{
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
        return !QTest::qWaitFor([&] { return peer.count(CODE_LIVE, 0x43) > 0; }, 200);
    }, Wait));

    ::kill(pid_t(sim.process.processId()), SIGUSR2);
    QVERIFY(seesNode(peer, 0x43));
}

void TestJoystickSimProgram::helpListsOptions()
{
    QProcess help;
    help.start(QCoreApplication::applicationDirPath() + QStringLiteral("/joystick-sim"), {"--help"});
    QVERIFY(help.waitForFinished(Wait));
    const QByteArray text = help.readAllStandardOutput();
    for (const char *option : {"--node", "--axes", "--sensors-per-axis", "--buttons", "--inputs", "--firmware",
                               "--interval", "--ping-window", "--refuse-ping", "--fail-compensation",
                               "--deny-sessions", "--empty-profile", "--still", "--off", "TARVIX_CAN"})
        QVERIFY2(text.contains(option), option);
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
    QProcess sim;
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/joystick-sim"), arguments);
    QVERIFY(sim.waitForFinished(Wait));
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY(sim.readAllStandardError().contains("bad value"));
}

QTEST_GUILESS_MAIN(TestJoystickSimProgram)
#include "tst_joysticksim_program.moc"
