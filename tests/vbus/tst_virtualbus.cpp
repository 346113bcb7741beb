/*
 * Tests the virtual CAN bus in two ways: table-driven checks of the line and address parsers, and
 * live checks over loopback TCP against an in-process CanHub on a port the OS picks. Raw
 * QTcpSocket clients speak the line protocol directly: "connect:<iface>\n" to listen,
 * "<iface>:<frame>\n" to send. VirtualBusClient tests cover its bounded receive queue,
 * back-pressure, losing the server, and writing after the peer closed. The hub runs in the test's
 * own thread, so it reads and forwards only while the QTRY_* macros, qWait or processEvents spin
 * the event loop; blocking socket waits don't let it run.
 */
#include "CanHub.h"
#include "VirtualBusAddress.h"
#include "VirtualBusClient.h"
#include "VirtualBusLine.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

// The virtual bus's pieces on their own: the line format, the bus address, the server's
// forwarding and the client's queue.
class TestVirtualBus : public QObject
{
    Q_OBJECT

private slots:
    void serverLine_data();
    void serverLine();
    void clientLine_data();
    void clientLine();
    void address_data();
    void address();
    void hubForwardsOnlyWellFormedFrames_data();
    void hubForwardsOnlyWellFormedFrames();
    void newcomerHearsTheNextFrame_data();
    void newcomerHearsTheNextFrame();
    void fullQueueHoldsTheBusBack();
    void clientSeesTheServerGo();
    void writeToAServerThatMayHaveGone_data();
    void writeToAServerThatMayHaveGone();
};

namespace {

// Timeout in milliseconds shared by every connect, write and QTRY wait in this file.
constexpr int Wait = 10000;

// Connects, sends hello at once and flushes it to the socket; returns null if the connection isn't
// up within Wait, so callers QVERIFY the pointer. An empty hello connects without saying anything.
std::unique_ptr<QTcpSocket> rawClient(quint16 port, const QByteArray &hello)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(Wait))
        return nullptr;
    socket->write(hello);
    socket->flush();
    return socket;
}

// Only the port is set; host and interface keep VirtualBusAddress's own defaults.
VirtualBusAddress loopback(quint16 port)
{
    VirtualBusAddress address;
    address.port = port;
    return address;
}

} // namespace

// Each row is a server-side line without interface prefix or newline: decimal id, flags, hex data,
// separated by '#'. Accepted lines come back in canonical form: lower-case hex, flags as X before
// R, and remote frames keeping only their length.
void TestVirtualBus::serverLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("canonical"); // how the frame is written back; empty: refused

    QTest::newRow("standard") << QByteArray("291##0102") << QByteArray("291##0102");
    QTest::newRow("extended") << QByteArray("28036591#X#ff") << QByteArray("28036591#X#ff");
    QTest::newRow("no data") << QByteArray("0##") << QByteArray("0##");
    QTest::newRow("remote, length 3") << QByteArray("7#R#000000") << QByteArray("7#R#000000");
    // For a remote frame the hex digits give only the length, so "ffff" comes back as two zero
    // bytes.
    QTest::newRow("remote data dropped") << QByteArray("7#R#ffff") << QByteArray("7#R#0000");
    QTest::newRow("upper-case hex") << QByteArray("1##ABCD") << QByteArray("1##abcd");
    QTest::newRow("flags in any order") << QByteArray("5#RX#") << QByteArray("5#XR#");
    // 24 hex digits are 12 bytes, a length only a flexible data rate frame may have; the bit rate
    // switch flag B is kept.
    QTest::newRow("flexible data rate, 12 bytes") << QByteArray("5#FB#" + QByteArray(24, '1'))
                                                  << QByteArray("5#FB#" + QByteArray(24, '1'));
    // 536870911 is 2^29 - 1, the top of the 29-bit extended range; the row "id above 29 bits" is
    // one past it.
    QTest::newRow("largest extended id") << QByteArray("536870911#X#") << QByteArray("536870911#X#");

    QTest::newRow("no hash") << QByteArray("no-hash-here") << QByteArray();
    QTest::newRow("two fields") << QByteArray("16776753#X") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("four fields") << QByteArray("1##00#00") << QByteArray();
    QTest::newRow("id not decimal") << QByteArray("0x12##00") << QByteArray();
    QTest::newRow("negative id") << QByteArray("-1##") << QByteArray();
    // 2048 is 2^11: without X an id must fit in 11 bits.
    QTest::newRow("id above 11 bits") << QByteArray("2048##") << QByteArray();
    QTest::newRow("id above 29 bits") << QByteArray("536870912#X#") << QByteArray();
    // Forty nines overflow any integer type, and the line must still be refused as a whole.
    QTest::newRow("id of 40 digits") << QByteArray(40, '9') + "#X#" << QByteArray();
    QTest::newRow("unknown flag") << QByteArray("1#Q#") << QByteArray();
    QTest::newRow("flag twice") << QByteArray("1#XX#") << QByteArray();
    QTest::newRow("remote flexible frame") << QByteArray("1#RF#") << QByteArray();
    QTest::newRow("bit rate switch without F") << QByteArray("1#B#") << QByteArray();
    QTest::newRow("odd hex") << QByteArray("1##123") << QByteArray();
    QTest::newRow("not hex") << QByteArray("1##zz") << QByteArray();
    QTest::newRow("nine bytes") << QByteArray("1##" + QByteArray(18, '0')) << QByteArray();
    // Nine bytes is not a CAN FD length (those above 8 are 12, 16, 20, 24, 32, 48 and 64), so F
    // does not make it valid.
    QTest::newRow("flexible frame of 9 bytes") << QByteArray("1#F#" + QByteArray(18, '0')) << QByteArray();
    // No trimming: a carriage return, a leading space or a NUL anywhere refuses the line.
    QTest::newRow("carriage return") << QByteArray("1##00\r") << QByteArray();
    QTest::newRow("space") << QByteArray(" 1##00") << QByteArray();
    // The explicit length 6 keeps the embedded NUL and the digit after it in the array.
    QTest::newRow("NUL inside") << QByteArray("1##0\0" "0", 6) << QByteArray();
    // MaxLength zeros plus the three-byte prefix exceed the limit whatever MaxLength is set to.
    QTest::newRow("over-long") << QByteArray("1##") + QByteArray(VirtualBusLine::MaxLength, '0') << QByteArray();
}

void TestVirtualBus::serverLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, canonical);
    const std::optional<QCanBusFrame> frame = VirtualBusLine::parseServerLine(line);
    // An empty canonical column means the row expects no frame.
    QCOMPARE(frame.has_value(), !canonical.isEmpty());
    if (frame)
        QCOMPARE(VirtualBusLine::formatServerLine(*frame), canonical + '\n');
}

// Client lines: "connect:<iface>" names the interface to listen to, "<iface>:<frame>" sends a
// frame. The interface must be non-empty, free of '#' and not too long, and what follows the colon
// must be a valid frame.
void TestVirtualBus::clientLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("isConnect");
    QTest::addColumn<QByteArray>("interface");

    QTest::newRow("connect") << QByteArray("connect:can0") << true << true << QByteArray("can0");
    QTest::newRow("frame") << QByteArray("can0:291##0102") << true << false << QByteArray("can0");
    QTest::newRow("frame on vcan_1") << QByteArray("vcan_1:5#X#") << true << false << QByteArray("vcan_1");
    QTest::newRow("connect without interface") << QByteArray("connect:") << false << false << QByteArray();
    QTest::newRow("garbage after interface") << QByteArray("can0:garbage") << false << false << QByteArray();
    QTest::newRow("no colon") << QByteArray("can0") << false << false << QByteArray();
    QTest::newRow("empty interface") << QByteArray(":1##") << false << false << QByteArray();
    // The '#' in the interface name refuses the line rather than splitting it elsewhere.
    QTest::newRow("interface with hash") << QByteArray("c#n:1##") << false << false << QByteArray();
    QTest::newRow("interface too long") << QByteArray(40, 'c') + ":1##" << false << false << QByteArray();
    // The eight bytes include the literal's terminating NUL.
    QTest::newRow("binary") << QByteArray("\xff\xfe:\x01#\x02#", 8) << false << false << QByteArray();
}

void TestVirtualBus::clientLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QFETCH(bool, isConnect);
    QFETCH(QByteArray, interface);
    const std::optional<VirtualBusLine::ClientLine> parsed = VirtualBusLine::parseClientLine(line);
    QCOMPARE(parsed.has_value(), valid);
    if (!parsed)
        return;
    QCOMPARE(parsed->kind == VirtualBusLine::ClientLine::Connect, isConnect);
    QCOMPARE(parsed->interface, interface);
}

void TestVirtualBus::address_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host"); // empty: refused
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("interface");
    QTest::addColumn<bool>("loopback");

    QTest::newRow("default form") << "tcp://127.0.0.1:35468/can0" << "127.0.0.1" << 35468 << QByteArray("can0") << true;
    QTest::newRow("other port") << "tcp://127.0.0.1:4000/can1" << "127.0.0.1" << 4000 << QByteArray("can1") << true;
    QTest::newRow("no port") << "tcp://127.0.0.1/can0" << "127.0.0.1" << 35468 << QByteArray("can0") << true;
    QTest::newRow("bare interface") << "can0" << "127.0.0.1" << 35468 << QByteArray("can0") << true;
    QTest::newRow("IPv6 loopback") << "tcp://[::1]:4000/can0" << "::1" << 4000 << QByteArray("can0") << true;
    QTest::newRow("localhost") << "tcp://localhost:4000/can0" << "localhost" << 4000 << QByteArray("can0") << true;
    QTest::newRow("other host") << "tcp://192.0.2.7:4000/can0" << "192.0.2.7" << 4000 << QByteArray("can0") << false;

    // Ports outside 1 to 65535 are refused, 99999 and 0 alike.
    QTest::newRow("port too big") << "tcp://127.0.0.1:99999/can0" << "" << 0 << QByteArray() << false;
    QTest::newRow("port zero") << "tcp://127.0.0.1:0/can0" << "" << 0 << QByteArray() << false;
    QTest::newRow("port not a number") << "tcp://127.0.0.1:abc/can0" << "" << 0 << QByteArray() << false;
    QTest::newRow("empty port") << "tcp://127.0.0.1:/can0" << "" << 0 << QByteArray() << false;
    QTest::newRow("no host") << "tcp://:4000/can0" << "" << 0 << QByteArray() << false;
    QTest::newRow("no interface") << "tcp://127.0.0.1:4000/" << "" << 0 << QByteArray() << false;
    QTest::newRow("no path") << "tcp://127.0.0.1:4000" << "" << 0 << QByteArray() << false;
    QTest::newRow("other scheme") << "udp://127.0.0.1:4000/can0" << "" << 0 << QByteArray() << false;
    // A bare name containing ':' is neither a URL nor an interface name.
    QTest::newRow("interface with colon") << "can:0" << "" << 0 << QByteArray() << false;
}

void TestVirtualBus::address()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QByteArray, interface);
    QFETCH(bool, loopback);
    QString why;
    const std::optional<VirtualBusAddress> parsed = VirtualBusAddress::parse(text, &why);
    QCOMPARE(parsed.has_value(), !host.isEmpty());
    if (!parsed) {
        // Every refusal must also give a reason through why.
        QVERIFY(!why.isEmpty());
        return;
    }
    QCOMPARE(parsed->host, host);
    QCOMPARE(int(parsed->port), port);
    QCOMPARE(parsed->interface, interface);
    QCOMPARE(parsed->isLoopback(), loopback);
}

// Each bad line comes before the same good frame, so hearing exactly that frame shows the bad line
// was dropped without ending the sender's connection or breaking how the following bytes split
// into lines.
void TestVirtualBus::hubForwardsOnlyWellFormedFrames_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("heard");

    // Listeners hear only the frame part, with the "can0:" prefix taken off.
    const QByteArray good = "can0:291##0102\n";
    QTest::newRow("good frame") << good << QByteArray("291##0102\n");
    QTest::newRow("no hash") << "can0:no-hash-here\n" + good << QByteArray("291##0102\n");
    QTest::newRow("two fields") << "can0:16776753#X\n" + good << QByteArray("291##0102\n");
    QTest::newRow("empty line") << "\n" + good << QByteArray("291##0102\n");
    QTest::newRow("garbage after connect") << "connect:can0\ncan0:garbage\n" + good << QByteArray("291##0102\n");
    QTest::newRow("line without interface") << "16776753#X#00\n" + good << QByteArray("291##0102\n");
    // 100000 zeros is far past MaxLength; the server must skip to the next newline and go on.
    QTest::newRow("over-long line") << "can0:1##" + QByteArray(100000, '0') + "\n" + good << QByteArray("291##0102\n");
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\x13#\x80##\n\xfe", 10) + "\n" + good
                                    << QByteArray("291##0102\n");
    // Nobody here listens to can1, so this frame reaches no one.
    QTest::newRow("other interface") << "can1:5##\n" + good << QByteArray("291##0102\n");
    // A forwarded frame is rewritten in canonical form, as in serverLine.
    QTest::newRow("written back canonically") << QByteArray("can0:5#RX#ffff\n") << QByteArray("5#XR#0000\n");
}

// A raw client sends; a raw client of can0 hears exactly the well-formed frames, the sender
// hears nothing of its own, and the server keeps serving.
void TestVirtualBus::hubForwardsOnlyWellFormedFrames()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, heard);
    CanHub hub;
    // Port 0 lets the OS pick a free port; hub.port() reports it.
    QVERIFY(hub.listen(0, nullptr));
    std::unique_ptr<QTcpSocket> listener = rawClient(hub.port(), "connect:can0\n");
    std::unique_ptr<QTcpSocket> sender = rawClient(hub.port(), "connect:can0\n");
    QVERIFY(listener && sender);
    QTRY_COMPARE_WITH_TIMEOUT(hub.clientCount(), 2, Wait);
    QTest::qWait(0); // the server reads both connect lines first

    sender->write(sent);
    QByteArray received;
    // Bytes gather until there are at least as many as expected; the exact compare then catches
    // extra or wrong ones.
    QTRY_VERIFY_WITH_TIMEOUT((received += listener->readAll()).size() >= heard.size(), Wait);
    QCOMPARE(received, heard);
    // The sender named can0 too, yet hears none of its own frames.
    QCOMPARE(sender->readAll(), QByteArray());

    sender->abort(); // a client that drops
    // The hub notices the drop and goes on serving the listener.
    QTRY_COMPARE_WITH_TIMEOUT(hub.clientCount(), 1, Wait);
    // This client sends without naming an interface first; the frame is still forwarded, since a
    // name is needed only to listen.
    std::unique_ptr<QTcpSocket> next = rawClient(hub.port(), "can0:1##01\n");
    QByteArray later;
    // Six is the length of "1##01\n".
    QTRY_VERIFY_WITH_TIMEOUT((later += listener->readAll()).size() >= 6, Wait);
    QCOMPARE(later, QByteArray("1##01\n"));
}

void TestVirtualBus::newcomerHearsTheNextFrame_data()
{
    QTest::addColumn<bool>("acceptedBefore");

    QTest::newRow("accepted before it named the interface") << true;
    QTest::newRow("accepted together with the sender") << false;
}

// The listener names its interface just before another client's frame arrives; the server,
// which happens to look at the sender first, or reads the listener's name only while it
// accepts the sender, still passes the frame to it.
void TestVirtualBus::newcomerHearsTheNextFrame()
{
    // True: the sender is accepted and counted before the listener connects. False: the sender
    // connects only after the listener's name is on its way, so the hub accepts the sender in the
    // same turn that it reads the name.
    QFETCH(bool, acceptedBefore);
    CanHub hub;
    QVERIFY(hub.listen(0, nullptr));
    std::unique_ptr<QTcpSocket> sender;
    if (acceptedBefore) {
        sender = rawClient(hub.port(), "connect:can1\n");
        QTRY_COMPARE_WITH_TIMEOUT(hub.clientCount(), 1, Wait);
    }
    // The listener connects silently; its name follows later.
    std::unique_ptr<QTcpSocket> listener = rawClient(hub.port(), QByteArray());
    if (acceptedBefore)
        QTRY_COMPARE_WITH_TIMEOUT(hub.clientCount(), 2, Wait);

    // Neither wait below lets the server run.
    listener->write("connect:can0\n");
    QVERIFY(listener->waitForBytesWritten(Wait));
    if (!acceptedBefore)
        sender = rawClient(hub.port(), QByteArray());
    sender->write("can0:1##01\ncan0:2##02\n");
    QVERIFY(sender->waitForBytesWritten(Wait));
    QByteArray heard;
    // Twelve bytes is both lines, "1##01\n2##02\n".
    QTRY_VERIFY_WITH_TIMEOUT((heard += listener->readAll()).size() >= 12, Wait);
    QCOMPARE(heard, QByteArray("1##01\n2##02\n"));
}

// The consumer takes nothing until the sender is done: the queue fills, the reader stops
// reading, and once the consumer catches up every frame is there, in order.
void TestVirtualBus::fullQueueHoldsTheBusBack()
{
    // The receiver queues at most Capacity frames; once full it stops reading its socket, so the
    // backlog builds up behind it.
    constexpr int Capacity = 100;
    constexpr int Sent = 5000;
    CanHub hub;
    QVERIFY(hub.listen(0, nullptr));
    VirtualBusClient receiver(Capacity);
    VirtualBusClient sender;
    QString why;
    QVERIFY2(receiver.open(loopback(hub.port()), &why), qPrintable(why));
    QVERIFY2(sender.open(loopback(hub.port()), &why), qPrintable(why));
    QTRY_COMPARE_WITH_TIMEOUT(hub.clientCount(), 2, Wait);
    QTest::qWait(0);

    for (int n = 0; n < Sent;) {
        // The id cycles through the 11-bit range (0x800 = 2048); the payload is n as eight ASCII
        // digits, so toInt gives back n to check the order.
        const QCanBusFrame frame(quint32(n % 0x800), QByteArray::number(n).rightJustified(8, '0'));
        const VirtualBusClient::WriteResult result = sender.write(frame);
        QVERIFY(result != VirtualBusClient::WriteResult::NotConnected);
        // Only Queued counts; any other result other than NotConnected means the sender can't take
        // more for now, and processEvents lets the hub and sockets move data before the same frame
        // is tried again.
        if (result == VirtualBusClient::WriteResult::Queued)
            ++n;
        else
            QCoreApplication::processEvents(); // the server takes its share
    }
    // With nothing taken, the queue stands at exactly Capacity.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.queued(), std::size_t(Capacity), Wait);

    int expected = 0;
    // Each attempt drains whatever is queued, which frees room for the receiver to read on; a
    // frame out of order ends the loop early with expected short, and the QCOMPARE after it
    // reports that.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        for (QCanBusFrame frame; receiver.take(&frame); ++expected) {
            if (frame.payload().toInt() != expected)
                return true; // reported below
        }
        return expected == Sent;
    }()), Wait);
    QCOMPARE(expected, Sent);
    QVERIFY(receiver.queued() <= std::size_t(Capacity));
}

void TestVirtualBus::clientSeesTheServerGo()
{
    auto hub = std::make_unique<CanHub>();
    QVERIFY(hub->listen(0, nullptr));
    const quint16 port = hub->port();
    VirtualBusClient client;
    bool lost = false;
    client.setLostHandler([&] { lost = true; });
    QString why;
    QVERIFY(client.open(loopback(port), &why));
    QTRY_COMPARE_WITH_TIMEOUT(hub->clientCount(), 1, Wait);
    // Destroying the hub closes its connections; the client must turn Lost, run its lost handler,
    // give a reason and refuse further writes.
    hub.reset();
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), VirtualBusClient::State::Lost, Wait);
    QVERIFY(lost);
    QVERIFY(!client.lostReason().isEmpty());
    QCOMPARE(client.write(QCanBusFrame(1, {})), VirtualBusClient::WriteResult::NotConnected);
}

void TestVirtualBus::writeToAServerThatMayHaveGone_data()
{
    QTest::addColumn<bool>("serverEnds");
    QTest::newRow("server reading") << false;
    QTest::newRow("server ended behind frames not read yet") << true;
}

// A client whose queue is full reads no further, so it has not come to the end of a connection
// the server closed; a frame written then goes nowhere and must not count as written.
void TestVirtualBus::writeToAServerThatMayHaveGone()
{
    QFETCH(bool, serverEnds);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // A queue of one fills with the first frame.
    VirtualBusClient client(1);
    QString why;
    QVERIFY2(client.open(loopback(server.serverPort()), &why), qPrintable(why));
    QVERIFY(server.waitForNewConnection(Wait));
    std::unique_ptr<QTcpSocket> end(server.nextPendingConnection());
    // Waits for the bytes the client sends on opening.
    QTRY_VERIFY_WITH_TIMEOUT(end->bytesAvailable() > 0, Wait);
    end->readAll(); // or closing it would reset the connection
    const QCanBusFrame frame(0x123, QByteArray("\x01", 1));
    // Three frames against a queue of one: one is queued and the rest stay unread, so the client
    // never reaches a close that comes after them.
    for (int i = 0; i < 3; ++i)
        end->write(VirtualBusLine::formatServerLine(frame));
    end->flush();
    QTRY_COMPARE_WITH_TIMEOUT(client.queued(), std::size_t(1), Wait);
    if (serverEnds) {
        end->close();
        QTRY_COMPARE_WITH_TIMEOUT(end->state(), QAbstractSocket::UnconnectedState, Wait);
    }

    // While the server still reads, the write is queued and written; once it has closed, neither
    // may report success.
    QCOMPARE(client.write(frame) == VirtualBusClient::WriteResult::Queued, !serverEnds);
    QCOMPARE(client.waitForWritten(Wait), !serverEnds);
}

QTEST_MAIN(TestVirtualBus)
#include "tst_virtualbus.moc"
