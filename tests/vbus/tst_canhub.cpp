#include "CanHub.h"
#include "CanHubProgram.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

// The bus server under the load of clients that come and go at once, that never read, or that
// never say anything: every frame still reaches the others, at their pace, and the server stays
// small and open to newcomers.
class TestCanHub : public QObject
{
    Q_OBJECT

private slots:
    void oneShotSendersAreHeard_data();
    void oneShotSendersAreHeard();
    void deafClientsHoldNobodyBack_data();
    void deafClientsHoldNobodyBack();
    void idleConnectionsKeepNobodyOut_data();
    void idleConnectionsKeepNobodyOut();
    void clientsBeyondTheLimitAreRefused();
    void departedSendersDoNotCountAgainstTheLimit_data();
    void departedSendersDoNotCountAgainstTheLimit();
    void acceptingRestsWithoutDescriptors();
};

namespace {

constexpr int Wait = 20000;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool sendAll(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t sent = ::send(fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes = bytes.sliced(sent);
    }
    return true;
}

// A blocking client socket that has said hello; a small receive buffer leaves what it does not
// read with the server. -1 when it could not connect.
int connectTo(quint16 port, QByteArrayView hello = {}, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || !sendAll(fd, hello)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Closes the descriptor however the test ends.
struct Socket
{
    explicit Socket(int fd) : fd(fd) { }
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    const int fd;
};

void closeWithReset(int fd)
{
    const linger abortive{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(fd);
}

// Closes connections that have ended their streams once the server's side has taken each end
// (the acknowledgement may be delayed), so that the server, however late it looks, finds these
// peers gone.
void closeOnceEndsTaken(const std::vector<int> &ended)
{
    QDeadlineTimer deadline(Wait);
    for (int fd : ended) {
        tcp_info info{};
        socklen_t length = sizeof info;
        while (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_state != TCP_FIN_WAIT2
               && !deadline.hasExpired())
            QThread::usleep(200);
        ::close(fd);
    }
}

// Whether the other side has reset the connection, or both sides have ended it.
bool hungUp(int fd)
{
    pollfd state{fd, POLLIN, 0};
    return ::poll(&state, 1, 0) > 0 && (state.revents & POLLHUP);
}

// What a read without waiting reports: 0 for data or the end, the errno otherwise.
int receiveError(int fd)
{
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) < 0 ? errno : 0;
}

// Reads a client's socket on a thread and keeps the lines it hears, or only counts them.
class Listener
{
public:
    explicit Listener(int fd, bool keepLines) : fd(fd), keep(keepLines)
    {
        reader = std::thread([this] { run(); });
    }
    ~Listener()
    {
        ::shutdown(fd, SHUT_RDWR);
        reader.join();
        ::close(fd);
    }
    qint64 count() const { return lineCount.load(); }
    QSet<QByteArray> heard() const
    {
        const std::lock_guard lock(mutex);
        return lines;
    }
    int heardStartingWith(const char *prefix) const
    {
        const QSet<QByteArray> all = heard();
        return int(std::count_if(all.cbegin(), all.cend(), [prefix](const QByteArray &line) {
            return line.startsWith(prefix);
        }));
    }

private:
    void run()
    {
        QByteArray partial;
        char buffer[65536];
        for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            const QByteArrayView data(buffer, got);
            lineCount += data.count('\n');
            if (!keep)
                continue;
            partial += data;
            const qsizetype end = partial.lastIndexOf('\n');
            const std::lock_guard lock(mutex);
            for (const QByteArray &line : partial.first(end).split('\n'))
                lines.insert(line);
            partial.remove(0, end + 1);
        }
    }

    const int fd;
    const bool keep;
    std::thread reader;
    std::atomic<qint64> lineCount = 0;
    mutable std::mutex mutex;
    QSet<QByteArray> lines;
};

// canhub as a process of its own, as the bus's programs start it, so that its memory can be read.
class HubProcess
{
public:
    // A descriptor limit above 0 is imposed on it, hard and soft.
    explicit HubProcess(const QStringList &options = {}, int descriptors = 0) : port(freePort())
    {
        if (descriptors > 0) {
            process.setChildProcessModifier([descriptors] {
                const rlimit files{rlim_t(descriptors), rlim_t(descriptors)};
                ::setrlimit(RLIMIT_NOFILE, &files);
            });
        }
        // It ends with the test, should the test end abruptly.
        process.start(CanHubProgram::path(), QStringList{QStringLiteral("--port"), QString::number(port),
                                                         QStringLiteral("--parent"),
                                                         QString::number(QCoreApplication::applicationPid())}
                                                 + options);
        process.waitForStarted(Wait);
        QDeadlineTimer deadline(Wait);
        for (int fd = -1; fd < 0 && !deadline.hasExpired() && process.state() != QProcess::NotRunning;) {
            fd = connectTo(port);
            if (fd >= 0)
                ::close(fd);
            else
                QThread::msleep(10);
        }
    }
    ~HubProcess()
    {
        process.kill();
        process.waitForFinished(Wait);
    }
    bool isRunning() const { return process.state() == QProcess::Running; }
    // A figure of /proc/<pid>/status, in bytes.
    qint64 memory(const char *field) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        return -1;
    }
    QByteArray errorOutput()
    {
        errors += process.readAllStandardError();
        return errors;
    }

    const quint16 port;

private:
    QProcess process;
    QByteArray errors;
};

constexpr qint64 MiB = 1024 * 1024;

} // namespace

void TestCanHub::oneShotSendersAreHeard_data()
{
    QTest::addColumn<bool>("names");
    QTest::addColumn<bool>("resets");

    QTest::newRow("names can0 and closes") << true << false;
    QTest::newRow("names can0 and resets") << true << true;
    QTest::newRow("sends without naming and closes") << false << false;
}

// Clients connect, send one frame and go at once, while another client sends at 1 kHz: each of
// their frames reaches the reader.
void TestCanHub::oneShotSendersAreHeard()
{
    QFETCH(bool, names);
    QFETCH(bool, resets);
    constexpr int Senders = 500;
    HubProcess hub;
    QVERIFY(hub.isRunning());
    const int readerFd = connectTo(hub.port, "connect:can0\n");
    QVERIFY(readerFd >= 0);
    Listener reader(readerFd, true);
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

void TestCanHub::deafClientsHoldNobodyBack_data()
{
    QTest::addColumn<int>("deafClients");

    QTest::newRow("one deaf client") << 1;
    QTest::newRow("four deaf clients") << 4;
}

// While a flood passes, clients that named can0 and then read nothing more: the reader gets the
// flood about as fast as without them, the server holds no more than its limit for them, cuts
// them off with a word on its standard error, and gives the memory back once they are gone.
void TestCanHub::deafClientsHoldNobodyBack()
{
    QFETCH(int, deafClients);
    // The sanitizer keeps freed memory in quarantine: there, only the rates and the cut-offs count.
    constexpr qint64 Limit = Sanitized ? 2 * MiB : 8 * MiB;
    constexpr int Flood = Sanitized ? 200000 : 1000000;
    HubProcess hub({QStringLiteral("--backlog-limit-mib"), QString::number(Limit / MiB)});
    QVERIFY(hub.isRunning());
    const int readerFd = connectTo(hub.port, "connect:can0\n");
    QVERIFY(readerFd >= 0);
    Listener reader(readerFd, false);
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

void TestCanHub::idleConnectionsKeepNobodyOut_data()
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
void TestCanHub::idleConnectionsKeepNobodyOut()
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
// refused, when those still there fill the limit, and it sees the reset.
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
    Listener reader(readerFd, true);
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
    if (latecomerRefused) {
        QTRY_VERIFY_WITH_TIMEOUT(hungUp(latecomer->fd), Wait);
        QCOMPARE(receiveError(latecomer->fd), ECONNRESET);
        QCOMPARE(hub.clientCount(), 1 + stayers);
        QVERIFY(!reader.heard().contains("3##"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(reader.heard().contains("3##"), Wait);
        QTRY_COMPARE_WITH_TIMEOUT(hub.clientCount(), 2 + stayers, Wait);
        QVERIFY(!hungUp(latecomer->fd));
    }
}

// Out of descriptors, the server says so, with that reason, and goes on accepting once clients
// have left.
void TestCanHub::acceptingRestsWithoutDescriptors()
{
    if (Sanitized)
        QSKIP("The sanitizer's own checks need free descriptors and fail in a process that has none.");
    constexpr int Descriptors = 24;
    HubProcess hub({}, Descriptors);
    QVERIFY(hub.isRunning());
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
