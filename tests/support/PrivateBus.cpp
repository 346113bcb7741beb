/*
 * Gives a test process one private virtual CAN bus. use picks a free loopback port, writes the bus
 * address into the environment variable named by BusChoice and starts canhub on that port; serving
 * probes the port, and stopServer kills the server. The file-static server pointer is shared by
 * startServer and endServer, and endServer also runs when the application shuts down.
 */
#include "PrivateBus.h"

#include "BusChoice.h"
#include "CanHubProgram.h"
#include "VirtualBusAddress.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// The running canhub child, or nullptr when none was started or it has already been ended.
QProcess *server = nullptr;

void endServer()
{
    // Safe to call twice, from stopServer and again from the post routine, because the pointer is
    // reset after the first call.
    if (!server)
        return;
    server->kill();
    server->waitForFinished(5000);
    delete server;
    server = nullptr;
}

quint16 busPort()
{
    // The port is read back from the environment, so serving probes whatever address is set there;
    // it is 0 when the address does not parse.
    const std::optional<VirtualBusAddress> address = VirtualBusAddress::parse(BusChoice::fromEnvironment().interface);
    return address ? address->port : 0;
}

void startServer(quint16 port)
{
    server = new QProcess;
    server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --parent passes this process's id to canhub.
    server->start(CanHubProgram::path(), {QStringLiteral("--port"), QString::number(port), QStringLiteral("--parent"),
                                          QString::number(QCoreApplication::applicationPid())});
    // Registered so that the server is killed when QCoreApplication is destroyed.
    qAddPostRoutine(endServer);
    const QDeadlineTimer deadline(10000);
    // Polls every 10 ms for up to 10 s, and stops early once the port accepts a connection or the
    // child has exited.
    while (!PrivateBus::serving() && !deadline.hasExpired() && server->state() != QProcess::NotRunning)
        QThread::msleep(10);
}

} // namespace

QString PrivateBus::use()
{
    // The static initialiser runs once per process, so every later call returns the same address
    // without starting a second server.
    static const QString bus = [] {
        QTcpServer probe;
        // Port 0 lets the system pick a free port; the listener is closed at once so that canhub
        // can bind the port.
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        const QString text = QStringLiteral("virtualcan:tcp://127.0.0.1:%1/can0").arg(port);
        qputenv(BusChoice::variable, text.toLatin1());
        startServer(port);
        return text;
    }();
    return bus;
}

void PrivateBus::stopServer()
{
    endServer();
}

bool PrivateBus::serving()
{
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), busPort());
    // A connection within 200 ms counts as serving; the socket is aborted so that the server sees
    // no lasting client.
    const bool up = probe.waitForConnected(200);
    probe.abort();
    return up;
}
