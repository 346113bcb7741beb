#include "HubProcess.h"

#include "CanHubProgram.h"
#include "HubSockets.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace HubSockets;

HubProcess::HubProcess(const QStringList &options, int descriptors) : port(freePort())
{
    if (descriptors > 0) {
        process.setChildProcessModifier([descriptors] {
            const rlimit files{rlim_t(descriptors), rlim_t(descriptors)};
            ::setrlimit(RLIMIT_NOFILE, &files);
        });
    }
    // It ends with the test, should the test end abruptly.
    process.start(CanHubProgram::path(), QStringList{QStringLiteral("--port"), QString::number(port),
                                                     QStringLiteral("--parent"),
                                                     QString::number(QCoreApplication::applicationPid())}
                                             + options);
    process.waitForStarted(Wait);
    QDeadlineTimer deadline(Wait);
    for (int fd = -1; fd < 0 && !deadline.hasExpired() && process.state() != QProcess::NotRunning;) {
        fd = connectTo(port);
        if (fd >= 0)
            ::close(fd);
        else
            QThread::msleep(10);
    }
}

HubProcess::~HubProcess()
{
    process.kill();
    process.waitForFinished(Wait);
}

qint64 HubProcess::memory(const char *field) const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

QByteArray HubProcess::errorOutput()
{
    errors += process.readAllStandardError();
    return errors;
}

bool HubProcess::limitDescriptors(int descriptors)
{
    const rlimit files{rlim_t(descriptors), rlim_t(descriptors)};
    return ::prlimit(pid_t(process.processId()), RLIMIT_NOFILE, &files, nullptr) == 0;
}

void HubProcess::stop()
{
    ::kill(pid_t(process.processId()), SIGSTOP);
}

void HubProcess::resume()
{
    ::kill(pid_t(process.processId()), SIGCONT);
}
