#include "CanHub.h"

#include "VirtualBusLine.h"

#include <QSignalBlocker>
#include <QTcpSocket>

namespace {

// Bounds on what one local process can make the server hold.
constexpr int MaxClients = 256;
constexpr int MaxInterfacesPerClient = 16;
// A client this far behind no longer reads at all; it is cut off rather than let the server grow.
constexpr qint64 MaxBacklog = 256LL * 1024 * 1024;
// How long after connecting a client without an interface is still expected to name one.
constexpr qint64 NewcomerMs = 1000;

} // namespace

CanHub::CanHub(QObject *parent) : QObject(parent)
{
    idleTimer.setSingleShot(true);
    connect(&idleTimer, &QTimer::timeout, this, &CanHub::idle);
    connect(&server, &QTcpServer::newConnection, this, &CanHub::acceptClients);
}

CanHub::~CanHub()
{
    for (QTcpSocket *socket : clients.keys()) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

bool CanHub::listen(quint16 port, QString *why)
{
    if (server.listen(QHostAddress::LocalHost, port)) {
        updateIdleTimer();
        return true;
    }
    if (why)
        *why = server.errorString();
    return false;
}

void CanHub::setIdleExit(int ms)
{
    idleTimer.setInterval(ms);
    updateIdleTimer();
}

void CanHub::updateIdleTimer()
{
    if (clients.isEmpty() && idleTimer.interval() > 0 && server.isListening())
        idleTimer.start();
    else
        idleTimer.stop();
}

void CanHub::acceptClients()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        if (clients.size() >= MaxClients) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        Client client;
        client.since.start();
        clients.insert(socket, client);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readClient(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { dropClient(socket); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { dropClient(socket); });
        readClient(socket);
    }
    updateIdleTimer();
}

void CanHub::readClient(QTcpSocket *socket)
{
    auto it = clients.find(socket);
    if (it == clients.end())
        return;
    it->input += socket->readAll();
    qsizetype start = 0;
    // The client's entry is looked up again after each line: passing one on may drop others.
    for (qsizetype end; (end = it->input.indexOf('\n', start)) >= 0; start = end + 1) {
        if (!it->discardingLine)
            handleLine(socket, *it, QByteArrayView(it->input).sliced(start, end - start));
        it->discardingLine = false;
        // The client may have been dropped while its line was passed on.
        it = clients.find(socket);
        if (it == clients.end())
            return;
    }
    it->input.remove(0, start);
    if (it->input.size() > VirtualBusLine::MaxLength) {
        it->input.clear();
        it->discardingLine = true;
    }
}

void CanHub::handleLine(QTcpSocket *from, Client &client, QByteArrayView line)
{
    const std::optional<VirtualBusLine::ClientLine> parsed = VirtualBusLine::parseClientLine(line);
    if (!parsed)
        return;
    if (parsed->kind == VirtualBusLine::ClientLine::Connect) {
        listen(client, parsed->interface);
        return;
    }
    forward(from, parsed->interface, VirtualBusLine::formatServerLine(parsed->frame));
}

// A client that has just connected may have said which interface it listens to without the
// server having read it yet; the frame being passed on is meant for it too.
void CanHub::catchUpNewcomers(QTcpSocket *from)
{
    for (auto it = clients.begin(); it != clients.end(); ++it) {
        QTcpSocket *socket = it.key();
        if (socket == from || !it->interfaces.isEmpty() || it->since.elapsed() > NewcomerMs)
            continue;
        {
            const QSignalBlocker quiet(socket); // its lines are handled below and by readClient
            socket->waitForReadyRead(0);
        }
        const QByteArray fresh = socket->readAll();
        if (fresh.isEmpty()) {
            // Its signals were blocked when the wait found it gone.
            if (socket->state() != QAbstractSocket::ConnectedState)
                QMetaObject::invokeMethod(this, [this, socket] { dropClient(socket); }, Qt::QueuedConnection);
            continue;
        }
        qsizetype start = it->input.lastIndexOf('\n') + 1;
        it->input += fresh;
        for (qsizetype end; !it->discardingLine && (end = it->input.indexOf('\n', start)) >= 0; start = end + 1) {
            const std::optional<VirtualBusLine::ClientLine> parsed
                = VirtualBusLine::parseClientLine(QByteArrayView(it->input).sliced(start, end - start));
            if (parsed && parsed->kind == VirtualBusLine::ClientLine::Connect)
                listen(*it, parsed->interface);
        }
        // The frames among its lines go on in order, from readClient.
        QMetaObject::invokeMethod(this, [this, socket] {
            if (socket->state() == QAbstractSocket::ConnectedState)
                readClient(socket);
            else
                dropClient(socket);
        }, Qt::QueuedConnection);
    }
}

void CanHub::listen(Client &client, const QByteArray &interface)
{
    if (client.interfaces.size() < MaxInterfacesPerClient)
        client.interfaces.insert(interface);
}

void CanHub::forward(QTcpSocket *from, const QByteArray &interface, const QByteArray &line)
{
    catchUpNewcomers(from);
    QList<QTcpSocket *> stuck;
    for (auto it = clients.cbegin(); it != clients.cend(); ++it) {
        QTcpSocket *to = it.key();
        if (to == from || !it->interfaces.contains(interface))
            continue;
        if (to->bytesToWrite() > MaxBacklog)
            stuck.append(to);
        else
            to->write(line);
    }
    for (QTcpSocket *socket : stuck)
        dropClient(socket);
}

void CanHub::dropClient(QTcpSocket *socket)
{
    if (!clients.remove(socket))
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    updateIdleTimer();
}
