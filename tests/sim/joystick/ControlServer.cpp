/*
 * Serves the control socket of a running simulated joystick. listen first checks that no listener
 * of this user answers on any alternative name, then listens on the first name it can bind. A
 * notifier on the non-blocking listener drives the accept loop. Each connection from this user is
 * admitted under a cap and an idle timeout, and readCommand waits for a whole line. answer parses
 * the line and runs it against the JoystickSim, then reply writes the answer and closes the
 * connection. The status report is built from the simulated device's state.
 */
#include "ControlServer.h"

#include "JoystickSim.h"

#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <bit>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// ProbeMs bounds the check for a running joystick of this user, and RetryMs is the pause after
// running out of descriptors.
constexpr int ProbeMs = 1000;
constexpr int RetryMs = 100;

// Every answer is a status line, ok or error, followed by the text and a closing newline.
QString ok(const QString &text) { return QStringLiteral("ok\n") + text + QLatin1Char('\n'); }
QString failed(const QString &text) { return QStringLiteral("error\n") + text + QLatin1Char('\n'); }

QString axisName(int axis) { return QString(QChar(u'x' + axis)); }

QString positionName(int position)
{
    // Only the two ends have names, so any other held value reads as centre.
    return position == 255 ? QStringLiteral("max") : position == -255 ? QStringLiteral("min")
                                                                    : QStringLiteral("centre");
}

QString modeName(int mode)
{
    switch (mode) {
    case 0: return QStringLiteral("operation");
    case 1: return QStringLiteral("programming");
    case 2: return QStringLiteral("exchange");
    default: return QString::number(mode);
    }
}

} // namespace

ControlServer::ControlServer(JoystickSim &sim, const QString &bus, QObject *parent)
    : QObject(parent), sim(sim), bus(bus)
{
}

ControlServer::~ControlServer()
{
    // Sockets are disconnected from this object before they are deleted, so none of their signals
    // reaches a server being destroyed.
    for (QLocalSocket *socket : std::as_const(connections)) {
        socket->disconnect(this);
        delete socket;
    }
}

bool ControlServer::listen(const QString &name, QString *error)
{
    QString serving;
    // Only a listener run by this user counts as a joystick that already runs; strangers'
    // listeners do not.
    if (ControlSocket::connectToOwn(name, QDeadlineTimer(ProbeMs), &serving).isValid()) {
        if (error)
            *error = QStringLiteral("another simulated joystick with this node already serves %1 (@%2)").arg(bus, serving);
        return false;
    }
    return listenOnFreeAlternative(name, error);
}

bool ControlServer::listenOnFreeAlternative(const QString &name, QString *error)
{
    int failure = 0;
    // A taken name moves the listener to name.1, name.2 and so on. Once all Alternatives are taken
    // the error reports EADDRINUSE, and any other failure ends the search at once.
    for (int index = 0; index < ControlSocket::Alternatives; ++index) {
        listener = ControlSocket::listenOn(ControlSocket::alternative(name, index));
        if (listener.isValid()) {
            listenName = ControlSocket::alternative(name, index);
            notifier = std::make_unique<QSocketNotifier>(listener.descriptor(), QSocketNotifier::Read);
            connect(notifier.get(), &QSocketNotifier::activated, this, &ControlServer::acceptConnections);
            return true;
        }
        failure = listener.error();
        if (failure != EADDRINUSE) // only a taken name has an alternative
            break;
    }
    if (error)
        *error = QStringLiteral("cannot open the control socket @%1: %2").arg(name, QString::fromLocal8Bit(std::strerror(failure)));
    return false;
}

void ControlServer::acceptConnections()
{
    // The loop runs until acceptOne reports an empty queue or an error it cannot get past.
    while (acceptOne()) {
    }
}

bool ControlServer::acceptOne()
{
    const int descriptor = ::accept4(listener.descriptor(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (descriptor >= 0) {
        admit(descriptor);
        return true;
    }
    // EAGAIN from the non-blocking listener falls into the default case and ends the loop until
    // the notifier fires again.
    switch (errno) {
    case EINTR:
    case ECONNABORTED:
        return true;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        // Out of descriptors: never a reason to give up the socket. The oldest connection makes
        // room; without one, look again a little later.
        if (!connections.isEmpty()) {
            closeConnection(connections.first());
            return true;
        }
        pauseAccepting();
        return false;
    default:
        return false;
    }
}

void ControlServer::pauseAccepting()
{
    // The notifier is the single-shot's context, so the re-enable is dropped if the notifier is
    // destroyed first.
    notifier->setEnabled(false);
    QTimer::singleShot(RetryMs, notifier.get(), [this] { notifier->setEnabled(true); });
}

void ControlServer::admit(int descriptor)
{
    // Connections from other users are closed before any object is made for them.
    if (!ControlSocket::peerIsThisUser(descriptor)) {
        ::close(descriptor);
        return;
    }
    // The cap is kept by evicting the oldest connection, never by refusing the new one.
    if (connections.size() >= MaxConnections)
        closeConnection(connections.first());
    auto *socket = new QLocalSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    connections.append(socket);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { closeConnection(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readCommand(socket); });
    // The QPointer shows whether the socket has already been deleted. closeConnection's own check
    // skips a socket that was closed but not yet deleted.
    QTimer::singleShot(IdleMs, this, [this, socket = QPointer(socket)] {
        if (socket)
            closeConnection(socket);
    });
    readCommand(socket);
}

void ControlServer::closeConnection(QLocalSocket *socket)
{
    // This check makes repeated calls from the disconnected signal, the idle timer and eviction
    // harmless.
    if (!connections.removeOne(socket))
        return;
    // Signals are cut before abort so that its disconnected signal does not come back here.
    // deleteLater is used because this may run inside one of the socket's own signals.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

// A line is judged whole: its first LineLimit bytes alone may read as another command.
void ControlServer::readCommand(QLocalSocket *socket)
{
    // Peeking leaves a partial line in the buffer until more arrives. A newline at index 256 or
    // earlier is accepted; 257 bytes without one are refused.
    const QByteArray head = socket->peek(LineLimit + 1);
    const qsizetype end = head.indexOf('\n');
    if (end >= 0)
        reply(socket, answer(QString::fromUtf8(head.left(end))));
    else if (head.size() > LineLimit)
        reply(socket, failed(QStringLiteral("command too long")));
}

void ControlServer::reply(QLocalSocket *socket, const QString &text)
{
    // Each connection gets one answer: later data is ignored, and disconnectFromServer closes only
    // after the written answer has been sent.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(text.toUtf8());
    socket->disconnectFromServer();
}

QString ControlServer::answer(const QString &line)
{
    QString error;
    // Runs of whitespace collapse, so "  hold   x max " gives three words. A blank line gives no
    // words and gets parse's error.
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const std::optional<ControlCommand> command = ControlCommand::parse(words, &error);
    return command ? execute(*command) : failed(error);
}

QString ControlServer::execute(const ControlCommand &command)
{
    // The power commands report when nothing changed instead of switching again.
    switch (command.kind) {
    case ControlCommand::Hold:
        sim.holdAxis(command.axis, command.position);
        return ok(QStringLiteral("%1 held at %2").arg(axisName(command.axis), positionName(command.position)));
    case ControlCommand::Release:
        sim.releaseAxis(command.axis);
        return ok(QStringLiteral("%1 released").arg(axisName(command.axis)));
    case ControlCommand::PowerOff:
        if (!sim.isPowered())
            return ok(QStringLiteral("already off"));
        sim.powerOff();
        return ok(QStringLiteral("switched off"));
    case ControlCommand::PowerOn:
        if (sim.isPowered())
            return ok(QStringLiteral("already on"));
        sim.powerOn();
        return ok(QStringLiteral("switched on"));
    case ControlCommand::Status:
        break;
    }
    return ok(statusText());
}

QString ControlServer::statusText() const
{
    const JoystickDevice &device = sim.device();
    const int selected = device.selectedSensor();
    // The node prints as two hex digits, so node 5 prints as 0x05.
    QStringList lines{
        QStringLiteral("node 0x%1 on %2").arg(device.settings().node, 2, 16, QLatin1Char('0')).arg(bus),
        QStringLiteral("power: %1").arg(sim.isPowered() ? "on" : "off"),
        QStringLiteral("mode: %1").arg(modeName(device.mode())),
        QStringLiteral("selected sensor: %1").arg(selected < 0 ? QStringLiteral("none") : QString::number(selected)),
        QStringLiteral("compensation: %1").arg(compensationText()),
    };
    for (int axis = 0; axis < SimProtocol::AxisCount; ++axis)
        lines << axisText(axis);
    return lines.join(QLatin1Char('\n'));
}

// The table counts the sections from where the stick is when the request arrives, so whoever
// sweeps the stick wants to see that it has.
QString ControlServer::compensationText() const
{
    const JoystickDevice &device = sim.device();
    // After sections 0 through 7 have passed, this reads "8 of 16 sections passed (0x00ff)".
    if (device.compensationAxis() >= 0) {
        return QStringLiteral("building the %1 table, %2 of 16 sections passed (0x%3)")
            .arg(axisName(device.compensationAxis()))
            .arg(std::popcount(device.sectionMask()))
            .arg(device.sectionMask(), 4, 16, QLatin1Char('0'));
    }
    QStringList text{device.compensationMode() ? QStringLiteral("on, no table asked for") : QStringLiteral("off")};
    for (int axis = 0; axis < SimProtocol::AxisCount; ++axis) {
        // An axis whose result is 0 has no table to report.
        if (const int result = device.compensationResult(axis)) {
            const bool built = result == SimProtocol::STATUS_TABLE_BUILT;
            text << QStringLiteral("%1 table %2").arg(axisName(axis), built ? "built" : "failed");
        }
    }
    return text.join(QStringLiteral("; "));
}

QString ControlServer::axisText(int axis) const
{
    const QString name = axisName(axis);
    if (!(sim.device().settings().axesMask >> axis & 1))
        return name + QStringLiteral(": absent");
    if (const std::optional<int> held = sim.heldPosition(axis))
        return QStringLiteral("%1: held at %2 (%3)").arg(name, positionName(*held)).arg(*held);
    const int now = sim.stick()[size_t(axis)];
    // A free axis reads as moving while a script plays, and as free otherwise.
    return sim.scriptPlaying() ? QStringLiteral("%1: moving, now at %2").arg(name).arg(now)
                               : QStringLiteral("%1: free, at %2").arg(name).arg(now);
}
