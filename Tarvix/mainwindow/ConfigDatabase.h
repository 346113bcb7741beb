#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QSqlQuery;

// The configuration database: an existing SQLite file opened read-only by path, never created.
// Every failure is an EDatabaseError whose text starts with the failing component's name.
class ConfigDatabase
{
public:
    static constexpr const char *Name = "ABSDatabase";
    static constexpr const char *DefaultFileName = "jconfig.ABS";

    ConfigDatabase();
    ~ConfigDatabase();
    ConfigDatabase(const ConfigDatabase &) = delete;
    ConfigDatabase &operator=(const ConfigDatabase &) = delete;

    void Open(const QString &fileName);
    QString FileName() const { return m_fileName; }
    QSqlDatabase database() const;

    // Runs sql on query, which must then carry every one of fields.
    static void OpenQuery(QSqlQuery &query, const QString &component, const QString &sql,
                          const QStringList &fields);

private:
    QString m_connectionName;
    QString m_fileName;
};
