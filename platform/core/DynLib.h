#pragma once

#include <QString>

// Dynamic libraries loaded by bare name ("PCAN_USB"): <executable dir>/<name>.so first, then
// the system's search. While the executable's path is moved elsewhere (ExeInfo, as tests do),
// only that directory is searched, so a test sees exactly the libraries it put there.
namespace DynLib {

void *load(const QString &bareName);          // null when not found or not loadable
void *symbol(void *module, const char *name); // null when missing
bool free(void *module);                      // dlclose; false when it failed or nothing held

} // namespace DynLib
