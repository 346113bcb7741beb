/*
 * Checks that a reader that falls far behind loses no frames. A VirtualBusClient on the private
 * bus queues Flood numbered frames before the library reads any, retrying whenever its buffer is
 * full. The library then reads until all have arrived or 60 seconds pass. Each frame must carry
 * the next number and its identifier, timestamps must not go backwards, and only 0 or QueueEmpty
 * may come back.
 */
#include "PcanLibrary.h"
#include "PrivateBus.h"
#include "VirtualBusClient.h"

#include <QThread>
#include <QtTest>

// Ten times the stand-in's receive queue arrives while the program reads nothing: the queue
// fills, the bus is held back, and once the program reads, every frame is there in order.
class TestBusFlood : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { PrivateBus::use(); }
    void readerThatFallsBehindLosesNothing();
};

namespace {

constexpr int QueueSize = 32768;
// 10 × 32768 + 7 = 327687 frames, ten queues' worth and a few more.
constexpr int Flood = 10 * QueueSize + 7;
constexpr int QueueEmpty = 0x20;

QCanBusFrame numbered(int n)
{
    // The payload is the raw bytes of n; the identifier cycles through 500 values, for example n =
    // 1234 gives 0x100 + 234 = 0x1EA.
    QCanBusFrame frame(quint32(0x100 + n % 500), QByteArray(reinterpret_cast<const char *>(&n), sizeof n));
    frame.setExtendedFrameFormat(true);
    return frame;
}

} // namespace

void TestBusFlood::readerThatFallsBehindLosesNothing()
{
    PcanLibrary pcan;
    QVERIFY(pcan.isLoaded());
    QCOMPARE(pcan.init(), 0);

    VirtualBusClient sender;
    QString why;
    // Drops everything up to the first colon of the private bus's choice, leaving the address part
    // for VirtualBusAddress::parse.
    QVERIFY2(sender.open(*VirtualBusAddress::parse(PrivateBus::use().section(QLatin1Char(':'), 1)), &why),
             qPrintable(why));
    // n advances only on Queued; on BufferFull the same frame is tried again after 1 ms.
    for (int n = 0; n < Flood;) {
        switch (sender.write(numbered(n))) {
        case VirtualBusClient::WriteResult::Queued: ++n; break;
        case VirtualBusClient::WriteResult::BufferFull: QThread::msleep(1); break;
        case VirtualBusClient::WriteResult::NotConnected:
        case VirtualBusClient::WriteResult::NotCarried: QFAIL("the sender could not send");
        }
    }

    int received = 0;
    int otherResults = 0;
    std::uint32_t lastMillis = 0;
    QDeadlineTimer deadline(60000);
    while (received < Flood && !deadline.hasExpired()) {
        PcanMsg msg{};
        PcanTimestamp stamp{};
        const int result = pcan.read(&msg, &stamp);
        // An empty queue is not a fault: the reader waits 1 ms and polls again.
        if (result == QueueEmpty) {
            QThread::msleep(1);
            continue;
        }
        if (result != 0) {
            ++otherResults;
            continue;
        }
        int n = -1;
        std::memcpy(&n, msg.DATA, sizeof n);
        // The frame numbers must arrive as 0, 1, 2 and so on, so any lost or reordered frame fails
        // here.
        QCOMPARE(n, received);
        QCOMPARE(msg.ID, std::uint32_t(0x100 + n % 500));
        QVERIFY(stamp.millis >= lastMillis);
        lastMillis = stamp.millis;
        ++received;
    }
    QCOMPARE(received, Flood);
    QCOMPARE(otherResults, 0); // no overrun, no lost bus
    QCOMPARE(pcan.close(), 0);
}

QTEST_MAIN(TestBusFlood)
#include "tst_busflood.moc"
