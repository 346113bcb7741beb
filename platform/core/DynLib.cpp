/*
 * Loads shared libraries with dlopen. A file beside the executable is tried first, and the
 * loader's own search is used only while the executable path is not overridden. symbol and free
 * check for null before calling dlsym and dlclose.
 */
#include "DynLib.h"

#include "ExeInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <dlfcn.h>

namespace {

bool executableMoved()
{
    return QCoreApplication::instance()
           && ExeInfo::executablePath() != QCoreApplication::applicationFilePath();
}

void *open(const QString &file)
{
    return dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
}

} // namespace

void *DynLib::load(const QString &bareName)
{
    // dlopen reads a name with a slash as a path, so only bare names are accepted.
    if (bareName.isEmpty() || bareName.contains(QLatin1Char('/')))
        return nullptr;
    const QString fileName = bareName + QStringLiteral(".so");
    const QString beside = QDir(ExeInfo::executableDir()).filePath(fileName);
    if (QFile::exists(beside))
        return open(beside);
    return executableMoved() ? nullptr : open(fileName);
}

void *DynLib::symbol(void *module, const char *name)
{
    return module && name ? dlsym(module, name) : nullptr;
}

bool DynLib::free(void *module)
{
    return module && dlclose(module) == 0;
}
