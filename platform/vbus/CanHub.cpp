#include "CanHub.h"

#include "CanHubClient.h"
#include "VirtualBusLine.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCanHub, "canhub")

namespace {

constexpr int MaxInterfacesPerClient = 16;
// What one client may send before the others have their turn.
constexpr qsizetype ReadShare = 64 * 1024;
// What the connections held at the limit may send, all together, in a turn.
constexpr qsizetype HeldShare = 16 * 1024;
// A client that had been this far behind leaves freed memory that is worth giving back.
constexpr qint64 TrimAfter = 1024 * 1024;
constexpr int SocketSendBuffer = 256 * 1024;
// How long accepting rests when the process has no descriptor left for a connection.
constexpr int AcceptPauseMs = 200;

QString mib(qint64 bytes)
{
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MiB");
}

} // namespace

CanHub::CanHub(QObject *parent) : QObject(parent)
{
    idleTimer.setSingleShot(true);
    connect(&idleTimer, &QTimer::timeout, this, &CanHub::idle);
    acceptPause.setSingleShot(true);
    acceptPause.setInterval(AcceptPauseMs);
    connect(&acceptPause, &QTimer::timeout, this, &CanHub::watchAccepts);
    heldTurn.setSingleShot(true);
    connect(&heldTurn, &QTimer::timeout, this, &CanHub::serveHeld);
    namingCheck.setInterval(NamingTimeoutMs / 4);
    connect(&namingCheck, &QTimer::timeout, this, &CanHub::dropSilent);
    trimTimer.setSingleShot(true);
    connect(&trimTimer, &QTimer::timeout, this, [] { ::malloc_trim(0); });
    refusalReport.setInterval(RefusalReportMs);
    connect(&refusalReport, &QTimer::timeout, this, &CanHub::reportRefusals);
}

CanHub::Capacity CanHub::capacityWithin(int descriptors)
{
    Capacity capacity;
    if (descriptors >= capacity.clients + capacity.departed)
        return capacity;
    capacity.departed = std::clamp(descriptors / 16, 1, DepartedBeyondLimit);
    capacity.clients = std::max(1, descriptors - capacity.departed);
    return capacity;
}

CanHub::~CanHub()
{
    qDeleteAll(held);
    qDeleteAll(clients);
    if (listener >= 0)
        ::close(listener);
}

bool CanHub::listen(quint16 port, QString *why)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    listener = fd;
    listeningPort = ntohs(address.sin_port);
    acceptNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(acceptNotifier, &QSocketNotifier::activated, this, &CanHub::acceptClients);
    updateIdleTimer();
    return true;
}

void CanHub::setIdleExit(int ms)
{
    idleTimer.setInterval(ms);
    updateIdleTimer();
}

void CanHub::updateIdleTimer()
{
    if (clients.isEmpty() && idleTimer.interval() > 0 && listener >= 0)
        idleTimer.start();
    else
        idleTimer.stop();
}

void CanHub::acceptClients()
{
    serve(nullptr);
}

// What waits to be accepted, as far as descriptors allow. At the limit a connection is held
// rather than refused at once: a sender that has gone, or goes while held, counts for nothing
// against the limit, so the limit only turns away someone who is still there to see the reset.
void CanHub::admitWaiting()
{
    int present = -1; // counted once the limit is near
    while (hasRoom()) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == ECONNABORTED || error == EINTR)
                continue;
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM)
                pauseAccepting(error);
            break;
        }
        auto *client = new CanHubClient(fd, ++connectionCount, this);
        if (present < 0 && clients.size() >= maxClients)
            present = clientsStillThere();
        if (present >= maxClients) {
            hold(client);
            continue;
        }
        if (present >= 0 && !client->peerHasLeft())
            ++present;
        admit(client);
    }
    watchAccepts();
    if (!newcomers.isEmpty() && !namingCheck.isActive())
        namingCheck.start();
}

bool CanHub::hasRoom() const
{
    return clients.size() + held.size() < maxClients + departedBeyondLimit;
}

// While there is no room, connections wait in the listening socket's queue, and the server does
// not wake for them.
void CanHub::watchAccepts()
{
    if (acceptNotifier)
        acceptNotifier->setEnabled(hasRoom() && !acceptPause.isActive());
}

int CanHub::clientsStillThere()
{
    return int(std::count_if(clients.cbegin(), clients.cend(), [](CanHubClient *client) {
        return !client->peerHasLeft();
    }));
}

void CanHub::admit(CanHubClient *client)
{
    const int fd = client->descriptor();
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // What a client has not taken waits in the server, within its limit, rather than in
    // kernel buffers that grow to megabytes per connection.
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &SocketSendBuffer, sizeof SocketSendBuffer);
    clients.insert(client);
    newcomers.append(client);
    connect(client, &CanHubClient::readable, this, &CanHub::serve);
    connect(client, &CanHubClient::caughtUp, this, [this](CanHubClient *, qint64 peak) { noteCaughtUp(peak); });
}

void CanHub::hold(CanHubClient *client)
{
    held.append(client);
    connect(client, &CanHubClient::readable, this, &CanHub::scheduleHeldTurn);
    scheduleHeldTurn();
}

// However many held connections have something to read, they have one turn a round of the
// event loop.
void CanHub::scheduleHeldTurn()
{
    if (!heldTurn.isActive() || heldTurn.remainingTime() > 0)
        heldTurn.start(0);
}

// The held connections' frames go on as anyone's, after the names that newcomers sent meanwhile.
void CanHub::serveHeld()
{
    readHeld();
    serve(nullptr);
    settleHeld();
}

// One share for all of them, each in turn from where the last turn stopped.
void CanHub::readHeld()
{
    qsizetype budget = HeldShare;
    qsizetype served = 0;
    for (CanHubClient *client : std::as_const(held)) {
        if (budget <= 0)
            break;
        budget -= client->read(budget);
        heldLines += std::exchange(client->lines, {});
        ++served;
    }
    std::rotate(held.begin(), held.begin() + served, held.end());
}

// One read to its end is let go as served; one still there once its time is up is turned away.
// One whose peer has gone is read to its end however long that takes: it can still be heard,
// and can no longer be told.
void CanHub::settleHeld()
{
    qint64 nextMs = -1;
    for (CanHubClient *client : std::exchange(held, {})) {
        const qint64 leftMs = HoldMs - client->ageMs();
        if (client->hasEnded()) {
            delete client; // closes it
        } else if (client->peerHasLeft()) {
            held.append(client);
        } else if (leftMs <= 0) {
            refuse(client);
        } else {
            held.append(client);
            nextMs = nextMs < 0 ? leftMs : std::min(nextMs, leftMs);
        }
    }
    if (nextMs >= 0 && (!heldTurn.isActive() || heldTurn.remainingTime() > nextMs))
        heldTurn.start(int(nextMs));
    watchAccepts();
}

// The reset makes whatever it sends from now on fail in its hands.
void CanHub::refuse(CanHubClient *client)
{
    client->reset();
    noteRefusal(client);
    delete client;
}

// A flood of refusals would flood the log as well.
void CanHub::noteRefusal(const CanHubClient *client)
{
    if (refusalReport.isActive()) {
        ++unreportedRefusals;
        return;
    }
    qCWarning(lcCanHub).noquote() << "refused" << client->name() << "- already" << maxClients
                                  << "clients; further refusals are counted";
    refusalSpell.start();
    refusalReport.start();
}

void CanHub::reportRefusals()
{
    if (unreportedRefusals == 0) {
        refusalReport.stop(); // the spell is over: the next refusal is logged in full
        return;
    }
    qCWarning(lcCanHub).noquote() << "refused" << unreportedRefusals << "more connections in the last"
                                  << QString::number(double(refusalSpell.restart()) / 1000, 'f', 1) << "s - already"
                                  << maxClients << "clients";
    unreportedRefusals = 0;
}

// The frames of held connections; their names are of no use, as they hear nothing.
void CanHub::passOnHeld()
{
    for (const QByteArray &line : std::exchange(heldLines, {})) {
        const std::optional<VirtualBusLine::ClientLine> parsed = VirtualBusLine::parseClientLine(line);
        if (parsed && parsed->kind == VirtualBusLine::ClientLine::Frame)
            forward(nullptr, parsed->interface, parsed->frame);
    }
}

// errno is taken before the message: logging can change it.
void CanHub::pauseAccepting(int error)
{
    qCWarning(lcCanHub).noquote() << "cannot accept a connection:" << std::strerror(error);
    acceptPause.start();
}

// A share of one client's input (none: only the newcomers'). Every interface named in what was
// read is known before any frame of it goes on, so a client that has just connected and named
// its interface hears a frame that another sent at the same time; each client's frames go on
// in the order it sent them.
void CanHub::serve(CanHubClient *client)
{
    if (client && client->descriptor() < 0)
        return;
    queuedTotal = totalBacklog();
    QList<CanHubClient *> batch = readNewcomers(client);
    if (client) {
        client->read(ReadShare);
        batch.append(client);
    }
    for (CanHubClient *reader : std::as_const(batch))
        handleLines(reader, LineKind::Names);
    passOnHeld();
    for (CanHubClient *reader : std::as_const(batch))
        handleLines(reader, LineKind::Frames);
    flushPending();
    for (CanHubClient *reader : std::as_const(batch)) {
        if (reader->hasEnded())
            drop(reader, Ending::Close);
    }
    removeDropped();
}

// Those that have connected and said nothing well-formed yet, with what they have sent so far.
QList<CanHubClient *> CanHub::readNewcomers(CanHubClient *exceptFor)
{
    if (!acceptPause.isActive())
        admitWaiting();
    std::vector<pollfd> waiting;
    QList<CanHubClient *> candidates;
    for (CanHubClient *client : std::as_const(newcomers)) {
        if (client != exceptFor && client->descriptor() >= 0) {
            waiting.push_back({client->descriptor(), POLLIN, 0});
            candidates.append(client);
        }
    }
    QList<CanHubClient *> heard;
    if (waiting.empty() || ::poll(waiting.data(), waiting.size(), 0) <= 0)
        return heard;
    for (std::size_t n = 0; n < waiting.size(); ++n) {
        if (waiting[n].revents != 0) {
            candidates[n]->read(ReadShare);
            heard.append(candidates[n]);
        }
    }
    return heard;
}

void CanHub::handleLines(CanHubClient *from, LineKind kind)
{
    const QList<QByteArray> lines = kind == LineKind::Frames ? std::exchange(from->lines, {}) : from->lines;
    for (const QByteArray &line : lines) {
        if (from->descriptor() < 0)
            return; // cut off meanwhile
        if (kind == LineKind::Names && !line.startsWith("connect:"))
            continue;
        const std::optional<VirtualBusLine::ClientLine> parsed = VirtualBusLine::parseClientLine(line);
        if (!parsed)
            continue;
        const bool names = parsed->kind == VirtualBusLine::ClientLine::Connect;
        if (names && kind == LineKind::Names)
            listenTo(from, parsed->interface);
        else if (!names && kind == LineKind::Frames)
            forward(from, parsed->interface, parsed->frame);
        if (!from->introduced) {
            from->introduced = true; // a sender that listens to nothing is a client all the same
            newcomers.removeOne(from);
        }
    }
}

void CanHub::listenTo(CanHubClient *client, const QByteArray &interface)
{
    if (client->interfaces.size() >= MaxInterfacesPerClient || client->interfaces.contains(interface))
        return;
    client->interfaces.append(interface);
    listeners[interface].append(client);
}

// A frame of an interface that nobody hears costs no more than its check.
void CanHub::forward(CanHubClient *from, const QByteArray &interface, const QCanBusFrame &frame)
{
    const auto found = listeners.constFind(interface);
    if (found == listeners.cend())
        return;
    const QByteArray line = VirtualBusLine::formatServerLine(frame);
    for (CanHubClient *to : *found) {
        if (to == from || to->descriptor() < 0 || to->isDeaf())
            continue;
        if (to->backlog() == 0)
            toFlush.append(to); // otherwise it is waiting until its socket takes more
        to->queue(line);
        queuedTotal += line.size();
    }
    if (queuedTotal > backlogLimit)
        holdBacklogToLimit();
}

void CanHub::flushPending()
{
    const QList<CanHubClient *> pending = std::exchange(toFlush, {});
    for (CanHubClient *client : pending)
        client->flush();
}

qint64 CanHub::totalBacklog() const
{
    qint64 total = 0;
    for (const CanHubClient *client : clients)
        total += client->backlog();
    return total;
}

// A client that reads keeps catching up; one that has stopped has been behind ever since.
void CanHub::holdBacklogToLimit()
{
    while ((queuedTotal = totalBacklog()) > backlogLimit) {
        CanHubClient *longest = *std::max_element(clients.cbegin(), clients.cend(), [](auto *a, auto *b) {
            return a->behindNs() < b->behindNs();
        });
        cutOff(longest, QStringLiteral("%1 behind for %2 ms, and the server holds at most %3 for all clients together")
                            .arg(mib(longest->backlog()))
                            .arg(longest->behindNs() / 1000000)
                            .arg(mib(backlogLimit)));
    }
}

void CanHub::dropSilent()
{
    const QList<CanHubClient *> waiting = newcomers;
    for (CanHubClient *client : waiting) {
        if (client->ageMs() >= NamingTimeoutMs)
            cutOff(client, QStringLiteral("sent no interface name or frame within %1 ms").arg(NamingTimeoutMs));
    }
    removeDropped();
    if (newcomers.isEmpty())
        namingCheck.stop();
}

void CanHub::cutOff(CanHubClient *client, const QString &why)
{
    if (client->descriptor() < 0)
        return;
    qCWarning(lcCanHub).noquote() << "cut off" << client->name() << "-" << why;
    drop(client, Ending::Reset);
}

// The client goes at once; it leaves the server's lists when nothing refers to it any more.
// One that has ended its side is closed: it sees the end of a connection that served it.
void CanHub::drop(CanHubClient *client, Ending ending)
{
    if (client->peakBacklog() >= TrimAfter)
        noteCaughtUp(client->peakBacklog());
    if (client->descriptor() < 0)
        return;
    if (ending == Ending::Reset)
        client->reset();
    else
        client->close();
    dropped.append(client);
}

void CanHub::removeDropped()
{
    for (CanHubClient *client : std::exchange(dropped, {})) {
        for (const QByteArray &interface : std::as_const(client->interfaces)) {
            QList<CanHubClient *> &list = listeners[interface];
            list.removeOne(client);
            if (list.isEmpty())
                listeners.remove(interface);
        }
        newcomers.removeOne(client);
        toFlush.removeOne(client);
        clients.remove(client);
        client->deleteLater();
    }
    watchAccepts();
    updateIdleTimer();
}

void CanHub::noteCaughtUp(qint64 peakBacklog)
{
    // Freed blocks in the middle of the heap stay with the process until they are trimmed.
    if (peakBacklog >= TrimAfter && !trimTimer.isActive())
        trimTimer.start(0);
}
