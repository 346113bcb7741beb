// canhub: the server of the virtual CAN bus on a loopback port. The bus's programs start it
// when they find none; it ends once it has had no client for --idle-exit-ms, or with the
// process given by --parent.
#include "CanHub.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>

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

// Room for every client the server admits, beside the descriptors of its own.
void allowDescriptorsFor(int clients)
{
    rlimit files{};
    const rlim_t wanted = rlim_t(clients) + 64;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < wanted) {
        files.rlim_cur = std::min(wanted, files.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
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
    allowDescriptorsFor(CanHub::DefaultMaxClients + CanHub::DepartedBeyondLimit);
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
