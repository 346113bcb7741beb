#include "CanHubProgram.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <dlfcn.h>

namespace CanHubProgram {

namespace {

// The directory of the binary this code was linked into: a stand-in library that was loaded
// from beside the program, or the program itself.
QString ownDirectory()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ownDirectory), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalPath();
}

bool isProgram(const QString &file)
{
    const QFileInfo info(file);
    return info.isFile() && info.isExecutable();
}

} // namespace

QString path()
{
    QStringList places{ownDirectory()};
    if (QCoreApplication::instance())
        places << QCoreApplication::applicationDirPath();
    for (const QString &dir : places) {
        const QString candidate = dir + QLatin1Char('/') + QLatin1String(FileName);
        if (!dir.isEmpty() && isProgram(candidate))
            return candidate;
    }
    return QStandardPaths::findExecutable(QLatin1String(FileName));
}

bool startDetached(quint16 port, QString *why)
{
    const QString program = path();
    if (program.isEmpty()) {
        *why = QStringLiteral("no bus server: %1 is not beside the program").arg(QLatin1String(FileName));
        return false;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("--port"), QString::number(port), QStringLiteral("--idle-exit-ms"),
                          QString::number(IdleExitMs)});
    // Nothing of the caller's may stay open in it (a test runner waits for its pipes).
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        *why = QStringLiteral("the bus server %1 could not be started").arg(program);
        return false;
    }
    return true;
}

} // namespace CanHubProgram
