#pragma once

#include "ControlCommand.h"
#include "ControlSocket.h"

#include <QList>
#include <QObject>

#include <memory>

class JoystickSim;
class QLocalSocket;
class QSocketNotifier;

// The control socket of a running simulated joystick: one command line in, the answer out, then
// the connection closes. The first line of every answer is "ok" or "error"; a line longer than
// LineLimit bytes before its end is refused whole. Only the user who runs the joystick is
// served; a connection that says nothing is closed after a short while.
class ControlServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int IdleMs = 1500;
    static constexpr int LineLimit = 256;
    static constexpr int MaxConnections = 32;

    explicit ControlServer(JoystickSim &sim, const QString &bus, QObject *parent = nullptr);
    ~ControlServer() override;

    // Listens on the name, or on the first alternative no stranger holds. False when a joystick
    // of this user already listens on one of them, or no socket can be made.
    bool listen(const QString &name, QString *error);
    QString name() const { return listenName; }
    int connectionCount() const { return int(connections.size()); }

    // The answer to one command line, as the socket sends it.
    QString answer(const QString &line);

private:
    bool listenOnFreeAlternative(const QString &name, QString *error);
    void acceptConnections();
    bool acceptOne();
    void admit(int descriptor);
    void closeConnection(QLocalSocket *socket);
    void pauseAccepting();
    void readCommand(QLocalSocket *socket);
    void reply(QLocalSocket *socket, const QString &text);
    QString execute(const ControlCommand &command);
    QString statusText() const;
    QString compensationText() const;
    QString axisText(int axis) const;

    JoystickSim &sim;
    QString bus;
    QString listenName;
    ControlSocket listener;
    std::unique_ptr<QSocketNotifier> notifier;
    QList<QLocalSocket *> connections; // oldest first
};
