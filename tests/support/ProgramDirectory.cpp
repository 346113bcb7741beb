/*
 * While the object lives, ExeInfo takes a "Tarvix" file inside a fresh temporary directory as the
 * executable path, and the path is set to empty again on destruction. copyInstalledDatabase copies
 * jconfig.ABS from beside the test binary into that directory.
 */
#include "ProgramDirectory.h"

#include "ExeInfo.h"

#include <QCoreApplication>
#include <QFile>

ProgramDirectory::ProgramDirectory()
{
    ExeInfo::setExecutablePath(m_dir.filePath(QStringLiteral("Tarvix")));
}

ProgramDirectory::~ProgramDirectory()
{
    ExeInfo::setExecutablePath({});
}

bool ProgramDirectory::copyInstalledDatabase()
{
    return m_dir.isValid() && QFile::copy(installedDatabase(), m_dir.filePath(QStringLiteral("jconfig.ABS")));
}

QString ProgramDirectory::installedDatabase()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/jconfig.ABS");
}
