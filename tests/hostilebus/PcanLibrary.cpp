/*
 * Loads PCAN_USB.so from the program's own directory and resolves six CAN_ functions. If the file
 * fails to load or any function is missing, module is closed and left null.
 */
#include "PcanLibrary.h"

#include <QCoreApplication>

#include <dlfcn.h>

namespace {

template <typename Fn>
void bind(void *module, const char *name, Fn *&slot)
{
    // Null when the symbol is absent; the constructor checks all six afterwards.
    slot = reinterpret_cast<Fn *>(dlsym(module, name));
}

} // namespace

PcanLibrary::PcanLibrary()
{
    const QByteArray file = (QCoreApplication::applicationDirPath() + QStringLiteral("/PCAN_USB.so")).toLocal8Bit();
    // RTLD_NOW resolves every symbol at load time; RTLD_LOCAL keeps them out of the global
    // namespace.
    module = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return;
    bind(module, "CAN_Init", initFn);
    bind(module, "CAN_Close", closeFn);
    bind(module, "CAN_Write", writeFn);
    bind(module, "CAN_ReadEx", readExFn);
    bind(module, "CAN_Status", statusFn);
    bind(module, "CAN_VersionInfo", versionFn);
    if (!initFn || !closeFn || !writeFn || !readExFn || !statusFn || !versionFn) {
        dlclose(module);
        module = nullptr;
    }
}

PcanLibrary::~PcanLibrary()
{
    if (module)
        dlclose(module);
}

QByteArray PcanLibrary::versionInfo(int *result) const
{
    // The zeroed buffer ends in a terminator even when the call writes nothing, and QByteArray
    // stops at the first zero byte.
    char text[256] = {};
    *result = versionFn(text);
    return QByteArray(text);
}
