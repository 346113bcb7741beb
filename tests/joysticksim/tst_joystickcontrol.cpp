#include "BusPeer.h"
#include "ControlServer.h"
#include "JoystickSim.h"
#include "PrivateBus.h"
#include "Stranger.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTest>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <linux/sockios.h>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace SimProtocol;

namespace {

constexpr int Wait = 5000;

// A socket name no other test run uses.
QString uniqueName()
{
    static int count = 0;
    return QStringLiteral("tst-joystickcontrol-%1-%2").arg(QCoreApplication::applicationPid()).arg(++count);
}

// The bytes the joystick has not read yet of what was sent on the connection.
int unread(const QLocalSocket &socket)
{
    int queued = 0;
    return ::ioctl(int(socket.socketDescriptor()), SIOCOUTQ, &queued) == 0 ? queued : -1;
}

// One command line through the control socket, in pieces that the joystick reads one by one,
// and the whole answer.
QString ask(const QString &name, const QByteArrayList &pieces)
{
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(name);
    if (!socket.waitForConnected(Wait))
        return QStringLiteral("no connection");
    QByteArray answer;
    for (const QByteArray &piece : pieces) {
        if (socket.state() != QLocalSocket::ConnectedState)
            break; // answered already
        socket.write(piece);
        socket.flush();
        if (!QTest::qWaitFor([&] { return unread(socket) == 0; }, Wait))
            return QStringLiteral("not read");
    }
    const bool closed = QTest::qWaitFor([&] {
        answer += socket.readAll();
        return socket.state() == QLocalSocket::UnconnectedState;
    }, Wait);
    return closed ? QString::fromUtf8(answer + socket.readAll()) : QStringLiteral("not closed");
}

QString ask(const QString &name, const QByteArray &line)
{
    return ask(name, QByteArrayList{line});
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

// Connections that never say a word, opened while the test's event loop lets the server take
// them. Empty when one cannot be opened.
std::vector<int> idleConnections(const QString &name, int count)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = name.toUtf8();
    std::memcpy(address.sun_path + 1, bytes.constData(), size_t(bytes.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(bytes.size()));
    std::vector<int> fds;
    while (int(fds.size()) < count) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int result = -1;
        const bool settled = QTest::qWaitFor([&] {
            result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length);
            return result == 0 || errno != EAGAIN; // a full queue waits for the server
        }, Wait);
        fds.push_back(fd);
        if (!settled || result != 0) {
            for (int open : fds)
                ::close(open);
            return {};
        }
    }
    return fds;
}

bool closedByPeer(int fd)
{
    pollfd p{fd, POLLIN, 0};
    char byte = 0;
    return ::poll(&p, 1, 0) > 0 && ::recv(fd, &byte, 1, MSG_PEEK) == 0;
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
    void statusFollowsTheCompensationTable_data();
    void statusFollowsTheCompensationTable();
    void socketNameFollowsBusNodeAndUser();
    void secondJoystickOnANameIsRefused();
    void strangerIsNotServed();
    void strangerHoldingTheNameIsPassedBy();
    void idleConnectionsAreClosed();
    void tourRestsLongEnoughAtEachStop();
    void voqCannotCentreAHeldEnd_data();
    void voqCannotCentreAHeldEnd();
};

void TestJoystickControl::commands_data()
{
    QTest::addColumn<QByteArrayList>("reads"); // the line as the joystick reads it
    QTest::addColumn<QString>("answer");
    const QString tooLong = QStringLiteral("error\ncommand too long\n");
    // The command, spaces up to the length given and the rest.
    auto padded = [](const QByteArray &command, int length, const QByteArray &rest = "\n") {
        return command.leftJustified(length, ' ') + rest;
    };
    constexpr int Limit = ControlServer::LineLimit;
    QTest::newRow("hold at an end") << QByteArrayList{"hold x max\n"} << "ok\nx held at max\n";
    QTest::newRow("any case") << QByteArrayList{"HOLD Y Min\n"} << "ok\ny held at min\n";
    QTest::newRow("centre either way") << QByteArrayList{"hold z center\n"} << "ok\nz held at centre\n";
    QTest::newRow("release") << QByteArrayList{"release y\n"} << "ok\ny released\n";
    QTest::newRow("off") << QByteArrayList{"off\n"} << "ok\nswitched off\n";
    QTest::newRow("on") << QByteArrayList{"on\n"} << "ok\nalready on\n";
    QTest::newRow("status") << QByteArrayList{"status\n"}
                            << "ok\nnode 0x31 on bus\npower: on\nmode: operation\nselected sensor: none\n"
                               "compensation: off\nx: free, at 0\ny: free, at 0\nz: free, at 0\n";
    QTest::newRow("nothing") << QByteArrayList{"\n"} << "error\nno command given\n";
    QTest::newRow("unknown command") << QByteArrayList{"hodl x max\n"} << "error\nunknown command 'hodl'\n";
    QTest::newRow("hold without position") << QByteArrayList{"hold x\n"} << "error\nusage: hold x|y|z max|min|centre\n";
    QTest::newRow("release without axis") << QByteArrayList{"release\n"} << "error\nusage: release x|y|z\n";
    QTest::newRow("unknown axis") << QByteArrayList{"hold w max\n"} << "error\nunknown axis 'w': use x, y or z\n";
    QTest::newRow("unknown position") << QByteArrayList{"hold x top\n"}
                                      << "error\nunknown position 'top': use max, min or centre\n";
    QTest::newRow("power with words") << QByteArrayList{"off now\n"} << "error\n'off' takes no arguments\n";
    QTest::newRow("just under the limit") << QByteArrayList{padded("hold x max", Limit - 1)} << "ok\nx held at max\n";
    QTest::newRow("at the limit") << QByteArrayList{padded("hold x max", Limit)} << "ok\nx held at max\n";
    QTest::newRow("one over the limit") << QByteArrayList{padded("hold x max", Limit + 1)} << tooLong;
    QTest::newRow("a command within the limit, more text past it")
        << QByteArrayList{padded("off", Limit + 1, "more text\n")} << tooLong;
    QTest::newRow("over the limit, no line end yet") << QByteArrayList{padded("off", Limit + 1, "")} << tooLong;
    QTest::newRow("at the limit across reads")
        << QByteArrayList{padded("hold x max", 100, ""), padded("", Limit - 100, ""), "\n"} << "ok\nx held at max\n";
    QTest::newRow("over the limit across reads")
        << QByteArrayList{padded("off", 200, ""), padded("", Limit - 200, "more text\n")} << tooLong;
    QTest::newRow("over the limit by a line end's read")
        << QByteArrayList{padded("off", Limit, ""), "x\n"} << tooLong;
}

// Each line on a joystick of its own, switched on and at rest.
void TestJoystickControl::commands()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(QString, answer);
    const QString name = uniqueName();
    JoystickSim sim;
    ControlServer control(sim, "bus");
    QVERIFY(control.listen(name, nullptr));
    sim.powerOn();
    QCOMPARE(ask(name, reads), answer);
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
    const QString name = uniqueName();
    JoystickSim sim;
    ControlServer control(sim, "virtualcan:test");
    QVERIFY(control.listen(name, nullptr));
    QCOMPARE(control.name(), name);
    sim.powerOn();

    QCOMPARE(ask(name, "hold x min\n"), "ok\nx held at min\n");
    QCOMPARE(sim.stick()[0], -255);
    QCOMPARE(ask(name, "  hold   y max\r\n"), "ok\ny held at max\n");
    QCOMPARE(ask(name, "status\n"), "ok\nnode 0x31 on virtualcan:test\npower: on\nmode: operation\n"
                                    "selected sensor: none\ncompensation: off\nx: held at min (-255)\n"
                                    "y: held at max (255)\nz: free, at 0\n");
    QCOMPARE(ask(name, "release x\n"), "ok\nx released\n");
    QCOMPARE(sim.stick()[0], 0);
    QCOMPARE(ask(name, "off\n"), "ok\nswitched off\n");
    QVERIFY(!sim.isPowered());
    QCOMPARE(ask(name, "off\n"), "ok\nalready off\n");
    QCOMPARE(ask(name, "on\n"), "ok\nswitched on\n");
    QVERIFY(sim.isPowered());
    QCOMPARE(ask(name, "hold x sideways\n"), "error\nunknown position 'sideways': use max, min or centre\n");
    QCOMPARE(ask(name, QByteArray(300, 'x')), "error\ncommand too long\n");
}

void TestJoystickControl::statusFollowsTheCompensationTable_data()
{
    QTest::addColumn<bool>("fail");
    QTest::addColumn<QString>("result");
    QTest::newRow("built") << false << "compensation: off; y table built";
    QTest::newRow("failed") << true << "compensation: off; y table failed";
}

// Whoever sweeps the stick for the table sees when the joystick has begun it, and where the stick
// was then.
void TestJoystickControl::statusFollowsTheCompensationTable()
{
    QFETCH(bool, fail);
    QFETCH(QString, result);
    JoystickSettings settings;
    settings.broadcastIntervalMs = 10;
    settings.faults.failCompensation = fail;
    JoystickSim sim(settings);
    QVERIFY(sim.start());
    BusPeer peer;
    QTRY_VERIFY_WITH_TIMEOUT(sim.isConnected() && peer.isConnected(), Wait);
    const QString name = uniqueName();
    ControlServer control(sim, "bus");
    QVERIFY(control.listen(name, nullptr));
    auto compensation = [&] {
        const QStringList lines = ask(name, "status\n").split('\n');
        const auto line = std::find_if(lines.cbegin(), lines.cend(),
                                       [](const QString &l) { return l.startsWith("compensation:"); });
        return line == lines.cend() ? QString() : *line;
    };
    auto request = [&](const char *hex) {
        const qsizetype before = sim.requests().size();
        return peer.sendRequest(QByteArray::fromHex(hex))
               && QTest::qWaitFor([&] { return sim.requests().size() > before; }, Wait);
    };

    QCOMPARE(compensation(), "compensation: off");
    QVERIFY(request("08FFFFFFFFFFFFFF")); // ping: programming mode
    QVERIFY(request("00FF00FF0001FFFF")); // sensor 1
    QVERIFY(request("07FF00FF00FFFFFF"));
    QCOMPARE(compensation(), "compensation: on, no table asked for");
    QCOMPARE(ask(name, "hold y min\n"), "ok\ny held at min\n");
    QVERIFY(request("0D0100FF00FFFFFF"));
    QCOMPARE(compensation(), "compensation: building the y table, 1 of 16 sections passed (0x0001)");
    QCOMPARE(ask(name, "hold y max\n"), "ok\ny held at max\n");
    QTRY_COMPARE_WITH_TIMEOUT(compensation(), result, Wait);
}

void TestJoystickControl::socketNameFollowsBusNodeAndUser()
{
    const QString bus = "virtualcan:tcp://127.0.0.1:35468/can0";
    const QString name = ControlSocket::nameFor(bus, 0x31);
    QCOMPARE(ControlSocket::nameFor(bus, 0x31), name);
    QCOMPARE(ControlSocket::nameFor(bus, 0x31, ::getuid()), name);
    QVERIFY(name.startsWith(QStringLiteral("joystick-sim-%1-31-").arg(::getuid())));
    QVERIFY(ControlSocket::nameFor(bus, 0x32) != name);
    QVERIFY(ControlSocket::nameFor("virtualcan:tcp://127.0.0.1:35469/can0", 0x31) != name);
    QVERIFY(ControlSocket::nameFor(bus, 0x31, ::getuid() + 1) != name);
    QVERIFY(ControlSocket::alternative(name, ControlSocket::Alternatives - 1).size() < 100); // a socket name's limit
}

void TestJoystickControl::secondJoystickOnANameIsRefused()
{
    const QString name = uniqueName();
    JoystickSim first, second;
    auto firstControl = std::make_unique<ControlServer>(first, "bus");
    ControlServer secondControl(second, "bus");
    QVERIFY(firstControl->listen(name, nullptr));
    QString error;
    QVERIFY(!secondControl.listen(name, &error));
    QVERIFY2(error.contains("already serves bus"), qPrintable(error));
    QCOMPARE(ask(name, "status\n").section('\n', 0, 0), "ok");

    // Nothing of an ended joystick stays in the way.
    firstControl.reset();
    QVERIFY(secondControl.listen(name, &error));
    QCOMPARE(secondControl.name(), name);
    QCOMPARE(ask(name, "status\n").section('\n', 0, 0), "ok");
}

// Anyone on the machine can connect to an abstract socket, whatever the umask: the joystick
// answers its own user only.
void TestJoystickControl::strangerIsNotServed()
{
    if (!Stranger::possible())
        QSKIP("only root can act as another user");
    const QString name = uniqueName();
    JoystickSim sim;
    ControlServer control(sim, "bus");
    const mode_t umask = ::umask(0);
    const bool listening = control.listen(name, nullptr);
    ::umask(umask);
    QVERIFY(listening);
    sim.powerOn();

    QCOMPARE(Stranger::send('@' + name, "off\n"), QByteArray());
    QVERIFY(sim.isPowered());
    QCOMPARE(ask(name, "off\n"), "ok\nswitched off\n");
}

// A stranger who takes the joystick's name first neither keeps it from starting nor hears
// what its user sends.
void TestJoystickControl::strangerHoldingTheNameIsPassedBy()
{
    if (!Stranger::possible())
        QSKIP("only root can act as another user");
    const QString name = uniqueName();
    Stranger stranger;
    QVERIFY(stranger.listen('@' + name));
    JoystickSim sim;
    ControlServer control(sim, "bus");
    QString error;
    QVERIFY2(control.listen(name, &error), qPrintable(error));
    QCOMPARE(control.name(), ControlSocket::alternative(name, 1));

    QString found;
    QVERIFY(ControlSocket::connectToOwn(name, QDeadlineTimer(Wait), &found).isValid());
    QCOMPARE(found, control.name());
    QCOMPARE(ask(control.name(), "status\n").section('\n', 0, 0), "ok");
    QCOMPARE(stranger.received(), QByteArray());

    // A second joystick of the user still finds the first one past the stranger.
    JoystickSim second;
    ControlServer secondControl(second, "bus");
    QVERIFY(!secondControl.listen(name, &error));
    QVERIFY2(error.contains("already serves"), qPrintable(error));
}

// Connections that say nothing would otherwise pile up until the joystick runs out of
// descriptors, and with them its socket.
void TestJoystickControl::idleConnectionsAreClosed()
{
    const QString name = uniqueName();
    JoystickSim sim;
    ControlServer control(sim, "bus");
    QVERIFY(control.listen(name, nullptr));

    const std::vector<int> idle = idleConnections(name, 400);
    QCOMPARE(idle.size(), size_t(400));
    QVERIFY(control.connectionCount() <= ControlServer::MaxConnections);
    QCOMPARE(ask(name, "status\n").section('\n', 0, 0), "ok");
    QVERIFY(QTest::qWaitFor([&] {
        return std::all_of(idle.cbegin(), idle.cend(), closedByPeer);
    }, Wait));
    QCOMPARE(control.connectionCount(), 0);
    for (int fd : idle)
        ::close(fd);
    QCOMPARE(ask(name, "status\n").section('\n', 0, 0), "ok");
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
