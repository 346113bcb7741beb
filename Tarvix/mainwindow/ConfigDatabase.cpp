#include "ConfigDatabase.h"

#include "Exceptions.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace {
QString engineText(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed();
}
} // namespace

ConfigDatabase::ConfigDatabase()
    : m_connectionName(QLatin1String(Name) + QUuid::createUuid().toString(QUuid::Id128))
{
}

ConfigDatabase::~ConfigDatabase()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

void ConfigDatabase::Open(const QString &fileName)
{
    m_fileName = fileName;
    // SQLite would create a missing file; the installation's database must be there.
    if (!QFileInfo(fileName).isFile())
        throw EDatabaseError(QStringLiteral("%1: Database file '%2' does not exist")
                                 .arg(QLatin1String(Name), fileName));
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
                          ? QSqlDatabase::database(m_connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.close();
    db.setDatabaseName(fileName);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open())
        throw EDatabaseError(QLatin1String(Name) + QLatin1String(": ") + engineText(db.lastError()));
}

QSqlDatabase ConfigDatabase::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

void ConfigDatabase::OpenQuery(QSqlQuery &query, const QString &component, const QString &sql,
                               const QStringList &fields)
{
    query.finish();
    query.setForwardOnly(true);
    if (!query.exec(sql))
        throw EDatabaseError(component + QLatin1String(": ") + engineText(query.lastError()));
    const QSqlRecord record = query.record();
    for (const QString &field : fields) {
        if (record.indexOf(field) < 0) {
            query.finish();
            throw EDatabaseError(
                QStringLiteral("%1: Field '%2' not found").arg(component, field));
        }
    }
}
