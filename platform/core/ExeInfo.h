#pragma once

#include <QString>

// The executable's version information and where it lives. Tests point the executable's
// path into a temporary directory so that the database and settings file are their own.
class ExeInfo
{
public:
    static QString ProductName();
    static QString FileVersion();

    static QString executablePath();
    static QString executableDir();
    static void setExecutablePath(const QString &path); // empty: the real one again
};
