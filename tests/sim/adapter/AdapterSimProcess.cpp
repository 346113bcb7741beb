/*
 * Runs the adapter-sim program beside the test binary as a child with merged output. start()
 * passes root and name, plus either --no-bus or the bus choice in the environment, then waits for
 * the program's serving line. kill() ends it and also runs at destruction.
 */
#include "AdapterSimProcess.h"

#include "BusChoice.h"
#include "QuillonDevice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

AdapterSimProcess::AdapterSimProcess(const QString &root, const QString &name)
    : root(root)
    , name(name)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
}

AdapterSimProcess::~AdapterSimProcess()
{
    kill();
}

QString AdapterSimProcess::devicePath() const
{
    return root + QLatin1Char('/') + QLatin1String(QuillonDevice::interfaceClass) + QLatin1Char('/') + name;
}

bool AdapterSimProcess::start()
{
    QStringList arguments{QStringLiteral("--root"), root, QStringLiteral("--name"), name};
    // An empty bus choice means no bus at all rather than the environment's default.
    if (bus.isEmpty()) {
        arguments << QStringLiteral("--no-bus");
    } else {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(BusChoice::variable), bus);
        process.setProcessEnvironment(environment);
    }
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/adapter-sim"), arguments);
    if (!process.waitForStarted())
        return false;
    QByteArray said;
    // Output is gathered for up to ten seconds; the loop also ends as soon as the program stops
    // running or no output arrives before the deadline.
    QDeadlineTimer deadline(10000);
    while (!said.contains("adapter-sim: serving") && process.state() == QProcess::Running
           && process.waitForReadyRead(int(deadline.remainingTime())))
        said += process.readAll();
    return said.contains("adapter-sim: serving");
}

void AdapterSimProcess::kill()
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Waits so that a later start() or the destructor finds the process ended.
    process.kill();
    process.waitForFinished();
}
