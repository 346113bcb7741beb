#include "CanHub.h"
#include "HubListener.h"
#include "HubLog.h"
#include "HubProcess.h"
#include "HubSockets.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace HubSockets;

// The bus server at its limits, of clients and of descriptors: whom it turns away, how it ends a
// connection, and that nothing already sent to it is lost on the way.
class TestCanHub : public QObject
{
    Q_OBJECT

private slots:
    void clientsBeyondTheLimitAreRefused();
    void refusedSendersAreHeard_data();
    void refusedSendersAreHeard();
    void oneShotSendersAtTheLimitAreHeard_data();
    void oneShotSendersAtTheLimitAreHeard();
    void aSenderThatStaysIsTurnedAway();
    void departedSendersDoNotCountAgainstTheLimit_data();
    void departedSendersDoNotCountAgainstTheLimit();
    void servedConnectionsEndWithAClose_data();
    void servedConnectionsEndWithAClose();
    void refusalsAreCountedNotEachLogged();
    void capacityKeepsRoomForDepartedSenders_data();
    void capacityKeepsRoomForDepartedSenders();
    void clientLimitFollowsDescriptors();
    void acceptingRestsWithoutDescriptors();
};

namespace {

// An in-process server with a reader of can0 and a client of can1 that stays; with a limit of
// two it is full.
class BusyHub
{
public:
    bool start(int limit)
    {
        hub.setMaxClients(limit);
        if (!hub.listen(0, nullptr))
            return false;
        const int readerFd = connectTo(hub.port(), "connect:can0\n");
        if (readerFd < 0)
            return false;
        reader = std::make_unique<HubListener>(readerFd, true);
        stayer = std::make_unique<Socket>(connectTo(hub.port(), "connect:can1\ncan0:1##\n"));
        return stayer->fd >= 0 && QTest::qWaitFor([this] { return reader->heard().contains("1##"); }, Wait)
               && hub.clientCount() == 2;
    }

    CanHub hub;
    std::unique_ptr<HubListener> reader;
    std::unique_ptr<Socket> stayer;
};

} // namespace

// At the limit a newcomer is turned away with a word on standard error; once a client has
// left, the next one is admitted.
void TestCanHub::clientsBeyondTheLimitAreRefused()
{
    constexpr int Limit = 4;
    CanHub hub;
    hub.setMaxClients(Limit);
    QVERIFY(hub.listen(0, nullptr));
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    const auto join = [&] {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, hub.port());
        clients.back()->write("connect:can0\n");
        return clients.back()->waitForConnected(Wait);
    };
    for (int n = 0; n < Limit; ++n)
        QVERIFY(join());
    QTRY_COMPARE_WITH_TIMEOUT(hub.clientCount(), Limit, Wait);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^refused client 5 .*already 4 clients")));
    QVERIFY(join());
    QTRY_COMPARE_WITH_TIMEOUT(clients.back()->state(), QAbstractSocket::UnconnectedState, Wait);
    QCOMPARE(hub.clientCount(), Limit);

    clients.front()->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(hub.clientCount(), Limit - 1, Wait);
    QVERIFY(join());
    QTRY_COMPARE_WITH_TIMEOUT(hub.clientCount(), Limit, Wait);
    clients[1]->write("can0:6##\n");
    QByteArray heard;
    QTRY_COMPARE_WITH_TIMEOUT(heard += clients.back()->readAll(), QByteArray("6##\n"), Wait);
}

void TestCanHub::refusedSendersAreHeard_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QSet<QByteArray>>("heard");

    QTest::newRow("a frame") << QByteArray("can0:3##\n") << QSet<QByteArray>{"3##"};
    QTest::newRow("a name, then frames") << QByteArray("connect:can0\ncan0:3##01\ncan0:4##\n")
                                         << QSet<QByteArray>{"3##01", "4##"};
    QTest::newRow("an unfinished last line") << QByteArray("can0:3##\ncan0:4##01") << QSet<QByteArray>{"3##"};
    QTest::newRow("lines that are not frames") << QByteArray("can0:3#\nhello\n\ncan0:4##\n") << QSet<QByteArray>{"4##"};
    QTest::newRow("a frame of another interface") << QByteArray("can1:3##\ncan0:4##\n") << QSet<QByteArray>{"4##"};
    QByteArray burst;
    QSet<QByteArray> burstHeard;
    for (int n = 0; n < 2000; ++n) {
        const QByteArray line = "5##" + QByteArray::number(n, 16).rightJustified(4, '0');
        burst += "can0:" + line + '\n';
        burstHeard.insert(line);
    }
    QTest::newRow("a burst") << burst << burstHeard;
}

// A client turned away at the limit while it is still there: what it had sent before is passed
// on, checked as anyone's, before it sees the reset.
void TestCanHub::refusedSendersAreHeard()
{
    QFETCH(QByteArray, sent);
    QFETCH(QSet<QByteArray>, heard);
    BusyHub busy;
    QVERIFY(busy.start(2));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^refused client \\d+ .*already 2 clients")));
    const Socket refused(connectTo(busy.hub.port(), sent));
    QVERIFY(refused.fd >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(hungUp(refused.fd), Wait);
    QCOMPARE(receiveError(refused.fd), ECONNRESET);

    // Sent after the reset, so heard after all that the refused client's frames gave.
    QVERIFY(sendAll(busy.stayer->fd, "can0:7##\n"));
    QTRY_VERIFY_WITH_TIMEOUT(busy.reader->heard().contains("7##"), Wait);
    QCOMPARE(busy.reader->heard(), heard + QSet<QByteArray>({"1##", "7##"}));
    QCOMPARE(busy.hub.clientCount(), 2);
}

void TestCanHub::oneShotSendersAtTheLimitAreHeard_data()
{
    QTest::addColumn<int>("pauseBeforeSendMs");
    QTest::addColumn<int>("pauseBeforeCloseMs");

    QTest::newRow("sends and closes at once") << 0 << 0;
    QTest::newRow("sends a moment after connecting") << 50 << 0;
    QTest::newRow("closes a moment after sending") << 0 << 50;
}

// At the limit, senders 16 at a time connect, send one frame and close: none that saw its send
// and close succeed is lost. A sender taken while its frame is still on the way, or before it
// has sent, is read until it closes rather than turned away at once: each is heard. Only one
// that a loaded machine delays past the hold may be told instead, by a failed send.
void TestCanHub::oneShotSendersAtTheLimitAreHeard()
{
    QFETCH(int, pauseBeforeSendMs);
    QFETCH(int, pauseBeforeCloseMs);
    constexpr int Senders = 500;
    constexpr int AtATime = 16;
    BusyHub busy;
    QVERIFY(busy.start(2));
    std::atomic<int> told = 0;
    std::atomic<int> done = 0;
    std::vector<std::jthread> senders;
    for (int t = 0; t < AtATime; ++t) {
        senders.emplace_back([&, t, port = busy.hub.port()] {
            for (int n = t; n < Senders; n += AtATime) {
                const Socket sender(connectTo(port));
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseBeforeSendMs));
                const bool sent = sender.fd >= 0
                                  && sendAll(sender.fd, "can0:2##" + QByteArray::number(n, 16).rightJustified(4, '0') + '\n');
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseBeforeCloseMs));
                if (!sent)
                    ++told;
            }
            ++done;
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(done.load(), AtATime, Wait * 2);
    QTRY_COMPARE_WITH_TIMEOUT(busy.reader->heardStartingWith("2##") + told, Senders, Wait);
    QVERIFY2(told <= Senders / 10, qPrintable(QStringLiteral("%1 of %2 told").arg(told).arg(Senders)));
}

// A client that comes at the limit and keeps sending is heard while it is held, then turned
// away: a send fails in its hands.
void TestCanHub::aSenderThatStaysIsTurnedAway()
{
    BusyHub busy;
    QVERIFY(busy.start(2));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^refused client \\d+ .*already 2 clients")));
    const Socket sender(connectTo(busy.hub.port()));
    QVERIFY(sender.fd >= 0);
    QDeadlineTimer deadline(Wait);
    int error = 0;
    for (int frame = 0; error == 0 && !deadline.hasExpired(); ++frame) {
        if (sendAll(sender.fd, "can0:3##" + QByteArray::number(frame, 16).rightJustified(4, '0') + '\n'))
            QTest::qWait(5);
        else
            error = errno;
    }
    QVERIFY2(error == ECONNRESET || error == EPIPE, error ? std::strerror(error) : "never turned away");
    QTRY_VERIFY_WITH_TIMEOUT(busy.reader->heard().contains("3##0000"), Wait);
    QCOMPARE(busy.hub.clientCount(), 2);
}

void TestCanHub::departedSendersDoNotCountAgainstTheLimit_data()
{
    QTest::addColumn<int>("stayers");
    QTest::addColumn<bool>("latecomerRefused");

    QTest::newRow("room for one more") << 2 << false;
    QTest::newRow("at the limit") << 3 << true;
}

// While the server is busy, more one-shot senders than it admits connect, send a frame and
// close, and a latecomer among them sends a frame and stays. Every one-shot frame reaches the
// reader: a sender that has gone counts for nothing against the limit. Only the latecomer is
// refused, when those still there fill the limit, and it sees the reset; its frame, sent
// before, is heard all the same.
void TestCanHub::departedSendersDoNotCountAgainstTheLimit()
{
    QFETCH(int, stayers);
    QFETCH(bool, latecomerRefused);
    constexpr int Limit = 4;
    // Enough to take several passes of the server, beyond the connections it holds at once.
    constexpr int Senders = 2 * (Limit + CanHub::DepartedBeyondLimit);
    CanHub hub;
    hub.setMaxClients(Limit);
    QVERIFY(hub.listen(0, nullptr));
    const int readerFd = connectTo(hub.port(), "connect:can0\n");
    QVERIFY(readerFd >= 0);
    HubListener reader(readerFd, true);
    std::vector<std::unique_ptr<Socket>> staying;
    for (int n = 0; n < stayers; ++n) {
        staying.push_back(std::make_unique<Socket>(connectTo(hub.port(), "connect:can1\n")));
        QVERIFY(staying.back()->fd >= 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(hub.clientCount(), 1 + stayers, Wait);
    if (latecomerRefused)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^refused client \\d+ .*already 4 clients")));
    else
        QTest::failOnWarning(QRegularExpression(QStringLiteral("refused")));

    // The server's loop does not run until all have queued up.
    std::unique_ptr<Socket> latecomer;
    std::vector<int> ended;
    for (int n = 0; n < Senders; ++n) {
        if (n == Senders / 2) {
            latecomer = std::make_unique<Socket>(connectTo(hub.port(), "can0:3##\n"));
            QVERIFY(latecomer->fd >= 0);
        }
        const int fd = connectTo(hub.port(), "can0:2##" + QByteArray::number(n, 16).rightJustified(4, '0') + '\n');
        QVERIFY(fd >= 0);
        ::shutdown(fd, SHUT_WR);
        ended.push_back(fd);
    }
    closeOnceEndsTaken(ended);

    QTRY_COMPARE_WITH_TIMEOUT(reader.heardStartingWith("2##"), Senders, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(reader.heard().contains("3##"), Wait);
    if (latecomerRefused) {
        QTRY_VERIFY_WITH_TIMEOUT(hungUp(latecomer->fd), Wait);
        QCOMPARE(receiveError(latecomer->fd), ECONNRESET);
        QCOMPARE(hub.clientCount(), 1 + stayers);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(hub.clientCount(), 2 + stayers, Wait);
        QVERIFY(!hungUp(latecomer->fd));
    }
}

void TestCanHub::servedConnectionsEndWithAClose_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("atTheLimit");

    QTest::newRow("a sender") << QByteArray("can0:3##\n") << false;
    QTest::newRow("a listener that sent") << QByteArray("connect:can0\ncan0:3##\n") << false;
    QTest::newRow("a sender gone at the limit") << QByteArray("can0:3##\n") << true;
}

// A client that ends its side once it has sent is served and let go with an ordinary close: it
// reads to the end, where a refused one sees a reset.
void TestCanHub::servedConnectionsEndWithAClose()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, atTheLimit);
    BusyHub busy;
    QVERIFY(busy.start(atTheLimit ? 2 : 3));
    const Socket sender(connectTo(busy.hub.port(), sent));
    QVERIFY(sender.fd >= 0);
    ::shutdown(sender.fd, SHUT_WR);

    QTRY_VERIFY_WITH_TIMEOUT(hungUp(sender.fd), Wait);
    QCOMPARE(receiveError(sender.fd), 0);
    QTRY_VERIFY_WITH_TIMEOUT(busy.reader->heard().contains("3##"), Wait);
}

// A flood of refusals is told once in full and then as a count per interval, not line by line.
void TestCanHub::refusalsAreCountedNotEachLogged()
{
    const HubLog log;
    BusyHub busy;
    QVERIFY(busy.start(2));
    busy.hub.setRefusalReportInterval(60 * 60 * 1000);
    constexpr int Refused = 5;
    std::vector<std::unique_ptr<Socket>> refused;
    for (int n = 0; n < Refused; ++n) {
        refused.push_back(std::make_unique<Socket>(connectTo(busy.hub.port())));
        QVERIFY(refused.back()->fd >= 0);
    }
    for (const auto &socket : refused)
        QTRY_VERIFY_WITH_TIMEOUT(hungUp(socket->fd), Wait);
    QCOMPARE(log.lines().size(), 1);
    QCOMPARE(log.count(QStringLiteral("^refused client \\d+ .*already 2 clients")), 1);

    busy.hub.setRefusalReportInterval(1); // the interval ends
    QTRY_COMPARE_WITH_TIMEOUT(
        log.count(QStringLiteral("^refused %1 more connections in the last [0-9.]+ s").arg(Refused - 1)), 1, Wait);
    QCOMPARE(log.lines().size(), 2);
}

void TestCanHub::capacityKeepsRoomForDepartedSenders_data()
{
    QTest::addColumn<int>("descriptors");

    QTest::newRow("plenty") << 100000;
    QTest::newRow("just enough") << CanHub::DefaultMaxClients + CanHub::DepartedBeyondLimit;
    QTest::newRow("one short") << CanHub::DefaultMaxClients + CanHub::DepartedBeyondLimit - 1;
    QTest::newRow("what a hard limit of 1024 leaves") << 1000;
    QTest::newRow("a hundred") << 100;
    QTest::newRow("two") << 2;
    QTest::newRow("none") << 0;
}

// Fewer descriptors than the limits need lower both, so that those who stay can never take the
// room of those who have gone; with ample descriptors the limits stand.
void TestCanHub::capacityKeepsRoomForDepartedSenders()
{
    QFETCH(int, descriptors);
    const CanHub::Capacity capacity = CanHub::capacityWithin(descriptors);
    const CanHub::Capacity full;
    QVERIFY(capacity.clients >= 1);
    QVERIFY(capacity.departed >= 1);
    QVERIFY(capacity.clients <= full.clients && capacity.departed <= full.departed);
    if (descriptors >= full.clients + full.departed) {
        QCOMPARE(capacity.clients, full.clients);
        QCOMPARE(capacity.departed, full.departed);
    } else if (descriptors >= 2) {
        QVERIFY(capacity.clients + capacity.departed <= descriptors);
        QVERIFY(capacity.clients >= descriptors / 2);
    }
}

// A hard descriptor limit below what the client limit needs lowers the client limit, which the
// server says: beyond it clients that stay are refused, while senders that have gone, more at
// once than their room, are still taken and heard, with no descriptor ever lacking.
void TestCanHub::clientLimitFollowsDescriptors()
{
    constexpr int Descriptors = 128;
    HubProcess hub({}, Descriptors);
    QVERIFY(hub.isRunning());
    const QRegularExpression said(QStringLiteral("at most (\\d+) clients"));
    QRegularExpressionMatch limit;
    QTRY_VERIFY_WITH_TIMEOUT((limit = said.match(QString::fromLocal8Bit(hub.errorOutput()))).hasMatch(), Wait);
    const int clients = limit.captured(1).toInt();
    QVERIFY2(clients > 1 && clients < Descriptors, qPrintable(limit.captured()));

    const int readerFd = connectTo(hub.port, "connect:can0\n");
    QVERIFY(readerFd >= 0);
    HubListener reader(readerFd, true);
    std::vector<std::unique_ptr<Socket>> staying;
    for (int n = 1; n < clients; ++n) {
        staying.push_back(std::make_unique<Socket>(connectTo(hub.port, "connect:can1\n")));
        QVERIFY(staying.back()->fd >= 0);
    }
    // Connections are accepted in turn: once the last is heard, all are in.
    QVERIFY(sendAll(staying.back()->fd, "can0:1##\n"));
    QTRY_VERIFY_WITH_TIMEOUT(reader.heard().contains("1##"), Wait);

    // All wait for the server at once, the one that stays first.
    hub.stop();
    const Socket refused(connectTo(hub.port, "connect:can1\n"));
    QVERIFY(refused.fd >= 0);
    constexpr int Senders = 2 * CanHub::DepartedBeyondLimit;
    std::vector<int> ended;
    for (int n = 0; n < Senders; ++n) {
        const int fd = connectTo(hub.port, "can0:2##" + QByteArray::number(n, 16).rightJustified(4, '0') + '\n');
        QVERIFY(fd >= 0);
        ::shutdown(fd, SHUT_WR);
        ended.push_back(fd);
    }
    closeOnceEndsTaken(ended);
    hub.resume();
    QTRY_VERIFY_WITH_TIMEOUT(hungUp(refused.fd), Wait);
    QCOMPARE(receiveError(refused.fd), ECONNRESET);
    QTRY_COMPARE_WITH_TIMEOUT(reader.heardStartingWith("2##"), Senders, Wait);
    QVERIFY2(!hub.errorOutput().contains("cannot accept"), hub.errorOutput());
}

// Out of descriptors, the server says so, with that reason, and goes on accepting once clients
// have left.
void TestCanHub::acceptingRestsWithoutDescriptors()
{
    if (Sanitized)
        QSKIP("The sanitizer's own checks need free descriptors and fail in a process that has none.");
    constexpr int Descriptors = 24;
    HubProcess hub;
    QVERIFY(hub.isRunning());
    // Lowered after its start, as if something else in the process took them: its client limit
    // cannot follow.
    QVERIFY(hub.limitDescriptors(Descriptors));
    std::vector<std::unique_ptr<Socket>> idle;
    for (int n = 0; n < Descriptors; ++n) {
        idle.push_back(std::make_unique<Socket>(connectTo(hub.port, "connect:can1\n")));
        QVERIFY(idle.back()->fd >= 0);
    }
    const QByteArray warning = "cannot accept a connection:";
    QTRY_VERIFY_WITH_TIMEOUT(hub.errorOutput().contains(warning), Wait);
    const QByteArray errors = hub.errorOutput();
    const qsizetype from = errors.indexOf(warning) + warning.size();
    QCOMPARE(errors.mid(from, errors.indexOf('\n', from) - from).trimmed(), QByteArray(std::strerror(EMFILE)));

    idle.clear();
    const Socket listening(connectTo(hub.port, "connect:can0\n"));
    const Socket sending(connectTo(hub.port, "connect:can0\n"));
    QVERIFY(listening.fd >= 0 && sending.fd >= 0);
    pollfd heard{listening.fd, POLLIN, 0};
    QDeadlineTimer deadline(Wait);
    while (::poll(&heard, 1, 10) == 0 && !deadline.hasExpired())
        QVERIFY(sendAll(sending.fd, "can0:4##\n"));
    QVERIFY2(heard.revents & POLLIN, hub.errorOutput());
}

QTEST_MAIN(TestCanHub)
#include "tst_canhub.moc"
