/*
 * Sets up the simulated adapter and holds the state its answers depend on. start() creates the
 * class directory and has the socket server listen on devicePath(); the server's thread hands
 * every request to answer(). The setters change fault and reply state under lock while that thread
 * reads it, and queueDatagram() fills the queue that reads take blocks from in order. connectBus()
 * joins a new bus link first and swaps it in under the lock only afterwards.
 */
#include "AdapterSim.h"

#include "AdapterBusLink.h"

#include <QDir>

using namespace QuillonDevice;

// The handler runs on the server's thread. rejoinMs starts at the link's default and is kept so
// that a link made later by connectBus() gets the interval set before.
AdapterSim::AdapterSim(const QString &root, const QString &name, QObject *parent)
    : QObject(parent)
    , root(root)
    , name(name)
    , server([this](const Bytes &request, Bytes *reply) { return answer(request, reply); })
    , rejoinMs(AdapterBusLink::DefaultRejoinMs)
{
}

AdapterSim::~AdapterSim()
{
    // server is declared before lock and the recorded state, so its own destructor would run after
    // them; stopping here joins its thread while answer() still has everything it uses.
    server.stop();
}

QString AdapterSim::devicePath() const
{
    return root + QLatin1Char('/') + QLatin1String(interfaceClass) + QLatin1Char('/') + name;
}

bool AdapterSim::start()
{
    const QString directory = root + QLatin1Char('/') + QLatin1String(interfaceClass);
    // mkpath also succeeds when the directory already exists.
    if (!QDir().mkpath(directory)) {
        error = QStringLiteral("cannot create %1").arg(directory);
        return false;
    }
    std::string why;
    // listen() fails, with its reason in error, while another server holds or answers on the
    // entry.
    if (!server.listen(devicePath().toStdString(), &why)) {
        error = QString::fromStdString(why);
        return false;
    }
    return true;
}

// Entry, listening socket and every open handle go at once, as when the driver is unloaded.
void AdapterSim::vanish()
{
    server.stop();
}

bool AdapterSim::connectBus(const BusChoice &choice)
{
    // Joining happens outside the lock, so the server thread keeps answering meanwhile. On failure
    // the previous link stays in place and error holds the reason.
    auto link = std::make_unique<AdapterBusLink>(choice);
    link->setRejoinInterval(rejoinMs);
    if (!link->join(&error))
        return false;
    const std::lock_guard guard(lock);
    std::swap(bus, link); // one joined before goes when the lock is released
    return true;
}

bool AdapterSim::isBusConnected() const
{
    return bus && bus->isJoined();
}

void AdapterSim::setBusRejoinInterval(int ms)
{
    // Kept for links made by later connectBus() calls.
    rejoinMs = ms;
    if (bus)
        bus->setRejoinInterval(ms);
}

void AdapterSim::setDriverVersion(quint32 version)
{
    const std::lock_guard guard(lock);
    driverVersion = version;
}

void AdapterSim::setStatus(const std::array<quint8, 6> &bytes)
{
    const std::lock_guard guard(lock);
    status = bytes;
}

void AdapterSim::failControl(quint32 code, quint32 systemError)
{
    const std::lock_guard guard(lock);
    if (systemError)
        failingCodes.insert(code, systemError);
    else
        failingCodes.remove(code);
}

void AdapterSim::failWrites(quint32 systemError)
{
    const std::lock_guard guard(lock);
    writeError = systemError;
}

void AdapterSim::failReads(quint32 systemError)
{
    const std::lock_guard guard(lock);
    readError = systemError;
}

void AdapterSim::setRefuseOpen(bool refuse)
{
    const std::lock_guard guard(lock);
    refuseOpen = refuse;
}

void AdapterSim::setShortTransfers(bool enabled)
{
    const std::lock_guard guard(lock);
    shortTransfers = enabled;
}

void AdapterSim::setSilent(bool enabled)
{
    const std::lock_guard guard(lock);
    silent = enabled;
}

// Both are set together: a positive interval makes answer() return Trickle, and 0 also clears
// trickles already queued in the server.
void AdapterSim::setStaleReplies(int intervalMs)
{
    const std::lock_guard guard(lock);
    stale = intervalMs > 0;
    server.setTrickleInterval(intervalMs);
}

void AdapterSim::vanishOnNextRequest()
{
    const std::lock_guard guard(lock);
    vanishNext = true;
}

// Read block layout: bytes 0–3 the identifier, lowest byte first, byte 4 the type bits, byte 5 the
// length, then up to 8 data bytes, the rest zero. For example, identifier 0x123 gives 23 01 00 00;
// data beyond 8 bytes is dropped.
void AdapterSim::queueDatagram(quint32 identifier, quint8 typeBits, quint8 length, const QByteArray &data)
{
    QByteArray block(readBlockSize, '\0');
    for (int i = 0; i < 4; ++i)
        block[i] = char(identifier >> (8 * i));
    block[4] = char(typeBits);
    block[5] = char(length);
    for (int i = 0; i < 8 && i < data.size(); ++i)
        block[6 + i] = data[i];
    const std::lock_guard guard(lock);
    pendingReads.enqueue(block);
}

QList<AdapterSim::Block> AdapterSim::received() const
{
    const std::lock_guard guard(lock);
    return blocks;
}

// Filters a copy taken under the lock; a code of 0 matches blocks recorded with code 0.
QList<AdapterSim::Block> AdapterSim::received(Kind kind, quint32 code) const
{
    QList<Block> matching;
    for (const Block &block : received()) {
        if (block.kind == kind && block.code == code)
            matching.append(block);
    }
    return matching;
}

void AdapterSim::clearReceived()
{
    const std::lock_guard guard(lock);
    blocks.clear();
}
