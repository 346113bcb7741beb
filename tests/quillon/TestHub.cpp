/*
 * A local TCP server stands in for a virtual CAN bus in tests, and busChoice gives clients a URL
 * with its port and interface can0. Each client's bytes collect in a per-client buffer and are
 * parsed line by line: connect lines count joins, frame lines for can0 go to received. flood
 * writes generated frames to every client, cutAll aborts all of them, and unread adds bytes still
 * queued in Qt to those held by the kernel. listen must succeed before busChoice gives a usable
 * port.
 */
#include "TestHub.h"

#include "VirtualBusLine.h"

#include <QFile>
#include <QTcpSocket>

namespace {

const QByteArray Interface = QByteArrayLiteral("can0");

// Bytes the kernel holds on both ends of one loopback connection, not yet read by either
// program; -1 when the table of connections cannot be read.
qint64 inKernel(quint16 port, quint16 otherPort)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    // /proc/net/tcp writes each end as hex address:port, so the part after the colon is parsed as
    // base 16.
    const auto portOf = [](const QByteArray &address) { return address.mid(address.indexOf(':') + 1).toUInt(nullptr, 16); };
    qint64 bytes = 0;
    table.readLine(); // the heading
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        // Skips lines too short to hold the queue field.
        if (fields.size() <= 4)
            continue;
        const uint local = portOf(fields[1]);
        const uint remote = portOf(fields[2]);
        // Both directions match, so the queues at both ends of the pair are counted.
        if ((local == port && remote == otherPort) || (local == otherPort && remote == port)) {
            const QList<QByteArray> queues = fields[4].split(':'); // sent but not taken, received but not read
            bytes += queues.value(0).toLongLong(nullptr, 16) + queues.value(1).toLongLong(nullptr, 16);
        }
    }
    return bytes;
}

} // namespace

TestHub::TestHub(QObject *parent) : QObject(parent)
{
    connect(&server, &QTcpServer::newConnection, this, &TestHub::accept);
}

bool TestHub::listen()
{
    return server.listen(QHostAddress::LocalHost, 0);
}

QString TestHub::busChoice() const
{
    return QStringLiteral("virtualcan:tcp://127.0.0.1:%1/can0").arg(server.serverPort());
}

void TestHub::accept()
{
    while (QTcpSocket *client = server.nextPendingConnection()) {
        client->setParent(this);
        clients.append(client);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { read(client); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] {
            clients.removeOne(client);
            input.remove(client);
            client->deleteLater();
        });
        // Reads at once so data that arrived before the readyRead connection is not left waiting.
        read(client);
    }
}

void TestHub::read(QTcpSocket *client)
{
    // The buffer keeps a partial line until its newline arrives in a later read.
    QByteArray &pending = input[client];
    pending += client->readAll();
    qsizetype start = 0;
    // "a\nb" parses "a" and leaves "b" for later, since only bytes before a newline form a line.
    for (qsizetype end; (end = pending.indexOf('\n', start)) >= 0; start = end + 1) {
        const auto line = VirtualBusLine::parseClientLine(QByteArrayView(pending).sliced(start, end - start));
        // Lines that do not parse, or that name another interface, are dropped.
        if (!line || line->interface != Interface)
            continue;
        if (line->kind == VirtualBusLine::ClientLine::Connect)
            ++joinCount;
        else
            received.append(line->frame);
    }
    pending.remove(0, start);
}

void TestHub::cutAll()
{
    // The list is emptied first, and disconnect(this) keeps each client's disconnected handler
    // from touching it during abort.
    const QList<QTcpSocket *> cut = std::exchange(clients, {});
    for (QTcpSocket *client : cut) {
        input.remove(client);
        client->disconnect(this);
        client->abort();
        client->deleteLater();
    }
}

void TestHub::flood(int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += VirtualBusLine::formatServerLine(QCanBusFrame(0x100 + i % 0x600, QByteArray(8, char(i))));
    for (QTcpSocket *client : std::as_const(clients)) {
        client->write(lines);
        client->flush(); // as much as the connection takes now, the rest from the event loop
    }
}

qint64 TestHub::unread() const
{
    qint64 bytes = 0;
    for (QTcpSocket *client : clients)
        bytes += client->bytesToWrite() + inKernel(client->peerPort(), server.serverPort());
    return bytes;
}
