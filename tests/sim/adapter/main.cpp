// adapter-sim: the simulated "WinSystems" adapter driver as a program. Serves the device entry
// and puts every written datagram on the CAN bus that TARVIX_CAN names.
#include "AdapterSim.h"
#include "BusChoice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// A self-pipe: the signal handler only writes a byte, and the event loop watches the read end so
// it can quit outside the handler.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // write may be called from a signal handler where Qt calls may not; a failed write is ignored.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Quitting through the loop lets the simulator remove its device entry.
void quitOnSignals(QCoreApplication *app)
{
    // Without a pipe the signals keep their default action and end the process without the loop's
    // cleanup.
    if (::pipe(signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, &QCoreApplication::quit);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated WinSystems CAN adapter driver"));
    parser.addHelpOption();
    // The root comes from --root, else from the environment variable, else from the built-in
    // default.
    const QString envRoot = qEnvironmentVariable(QuillonDevice::rootVariable);
    const QCommandLineOption rootOption(QStringLiteral("root"), QStringLiteral("Device root directory."),
                                        QStringLiteral("dir"),
                                        envRoot.isEmpty() ? QString::fromLatin1(QuillonDevice::defaultRoot) : envRoot);
    const QCommandLineOption nameOption(QStringLiteral("name"), QStringLiteral("Device entry name."),
                                        QStringLiteral("name"), QStringLiteral("adapter0"));
    const QCommandLineOption noBusOption(QStringLiteral("no-bus"), QStringLiteral("Keep datagrams off the CAN bus."));
    parser.addOptions({rootOption, nameOption, noBusOption});
    parser.process(app);

    AdapterSim sim(parser.value(rootOption), parser.value(nameOption));
    if (!sim.start()) {
        std::fprintf(stderr, "adapter-sim: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    // With --no-bus the bus is never opened, and a failure to open it is explained through
    // BusChoice.
    if (!parser.isSet(noBusOption) && !sim.connectBus()) {
        std::fprintf(stderr, "adapter-sim: %s\n", qPrintable(BusChoice::fromEnvironment().describe(sim.errorString())));
        return 1;
    }
    std::printf("adapter-sim: serving %s\n", qPrintable(sim.devicePath()));
    // The line is flushed so that a reader on a pipe sees it at once.
    std::fflush(stdout);
    // The handlers are installed only after the device is served, so a signal before then ends the
    // process by default.
    quitOnSignals(&app);
    return app.exec();
}
