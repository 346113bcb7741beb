#include "BusPeer.h"
#include "ControlServer.h"
#include "JoystickSim.h"
#include "PrivateBus.h"

#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace SimProtocol;

namespace {

constexpr int Wait = 5000;

// One command line through the control socket and the whole answer.
QString ask(const QString &path, const QByteArray &line)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(Wait))
        return QStringLiteral("no connection");
    socket.write(line);
    QByteArray answer;
    const bool closed = QTest::qWaitFor([&] {
        answer += socket.readAll();
        return socket.state() == QLocalSocket::UnconnectedState;
    }, Wait);
    return closed ? QString::fromUtf8(answer + socket.readAll()) : QStringLiteral("not closed");
}

// The stick's Y in every input frame heard.
QList<int> inputY(const BusPeer &peer, quint8 node)
{
    QList<int> values;
    for (const QByteArray &p : peer.payloads(frameId(CODE_INPUT, node)))
        values.append((quint8(p[2]) & 1 ? -1 : 1) * quint8(p[3]));
    return values;
}

QSet<int> distinct(const QList<int> &values)
{
    return QSet<int>(values.cbegin(), values.cend());
}

} // namespace

class TestJoystickControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { PrivateBus::use(); }
    void commands_data();
    void commands();
    void heldAxisIgnoresTheScript_data();
    void heldAxisIgnoresTheScript();
    void socketSteersTheJoystick();
    void socketPathFollowsBusAndNode();
    void secondJoystickOnAPathIsRefused();
    void tourRestsLongEnoughAtEachStop();
    void voqCannotCentreAHeldEnd_data();
    void voqCannotCentreAHeldEnd();
};

void TestJoystickControl::commands_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("parsed"); // the command's text, or the error
    QTest::newRow("hold at an end") << "hold x max" << "hold x max";
    QTest::newRow("any case") << "HOLD Y Min" << "hold y min";
    QTest::newRow("centre either way") << "hold z center" << "hold z centre";
    QTest::newRow("release") << "release y" << "release y";
    QTest::newRow("off") << "off" << "off";
    QTest::newRow("on") << "on" << "on";
    QTest::newRow("status") << "status" << "status";
    QTest::newRow("nothing") << "" << "no command given";
    QTest::newRow("unknown command") << "hodl x max" << "unknown command 'hodl'";
    QTest::newRow("hold without position") << "hold x" << "usage: hold x|y|z max|min|centre";
    QTest::newRow("release without axis") << "release" << "usage: release x|y|z";
    QTest::newRow("unknown axis") << "hold w max" << "unknown axis 'w': use x, y or z";
    QTest::newRow("unknown position") << "hold x top" << "unknown position 'top': use max, min or centre";
    QTest::newRow("power with words") << "off now" << "'off' takes no arguments";
}

void TestJoystickControl::commands()
{
    QFETCH(QString, line);
    QFETCH(QString, parsed);
    QString error;
    const std::optional<ControlCommand> command = ControlCommand::parse(line.split(' ', Qt::SkipEmptyParts), &error);
    QCOMPARE(command ? command->text() : error, parsed);
}

void TestJoystickControl::heldAxisIgnoresTheScript_data()
{
    QTest::addColumn<bool>("script");
    QTest::newRow("moving by itself") << true;
    QTest::newRow("still") << false;
}

// Held at an end, the axis stays there while the script moves the others; released, it moves
// with the script again, or rests at the centre without one.
void TestJoystickControl::heldAxisIgnoresTheScript()
{
    QFETCH(bool, script);
    JoystickSettings settings;
    settings.broadcastIntervalMs = 10;
    JoystickSim sim(settings);
    QVERIFY(sim.start());
    BusPeer peer;
    QTRY_VERIFY_WITH_TIMEOUT(sim.isConnected() && peer.isConnected(), Wait);
    if (script)
        sim.playScript(StickScript::sweep(1, 200));

    const quint8 node = settings.node;
    sim.holdAxis(1, -255);
    QTRY_VERIFY_WITH_TIMEOUT(!inputY(peer, node).isEmpty() && inputY(peer, node).last() == -255, Wait);
    peer.clear();
    QTRY_VERIFY_WITH_TIMEOUT(inputY(peer, node).size() >= 20, Wait); // a whole sweep
    QCOMPARE(distinct(inputY(peer, node)), QSet<int>{-255});
    QCOMPARE(sim.heldPosition(1), -255);
    QCOMPARE(sim.heldPosition(0), std::nullopt);

    sim.releaseAxis(1);
    QCOMPARE(sim.heldPosition(1), std::nullopt);
    peer.clear();
    if (script)
        QTRY_VERIFY_WITH_TIMEOUT(distinct(inputY(peer, node)).size() > 3, Wait);
    else
        QTRY_VERIFY_WITH_TIMEOUT(!inputY(peer, node).isEmpty() && inputY(peer, node).last() == 0, Wait);
}

void TestJoystickControl::socketSteersTheJoystick()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("control.sock");
    JoystickSim sim;
    ControlServer control(sim, "virtualcan:test");
    QVERIFY(control.listen(path, nullptr));
    sim.powerOn();

    QCOMPARE(ask(path, "hold x min\n"), "ok\nx held at min\n");
    QCOMPARE(sim.stick()[0], -255);
    QCOMPARE(ask(path, "  hold   y max\r\n"), "ok\ny held at max\n");
    QCOMPARE(ask(path, "status\n"), "ok\nnode 0x31 on virtualcan:test\npower: on\nmode: operation\n"
                                    "selected sensor: none\nx: held at min (-255)\ny: held at max (255)\n"
                                    "z: free, at 0\n");
    QCOMPARE(ask(path, "release x\n"), "ok\nx released\n");
    QCOMPARE(sim.stick()[0], 0);
    QCOMPARE(ask(path, "off\n"), "ok\nswitched off\n");
    QVERIFY(!sim.isPowered());
    QCOMPARE(ask(path, "off\n"), "ok\nalready off\n");
    QCOMPARE(ask(path, "on\n"), "ok\nswitched on\n");
    QVERIFY(sim.isPowered());
    QCOMPARE(ask(path, "hold x sideways\n"), "error\nunknown position 'sideways': use max, min or centre\n");
    QCOMPARE(ask(path, QByteArray(300, 'x')), "error\ncommand too long\n");
}

void TestJoystickControl::socketPathFollowsBusAndNode()
{
    const QString bus = "virtualcan:tcp://127.0.0.1:35468/can0";
    const QString path = ControlCommand::socketPath(bus, 0x31);
    QCOMPARE(ControlCommand::socketPath(bus, 0x31), path);
    QVERIFY(path.contains("joystick-sim-31-"));
    QVERIFY(ControlCommand::socketPath(bus, 0x32) != path);
    QVERIFY(ControlCommand::socketPath("virtualcan:tcp://127.0.0.1:35469/can0", 0x31) != path);
    QVERIFY(path.size() < 100); // within a Unix socket's limit
}

void TestJoystickControl::secondJoystickOnAPathIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("control.sock");
    JoystickSim first, second;
    ControlServer firstControl(first, "bus"), secondControl(second, "bus");
    QVERIFY(firstControl.listen(path, nullptr));
    QString error;
    QVERIFY(!secondControl.listen(path, &error));
    QVERIFY2(error.contains("already serves bus"), qPrintable(error));
    QCOMPARE(ask(path, "status\n").section('\n', 0, 0), "ok");

    // A socket file nobody serves, as a killed joystick leaves it, is taken over.
    QFile stale(dir.filePath("stale.sock"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    QVERIFY(secondControl.listen(stale.fileName(), &error));
    QCOMPARE(ask(stale.fileName(), "status\n").section('\n', 0, 0), "ok");
}

// The wizard's steady-reading pages want 20 samples at 5 Hz, 4 s, at each end and at the
// centre; one round also sweeps each axis across its whole range for the compensation table.
void TestJoystickControl::tourRestsLongEnoughAtEachStop()
{
    const StickScript tour = StickScript::tour();
    QVERIFY(tour.loops());
    QMap<int, int> longest; // position -> longest rest in ms
    int rest = 0;
    StickPosition previous = tour.positionAt(0, {});
    for (int ms = 1; ms <= 2 * tour.durationMs(); ++ms) {
        const StickPosition p = tour.positionAt(ms, {});
        QCOMPARE(p[0], p[1]);
        QCOMPARE(p[1], p[2]);
        rest = p == previous ? rest + 1 : 0;
        longest[p[0]] = qMax(longest[p[0]], rest);
        previous = p;
    }
    for (int stop : {255, 0, -255})
        QVERIFY2(longest[stop] >= 5000, qPrintable(QString::number(stop)));
    // The centre page may first have to undo what its trim did at an end.
    QVERIFY(longest[0] >= 7000);
}

void TestJoystickControl::voqCannotCentreAHeldEnd_data()
{
    QTest::addColumn<int>("stick");
    QTest::addColumn<int>("voq"); // steps from the resting VOQ
    QTest::addColumn<int>("reading");
    QTest::newRow("at rest") << 0 << 0 << 512;
    QTest::newRow("ten steps up") << 0 << 10 << 552;
    QTest::newRow("as far up as it goes") << 0 << 500 << 896;
    QTest::newRow("as far down as it goes") << 0 << -500 << 128;
    QTest::newRow("held at max, trimmed down") << 255 << -500 << 638;
    QTest::newRow("held at min, trimmed up") << -255 << 500 << 386;
}

// Whatever a centre page writes while the stick is held at an end, the reading stays far from
// the centre, so the page waits for the stick instead of taking the end for the centre.
void TestJoystickControl::voqCannotCentreAHeldEnd()
{
    QFETCH(int, stick);
    QFETCH(int, voq);
    QFETCH(int, reading);
    JoystickDevice device;
    device.setStick({stick, 0, 0});
    device.setParameter(0, 3, device.settings().restVoq + voq);
    QCOMPARE(device.reading(0), reading);
}

QTEST_GUILESS_MAIN(TestJoystickControl)
#include "tst_joystickcontrol.moc"
