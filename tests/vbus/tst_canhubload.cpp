#include "CanHub.h"
#include "HubFlood.h"
#include "HubListener.h"
#include "HubProcess.h"
#include "HubSockets.h"
#include "LivePair.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>

#include <chrono>
#include <memory>
#include <thread>

#include <poll.h>
#include <unistd.h>

using namespace HubSockets;

// The bus server under the load of clients that come and go at once, that never read, or that
// never say anything: every frame still reaches the others, at their pace, and the server stays
// small and open to newcomers.
class TestCanHubLoad : public QObject
{
    Q_OBJECT

private slots:
    void oneShotSendersAreHeard_data();
    void oneShotSendersAreHeard();
    void deafClientsHoldNobodyBack_data();
    void deafClientsHoldNobodyBack();
    void idleConnectionsKeepNobodyOut_data();
    void idleConnectionsKeepNobodyOut();
    void servedClientsKeepTheirPaceUnderARefusalFlood();
};

namespace {

constexpr qint64 MiB = 1024 * 1024;

} // namespace

void TestCanHubLoad::oneShotSendersAreHeard_data()
{
    QTest::addColumn<bool>("names");
    QTest::addColumn<bool>("resets");

    QTest::newRow("names can0 and closes") << true << false;
    QTest::newRow("names can0 and resets") << true << true;
    QTest::newRow("sends without naming and closes") << false << false;
}

// Clients connect, send one frame and go at once, while another client sends at 1 kHz: each of
// their frames reaches the reader.
void TestCanHubLoad::oneShotSendersAreHeard()
{
    QFETCH(bool, names);
    QFETCH(bool, resets);
    constexpr int Senders = 500;
    HubProcess hub;
    QVERIFY(hub.isRunning());
    const int readerFd = connectTo(hub.port, "connect:can0\n");
    QVERIFY(readerFd >= 0);
    HubListener reader(readerFd, true);
    const Socket ticking(connectTo(hub.port));
    const int tickerFd = ticking.fd;
    QVERIFY(tickerFd >= 0);
    const std::jthread ticker([tickerFd](std::stop_token stop) {
        while (!stop.stop_requested() && sendAll(tickerFd, "can0:1##00\n"))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // The reader is known to be heard once the ticker's frames reach it.
    QTRY_VERIFY_WITH_TIMEOUT(reader.count() > 0, Wait);

    for (int n = 0; n < Senders; ++n) {
        const QByteArray frame = "can0:2##" + QByteArray::number(n, 16).rightJustified(4, '0') + '\n';
        const int fd = connectTo(hub.port, (names ? "connect:can0\n" : "") + frame);
        QVERIFY(fd >= 0);
        if (resets)
            closeWithReset(fd);
        else
            ::close(fd);
    }
    QTRY_COMPARE_WITH_TIMEOUT(reader.heardStartingWith("2##"), Senders, Wait);
}

void TestCanHubLoad::deafClientsHoldNobodyBack_data()
{
    QTest::addColumn<int>("deafClients");

    QTest::newRow("one deaf client") << 1;
    QTest::newRow("four deaf clients") << 4;
}

// While a flood passes, clients that named can0 and then read nothing more: the reader gets the
// flood about as fast as without them, the server holds no more than its limit for them, cuts
// them off with a word on its standard error, and gives the memory back once they are gone.
void TestCanHubLoad::deafClientsHoldNobodyBack()
{
    QFETCH(int, deafClients);
    // The sanitizer keeps freed memory in quarantine: there, only the rates and the cut-offs count.
    constexpr qint64 Limit = Sanitized ? 2 * MiB : 8 * MiB;
    constexpr int Flood = Sanitized ? 200000 : 1000000;
    HubProcess hub({QStringLiteral("--backlog-limit-mib"), QString::number(Limit / MiB)});
    QVERIFY(hub.isRunning());
    const int readerFd = connectTo(hub.port, "connect:can0\n");
    QVERIFY(readerFd >= 0);
    HubListener reader(readerFd, false);
    const Socket sending(connectTo(hub.port, "can0:1##\n"));
    const int senderFd = sending.fd;
    QVERIFY(senderFd >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(reader.count(), qint64(1), Wait);

    // The sender keeps no more than a window ahead of the reader, so that what the server holds
    // for the reader stays far below its limit however slowly the reader runs.
    constexpr int Burst = 1000;
    constexpr int Window = 40 * Burst;
    const QByteArray burst = QByteArray("can0:291##0102030405060708\n").repeated(Burst);
    const auto floodTime = [&] {
        const qint64 start = reader.count();
        const qint64 target = start + Flood;
        QElapsedTimer clock;
        clock.start();
        std::jthread sender([&](std::stop_token stop) {
            for (qint64 sent = 0; sent < Flood && !stop.stop_requested();) {
                if (sent - (reader.count() - start) > Window)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                else if (sendAll(senderFd, burst))
                    sent += Burst;
                else
                    return;
            }
        });
        QDeadlineTimer deadline(Wait * 3);
        while (reader.count() < target && !deadline.hasExpired())
            QThread::msleep(1);
        return reader.count() >= target ? clock.nsecsElapsed() : -1;
    };
    const qint64 alone = floodTime();
    QVERIFY(alone > 0);
    const qint64 before = hub.memory("VmRSS");

    std::vector<std::unique_ptr<Socket>> deafSockets;
    std::vector<int> deaf;
    for (int n = 0; n < deafClients; ++n) {
        deafSockets.push_back(std::make_unique<Socket>(connectTo(hub.port, "connect:can0\n", 4096)));
        deaf.push_back(deafSockets.back()->fd);
        QVERIFY(deaf.back() >= 0);
    }
    // Each is known to be heard once a frame has reached it; it reads nothing after that.
    for (int fd : deaf) {
        pollfd heard{fd, POLLIN, 0};
        QDeadlineTimer deadline(Wait);
        while (::poll(&heard, 1, 10) == 0 && !deadline.hasExpired())
            QVERIFY(sendAll(senderFd, "can0:2##\n"));
        QVERIFY(heard.revents & POLLIN);
    }
    const qint64 beside = floodTime();
    QVERIFY2(beside > 0, "the reader did not get the flood beside them: " + hub.errorOutput());
    QVERIFY2(alone * 2 >= beside, qPrintable(QStringLiteral("the reader took %1 ms beside deaf clients, %2 ms alone")
                                                 .arg(beside / 1000000)
                                                 .arg(alone / 1000000)));
    const qint64 peak = hub.memory("VmHWM");
    QTRY_COMPARE_WITH_TIMEOUT(int(hub.errorOutput().count("cut off client")), deafClients, Wait);

    deafSockets.clear();
    if (Sanitized)
        return;
    QVERIFY2(peak - before <= 2 * Limit, qPrintable(QStringLiteral("from %1 to %2 MiB at the peak")
                                                        .arg(before / MiB)
                                                        .arg(peak / MiB)));
    QTRY_VERIFY2_WITH_TIMEOUT(hub.memory("VmRSS") <= before + 2 * MiB,
                              qPrintable(QStringLiteral("%1 MiB after they left, %2 MiB before they came")
                                             .arg(hub.memory("VmRSS") / MiB)
                                             .arg(before / MiB)),
                              Wait);
}

void TestCanHubLoad::idleConnectionsKeepNobodyOut_data()
{
    QTest::addColumn<QByteArray>("hello");
    QTest::addColumn<bool>("dropped");

    QTest::newRow("silent") << QByteArray() << true;
    QTest::newRow("unfinished line") << QByteArray("connect:ca") << true;
    QTest::newRow("not a line the server knows") << QByteArray("hello\n") << true;
    QTest::newRow("named, then quiet") << QByteArray("connect:can0\n") << false;
    QTest::newRow("sent a frame, then quiet") << QByteArray("can1:7##\n") << false;
}

// As many idle connections as the server used to admit: a newcomer still joins and hears the
// bus; those that never said anything well-formed are cut off, listeners on a quiet bus and
// senders that name no interface are not.
void TestCanHubLoad::idleConnectionsKeepNobodyOut()
{
    QFETCH(QByteArray, hello);
    QFETCH(bool, dropped);
    constexpr int Idle = 256;
    CanHub hub;
    QVERIFY(hub.listen(0, nullptr));
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int n = 0; n < Idle; ++n) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, hub.port());
        idle.back()->write(hello);
        if (dropped)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cut off client \\d+ .*no interface name or frame")));
    }
    QTRY_COMPARE_WITH_TIMEOUT(hub.clientCount(), Idle, Wait);

    QTcpSocket newcomer;
    QTcpSocket sender;
    for (QTcpSocket *socket : {&newcomer, &sender}) {
        socket->connectToHost(QHostAddress::LocalHost, hub.port());
        QVERIFY(socket->waitForConnected(Wait));
        socket->write("connect:can0\n");
    }
    QTRY_COMPARE_WITH_TIMEOUT(hub.clientCount(), Idle + 2, Wait);
    sender.write("can0:5##01\n");
    QByteArray heard;
    QTRY_COMPARE_WITH_TIMEOUT(heard += newcomer.readAll(), QByteArray("5##01\n"), Wait);

    QTRY_COMPARE_WITH_TIMEOUT(hub.clientCount(), dropped ? 2 : Idle + 2, Wait);
    if (!dropped) {
        QTest::qWait(CanHub::NamingTimeoutMs + 500); // long past the time a name is waited for
        QCOMPARE(hub.clientCount(), Idle + 2);
        QByteArray heardToo;
        if (hello.startsWith("connect:"))
            QTRY_COMPARE_WITH_TIMEOUT(heardToo += idle.front()->readAll(), QByteArray("5##01\n"), Wait);
    }
}

// At the client limit, connections come over and over, each sending 256 KiB of frames and
// closing, while a pair of clients exchange a frame every 2 ms: the pair's frames take about as
// long as they do without the flood, however much the flood sends.
void TestCanHubLoad::servedClientsKeepTheirPaceUnderARefusalFlood()
{
    constexpr int Seconds = 2;
    // A lowered descriptor limit brings the client limit within reach of a short test.
    HubProcess hub({}, 160);
    QVERIFY(hub.isRunning());
    const QRegularExpression said(QStringLiteral("at most (\\d+) clients"));
    QRegularExpressionMatch limit;
    QTRY_VERIFY_WITH_TIMEOUT((limit = said.match(QString::fromLocal8Bit(hub.errorOutput()))).hasMatch(), Wait);
    LivePair pair(hub.port, 2000);
    QVERIFY(pair.isConnected());
    std::vector<std::unique_ptr<Socket>> idle;
    for (int n = 2; n < limit.captured(1).toInt(); ++n) {
        idle.push_back(std::make_unique<Socket>(connectTo(hub.port, "connect:can1\n")));
        QVERIFY(idle.back()->fd >= 0);
    }
    // Connections are taken in turn: once one more is turned away, all the others are in.
    const Socket extra(connectTo(hub.port));
    QTRY_VERIFY_WITH_TIMEOUT(hungUp(extra.fd), Wait);

    const LivePair::Figures alone = pair.measure(Seconds);
    QCOMPARE(alone.heard, alone.sent);
    LivePair::Figures flooded;
    qint64 floodConnections = 0;
    {
        const HubFlood flood(hub.port, 4, 1, 256 * 1024);
        flooded = pair.measure(Seconds);
        floodConnections = flood.connections();
    }
    const QString figures = QStringLiteral("median %1 ms, max %2 ms under %3 connections; alone %4 ms, %5 ms")
                                .arg(flooded.medianMs)
                                .arg(flooded.maxMs)
                                .arg(floodConnections)
                                .arg(alone.medianMs)
                                .arg(alone.maxMs);
    qInfo().noquote() << figures;
    QVERIFY2(floodConnections > 4 * Seconds, qPrintable(figures));
    QCOMPARE(flooded.heard, flooded.sent);
    // Generous, for a loaded machine: the flood must not make the pair wait on it.
    QVERIFY2(flooded.medianMs <= 4 * alone.medianMs + 2, qPrintable(figures));
    QVERIFY2(flooded.maxMs <= 4 * alone.maxMs + 250, qPrintable(figures));
}

QTEST_MAIN(TestCanHubLoad)
#include "tst_canhubload.moc"
