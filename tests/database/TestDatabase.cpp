/*
 * Writes the test database by piping the installation's SQL file, then each extra statement, into
 * the sqlite3 command-line shell. The shell's -bail makes the first failing statement end it with
 * a non-zero exit, and its error output becomes the returned message.
 */
#include "TestDatabase.h"

#include <QFile>
#include <QProcess>

QString makeDatabase(const QString &dir, const QStringList &extraSql)
{
    QFile sql(QStringLiteral(TARVIX_JCONFIG_SQL));
    if (!sql.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + sql.fileName();
    const QString file = dir + QStringLiteral("/jconfig.ABS");
    // Removing an earlier file means the statements always start on an empty database.
    QFile::remove(file);
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), file});
    if (!sqlite.waitForStarted())
        return QStringLiteral("sqlite3 does not start");
    // One transaction: a file sync per statement would make every test wait.
    sqlite.write("BEGIN;\n" + sql.readAll());
    for (const QString &statement : extraSql)
        sqlite.write(statement.toUtf8() + ";\n");
    sqlite.write("COMMIT;\n");
    sqlite.closeWriteChannel();
    if (!sqlite.waitForFinished(60000) || sqlite.exitCode() != 0)
        return QString::fromUtf8(sqlite.readAllStandardError());
    return {};
}
