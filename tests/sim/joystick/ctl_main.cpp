// joystick-ctl: steers the simulated joystick that serves the bus TARVIX_CAN names (Qt's virtual
// bus when unset), through its control socket.
#include "BusChoice.h"
#include "ControlCommand.h"
#include "ControlSocket.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocalSocket>
#include <QTextStream>

namespace {

// Bounds the connection attempt and each wait for more of the answer. An answer that pauses longer
// than this counts as finished.
constexpr int WaitMs = 3000;

int readNode(const QString &text)
{
    bool ok = false;
    // Base 0 accepts 0x31, 49 and leading-zero octal alike. Text that does not parse, or a value
    // outside a byte, gives -1.
    const int node = text.toInt(&ok, 0);
    return ok && node >= 0 && node <= 255 ? node : -1;
}

// The answer of this user's joystick on the name, or nothing when none listens there.
std::optional<QString> ask(const QString &name, const QString &line)
{
    ControlSocket connection = ControlSocket::connectToOwn(name, QDeadlineTimer(WaitMs));
    if (!connection.isValid())
        return std::nullopt;
    QLocalSocket socket;
    // The connection is released only after the socket has taken the descriptor, so after a failed
    // adoption the connection still holds it.
    if (!socket.setSocketDescriptor(connection.descriptor()))
        return std::nullopt;
    connection.release();
    // A request is one line ending in a newline.
    socket.write(line.toUtf8() + '\n');
    QByteArray answer;
    // Reads until the joystick disconnects or stays silent for WaitMs. The last readAll picks up
    // bytes that arrived together with the disconnect.
    while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(WaitMs))
        answer += socket.readAll();
    answer += socket.readAll();
    return QString::fromUtf8(answer);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("joystick-ctl"));

    // The same bus name goes into the help text and into the socket name.
    const QString bus = BusChoice::fromEnvironment().text();
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Steers the running joystick-sim on the bus named by %1 (now %2).\n\n%3")
            .arg(QLatin1String(BusChoice::variable), bus, ControlCommand::usage()));
    parser.addHelpOption();
    const QCommandLineOption nodeOption("node", "Node address of the joystick, 0..255 (default 0x31).", "address", "0x31");
    parser.addOption(nodeOption);
    parser.addPositionalArgument("command", "hold, release, off, on or status, with its words.", "command [words...]");
    parser.process(app);

    QTextStream err(stderr);
    // A bad --node value ends with exit code 2, the same code as a bad command.
    const int node = readNode(parser.value(nodeOption));
    if (node < 0) {
        err << "joystick-ctl: bad value for --node: " << parser.value(nodeOption) << "\n";
        return 2;
    }
    QString error;
    const std::optional<ControlCommand> command = ControlCommand::parse(parser.positionalArguments(), &error);
    if (!command) {
        err << "joystick-ctl: " << error << "\n\n" << ControlCommand::usage();
        return 2;
    }

    // Built from the bus and node pair, the same pair that joystick-sim passes to nameFor when it
    // starts listening.
    const QString name = ControlSocket::nameFor(bus, node);
    const std::optional<QString> answer = ask(name, command->text());
    // Exit code 1 covers both cases: nobody listening on the name, and an answer other than ok.
    if (!answer) {
        err << "joystick-ctl: no simulated joystick with node 0x" << QString::number(node, 16).toUpper().rightJustified(2, QLatin1Char('0'))
            << " runs on " << bus << " (scripts/run starts one; no answer on @" << name << ")\n";
        return 1;
    }
    // The first line of the answer decides success. Everything after the first newline, trimmed,
    // is the text shown on stdout or stderr.
    const bool ok = answer->startsWith(QLatin1String("ok\n"));
    const QString text = answer->section(QLatin1Char('\n'), 1).trimmed();
    if (!ok) {
        err << "joystick-ctl: " << (text.isEmpty() ? QStringLiteral("the joystick gave no answer") : text) << "\n";
        return 1;
    }
    QTextStream(stdout) << text << "\n";
    return 0;
}
