#include "ControlServer.h"

#include "JoystickSim.h"

#include <QLocalSocket>

namespace {

constexpr int LineLimit = 256;
constexpr int ProbeMs = 1000;

QString ok(const QString &text) { return QStringLiteral("ok\n") + text + QLatin1Char('\n'); }
QString failed(const QString &text) { return QStringLiteral("error\n") + text + QLatin1Char('\n'); }

QString axisName(int axis) { return QString(QChar(u'x' + axis)); }

QString positionName(int position)
{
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
    connect(&server, &QLocalServer::newConnection, this, &ControlServer::acceptConnections);
}

bool ControlServer::listen(const QString &path, QString *error)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(ProbeMs)) {
        if (error)
            *error = QStringLiteral("another simulated joystick with this node already serves %1 (%2)").arg(bus, path);
        return false;
    }
    // Nobody answers: a socket file left by a joystick that was killed.
    QLocalServer::removeServer(path);
    if (server.listen(path))
        return true;
    if (error)
        *error = QStringLiteral("cannot open the control socket %1: %2").arg(path, server.errorString());
    return false;
}

void ControlServer::acceptConnections()
{
    while (QLocalSocket *socket = server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readCommand(socket); });
        readCommand(socket);
    }
}

void ControlServer::readCommand(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > LineLimit) {
            socket->write(failed(QStringLiteral("command too long")).toUtf8());
            socket->disconnectFromServer();
        }
        return;
    }
    const QString line = QString::fromUtf8(socket->readLine(LineLimit + 1));
    socket->write(answer(line).toUtf8());
    socket->disconnectFromServer();
}

QString ControlServer::answer(const QString &line)
{
    QString error;
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const std::optional<ControlCommand> command = ControlCommand::parse(words, &error);
    return command ? execute(*command) : failed(error);
}

QString ControlServer::execute(const ControlCommand &command)
{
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
    QStringList lines{
        QStringLiteral("node 0x%1 on %2").arg(device.settings().node, 2, 16, QLatin1Char('0')).arg(bus),
        QStringLiteral("power: %1").arg(sim.isPowered() ? "on" : "off"),
        QStringLiteral("mode: %1").arg(modeName(device.mode())),
        QStringLiteral("selected sensor: %1").arg(selected < 0 ? QStringLiteral("none") : QString::number(selected)),
    };
    for (int axis = 0; axis < SimProtocol::AxisCount; ++axis)
        lines << axisText(axis);
    return lines.join(QLatin1Char('\n'));
}

QString ControlServer::axisText(int axis) const
{
    const QString name = axisName(axis);
    if (!(sim.device().settings().axesMask >> axis & 1))
        return name + QStringLiteral(": absent");
    if (const std::optional<int> held = sim.heldPosition(axis))
        return QStringLiteral("%1: held at %2 (%3)").arg(name, positionName(*held)).arg(*held);
    const int now = sim.stick()[size_t(axis)];
    return sim.scriptPlaying() ? QStringLiteral("%1: moving, now at %2").arg(name).arg(now)
                               : QStringLiteral("%1: free, at %2").arg(name).arg(now);
}
