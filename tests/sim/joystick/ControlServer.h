#pragma once

#include "ControlCommand.h"

#include <QLocalServer>
#include <QObject>

class JoystickSim;
class QLocalSocket;

// The control socket of a running simulated joystick: one command line in, the answer out, then
// the connection closes. The first line of every answer is "ok" or "error".
class ControlServer : public QObject
{
    Q_OBJECT

public:
    explicit ControlServer(JoystickSim &sim, const QString &bus, QObject *parent = nullptr);

    // False when another simulated joystick answers on the path, or the socket cannot be made.
    bool listen(const QString &path, QString *error);
    QString path() const { return server.fullServerName(); }

    // The answer to one command line, as the socket sends it.
    QString answer(const QString &line);

private:
    void acceptConnections();
    void readCommand(QLocalSocket *socket);
    QString execute(const ControlCommand &command);
    QString statusText() const;
    QString axisText(int axis) const;

    JoystickSim &sim;
    QString bus;
    QLocalServer server;
};
