#pragma once

#include <QString>
#include <QStringList>

// Writes <dir>/jconfig.ABS from the installation's SQL followed by extra statements, as the build
// does. Returns an empty string, or what went wrong.
QString makeDatabase(const QString &dir, const QStringList &extraSql = {});
