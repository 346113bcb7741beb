/*
 * Gives the build-time product name and version and the executable's location. A non-empty
 * override path replaces the real one for executablePath and executableDir until it is set back to
 * empty.
 */
#include "ExeInfo.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
QString &overridePath()
{
    static QString path;
    return path;
}
} // namespace

QString ExeInfo::ProductName()
{
    return QStringLiteral(TARVIX_PRODUCT_NAME);
}

QString ExeInfo::FileVersion()
{
    return QStringLiteral(TARVIX_FILE_VERSION);
}

QString ExeInfo::executablePath()
{
    if (!overridePath().isEmpty())
        return overridePath();
    return QCoreApplication::applicationFilePath();
}

QString ExeInfo::executableDir()
{
    return QFileInfo(executablePath()).absolutePath();
}

void ExeInfo::setExecutablePath(const QString &path)
{
    overridePath() = path;
}
