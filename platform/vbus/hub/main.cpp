// canhub: the server of the virtual CAN bus on a loopback port. The bus's programs start it
// when they find none; it ends once it has had no client for --idle-exit-ms, or with the
// process given by --parent.
#include "CanHub.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <algorithm>
#include <climits>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

bool followParent(const QString &text)
{
    bool ok = false;
    const qint64 parent = text.toLongLong(&ok);
    if (!ok)
        return false;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    return ::getppid() == parent; // it may have ended before the line above
}

// Beside those open now, for the listening socket and what the process opens later on its own.
constexpr int SpareDescriptors = 16;

int descriptorsInUse()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// The descriptors left for connections once the process has as many as it may, up to what the
// server would use.
int descriptorsForConnections(const CanHub::Capacity &wanted)
{
    const int own = descriptorsInUse() + SpareDescriptors;
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return wanted.clients + wanted.departed;
    const rlim_t needed = rlim_t(own + wanted.clients + wanted.departed);
    if (files.rlim_cur < needed) {
        files.rlim_cur = std::min(needed, files.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &files);
        ::getrlimit(RLIMIT_NOFILE, &files);
    }
    return int(std::min<rlim_t>(files.rlim_cur, INT_MAX)) - own;
}

// Clients that the descriptors could not hold would leave none for a connection whose peer has
// gone, and so lose its frames while accepting waits for descriptors.
void fitToDescriptors(CanHub &hub, QTextStream &err)
{
    const CanHub::Capacity wanted;
    const int descriptors = descriptorsForConnections(wanted);
    const CanHub::Capacity capacity = CanHub::capacityWithin(descriptors);
    if (capacity.clients < wanted.clients) {
        err << "canhub: at most " << capacity.clients << " clients, as the process may open only " << descriptors
            << " more descriptors" << Qt::endl;
    }
    hub.setMaxClients(capacity.clients);
    hub.setDepartedBeyondLimit(capacity.departed);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("canhub"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The server of the virtual CAN bus (Qt's virtualcan protocol)."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Loopback port to serve."),
                                        QStringLiteral("port"), QStringLiteral("35468"));
    const QCommandLineOption idleOption(QStringLiteral("idle-exit-ms"),
                                        QStringLiteral("End after this long without clients (0: never)."),
                                        QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption parentOption(QStringLiteral("parent"), QStringLiteral("End with this process."),
                                          QStringLiteral("pid"));
    const QCommandLineOption backlogOption(
        QStringLiteral("backlog-limit-mib"),
        QStringLiteral("The most held for clients that fall behind, all together; past it the one behind the longest is cut off."),
        QStringLiteral("MiB"), QString::number(CanHub::DefaultBacklogLimit >> 20));
    parser.addOptions({portOption, idleOption, parentOption, backlogOption});
    parser.process(app);

    QTextStream err(stderr);
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        err << "canhub: invalid port " << parser.value(portOption) << Qt::endl;
        return 2;
    }
    const int idleMs = parser.value(idleOption).toInt(&ok);
    if (!ok || idleMs < 0) {
        err << "canhub: invalid --idle-exit-ms " << parser.value(idleOption) << Qt::endl;
        return 2;
    }
    const qint64 backlogMib = parser.value(backlogOption).toLongLong(&ok);
    if (!ok || backlogMib < 1 || backlogMib > 65536) {
        err << "canhub: invalid --backlog-limit-mib " << parser.value(backlogOption) << Qt::endl;
        return 2;
    }
    if (parser.isSet(parentOption) && !followParent(parser.value(parentOption)))
        return 0;

    CanHub hub;
    hub.setBacklogLimit(backlogMib << 20);
    fitToDescriptors(hub, err);
    QString why;
    if (!hub.listen(quint16(port), &why)) {
        err << "canhub: port " << port << ": " << why << Qt::endl;
        return 1;
    }
    hub.setIdleExit(idleMs);
    QObject::connect(&hub, &CanHub::idle, &app, &QCoreApplication::quit);
    std::signal(SIGPIPE, SIG_IGN);
    return app.exec();
}
