#include "ConfigDatabase.h"

#include "Clock.h"
#include "Exceptions.h"
#include "ImmutableFileVfs.h"
#include "InterruptDeadline.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace {

// A row of the narrowest statement takes six steps, so the clock is looked at for every row: a
// row that costs much time in few steps still ends the statement near its time budget. The
// engine calls the handler at its loops' jumps only: one expression that runs long by itself is
// not stopped (the limits below keep it short). The checks make a statement of cheap steps about
// a third slower, a tenth of a second at the step budget's end.
constexpr int StepsPerCheck = 4;

// The engine looks at the budgets only between its steps, so what one step may cost is bounded
// as well: the length of a value (a schema's statement included), of a LIKE pattern and of a
// compiled statement. The installation's widest column holds 80 characters, its statements
// compile to 40 instructions and its schema's are under 300 bytes; at these bounds the costliest
// step found, a hundred trim() calls on values of the maximum length, takes a quarter of a second.
constexpr int MaxValueBytes = 4096;
constexpr int MaxPatternBytes = 100;
constexpr int MaxInstructions = 1000;

// The structure check names the first fault it finds: one line is enough to say the file is
// damaged, and the check ends there.
constexpr int StructureFaultsShown = 1;

quint32 timeBudgetMs = ConfigDatabase::TimeBudgetMs;
int startupDeadlineMs = ConfigDatabase::StartupDeadlineMs;

// printf (format is its other name) repeats a %c as often as the precision asks before it finds
// the result too long: one call takes seconds whatever the length limit.
bool unboundedFunction(const char *name)
{
    return name && (sqlite3_stricmp(name, "printf") == 0 || sqlite3_stricmp(name, "format") == 0);
}

void limitCosts(sqlite3 *connection)
{
    sqlite3_limit(connection, SQLITE_LIMIT_LENGTH, MaxValueBytes);
    sqlite3_limit(connection, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, MaxPatternBytes);
    sqlite3_limit(connection, SQLITE_LIMIT_VDBE_OP, MaxInstructions);
}

// Back to the engine's own bound (a value over its hard limit is cut to it).
void liftLimit(sqlite3 *connection, int limit)
{
    if (connection)
        sqlite3_limit(connection, limit, std::numeric_limits<int>::max());
}

// The file opened through the engine's URI, so that it is read by the immutable file access.
QString engineUri(const QString &fileName)
{
    QUrl uri = QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath());
    uri.setQuery(QStringLiteral("vfs=") + QLatin1String(ImmutableFileVfs::name()));
    return uri.toString(QUrl::FullyEncoded);
}

QString engineText(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed();
}

// What a path that is no regular file is, for the message that names it.
QString kindOf(const QFileInfo &info)
{
    if (info.isDir())
        return QStringLiteral("a directory");
    return QStringLiteral("not a regular file");
}

std::optional<int> fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(whole);
}

std::optional<int> fromLongLong(qlonglong value)
{
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

std::optional<int> fromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qlonglong whole = trimmed.toLongLong(&ok);
    if (ok)
        return fromLongLong(whole);
    const double number = trimmed.toDouble(&ok);
    return ok ? fromDouble(number) : std::nullopt;
}

} // namespace

ConfigDatabase::ConfigDatabase()
    : m_connectionName(QLatin1String(Name) + QUuid::createUuid().toString(QUuid::Id128))
{
}

ConfigDatabase::~ConfigDatabase()
{
    // The deadline's thread must not interrupt a closed connection.
    m_deadline.reset();
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

void ConfigDatabase::Open(const QString &fileName)
{
    const auto deadline =
        InterruptDeadline::Clock::now() + std::chrono::milliseconds(startupDeadlineMs);
    m_deadline.reset();
    m_fileName = fileName;
    m_deadlineMs = startupDeadlineMs;
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
                          ? QSqlDatabase::database(m_connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.close();
    db.setDatabaseName(engineUri(fileName));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    if (!db.open())
        throw EDatabaseError(openingFailure(engineText(db.lastError())));
    if (sqlite3 *handle = connection()) {
        installBudgets(handle);
        m_deadline = std::make_unique<InterruptDeadline>(handle, deadline);
    }
    checkStructure();
}

// The engine opens only a regular file and never creates one; what the path holds instead is said
// as it is found after the refusal.
QString ConfigDatabase::openingFailure(const QString &engineText) const
{
    const QFileInfo info(m_fileName);
    if (!info.exists())
        return QStringLiteral("%1: Database file '%2' does not exist")
            .arg(QLatin1String(Name), m_fileName);
    if (!info.isFile())
        return QStringLiteral("%1: Database file '%2' is %3")
            .arg(QLatin1String(Name), m_fileName, kindOf(info));
    return QLatin1String(Name) + QLatin1String(": ") + engineText;
}

void ConfigDatabase::EndStartupRead()
{
    m_deadline.reset();
}

// A damaged tree is otherwise read without an error: a child page dropped from an interior page
// loses its rows silently, and one referred to twice is read again and again. The check visits
// every page once, those of tables the program never reads included, so its time grows with the
// file: the start-up deadline alone bounds it. Its steps are the engine's own whatever the file
// holds, so the bounds on one step of the program's statements are lifted for it, once the schema
// has been read under them: its program grows with the schema, and it reads the file's values.
void ConfigDatabase::checkStructure()
{
    const QString component = QLatin1String(Name);
    sqlite3 *handle = connection();
    m_budgeted = false;
    const auto restore = qScopeGuard([this, handle] {
        m_budgeted = true;
        if (handle)
            limitCosts(handle);
    });
    if (handle)
        ImmutableFileVfs::readAhead(handle, [this] { return pastDeadline(); });
    QSqlQuery query(database());
    liftLimit(handle, SQLITE_LIMIT_VDBE_OP);
    prepare(query, component, QStringLiteral("pragma quick_check(%1)").arg(StructureFaultsShown));
    liftLimit(handle, SQLITE_LIMIT_LENGTH);
    run(query, component, {});
    QStringList faults;
    while (query.next())
        faults.append(query.value(0).toString());
    CheckRowsRead(query, component);
    // A walk cut short by the deadline finds the pages it did not reach unused.
    if (pastDeadline())
        throw failure(component, QStringLiteral("interrupted"));
    if (faults != QStringList{QStringLiteral("ok")})
        throw failure(component, faults.join(QLatin1Char('\n')));
}

void ConfigDatabase::CheckRowsRead(const QSqlQuery &query, const QString &component) const
{
    if (query.lastError().isValid())
        throw failure(component, engineText(query.lastError()));
}

EDatabaseError ConfigDatabase::failure(const QString &component, const QString &text) const
{
    QString message = component + QLatin1String(": ") + text;
    if (pastDeadline())
        message += QStringLiteral("\nThe database file '%1' could not be read within %2 s.")
                       .arg(m_fileName, QString::number(m_deadlineMs / 1000.0));
    return EDatabaseError(message);
}

QSqlDatabase ConfigDatabase::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

sqlite3 *ConfigDatabase::connection() const
{
    const QVariant handle = database().driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

void ConfigDatabase::installBudgets(sqlite3 *connection)
{
    limitCosts(connection);
    sqlite3_progress_handler(
        connection, StepsPerCheck,
        [](void *self) -> int { return static_cast<ConfigDatabase *>(self)->overBudget() ? 1 : 0; },
        this);
    sqlite3_set_authorizer(
        connection,
        [](void *self, int action, const char *, const char *detail, const char *, const char *) {
            return static_cast<ConfigDatabase *>(self)->authorize(action, detail);
        },
        this);
}

bool ConfigDatabase::overBudget()
{
    m_stepsLeft -= StepsPerCheck;
    return (m_budgeted && m_stepsLeft < 0) || overTime() || pastDeadline();
}

bool ConfigDatabase::overTime() const
{
    // The tick count wraps: the time taken is the unsigned difference.
    return m_budgeted && Clock::GetTickCount() - m_startedAt >= m_timeBudgetMs;
}

bool ConfigDatabase::pastDeadline() const
{
    return m_deadline && m_deadline->expired();
}

int ConfigDatabase::authorize(int action, const char *detail)
{
    if (action == SQLITE_FUNCTION && unboundedFunction(detail))
        return SQLITE_DENY;
    // Compiling counts against the statement's time: views nested in each other are expanded
    // before the first step, for minutes if they are made to.
    if (!overTime() && !pastDeadline())
        return SQLITE_OK;
    m_compileInterrupted = true;
    return SQLITE_DENY;
}

void ConfigDatabase::OpenQuery(QSqlQuery &query, const QString &component, const QString &sql,
                               const QStringList &fields)
{
    prepare(query, component, sql);
    run(query, component, fields);
}

// Compiling counts against the statement's budgets, which start here.
void ConfigDatabase::prepare(QSqlQuery &query, const QString &component, const QString &sql)
{
    query.finish();
    query.setForwardOnly(true);
    m_stepsLeft = StepBudget;
    m_timeBudgetMs = timeBudgetMs;
    m_startedAt = Clock::GetTickCount();
    m_compileInterrupted = false;
    // An interrupt that came between two statements is not seen by the next one.
    if (pastDeadline())
        throw failure(component, QStringLiteral("interrupted"));
    if (!query.prepare(sql)) {
        // The engine names the refusal that stopped the compiling, not the time.
        throw failure(component, m_compileInterrupted ? QStringLiteral("interrupted")
                                                      : engineText(query.lastError()));
    }
}

void ConfigDatabase::run(QSqlQuery &query, const QString &component, const QStringList &fields)
{
    if (!query.exec())
        throw failure(component, engineText(query.lastError()));
    const QSqlRecord record = query.record();
    for (const QString &field : fields) {
        if (record.indexOf(field) < 0) {
            query.finish();
            throw EDatabaseError(
                QStringLiteral("%1: Field '%2' not found").arg(component, field));
        }
    }
}

void ConfigDatabase::setTimeBudget(quint32 ms)
{
    timeBudgetMs = ms;
}

void ConfigDatabase::setStartupDeadline(int ms)
{
    startupDeadlineMs = ms;
}

std::optional<int> ConfigDatabase::IntegerValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return fromLongLong(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toULongLong() <= quint64(std::numeric_limits<int>::max())
                   ? std::optional<int>(int(value.toULongLong()))
                   : std::nullopt;
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    case QMetaType::QString:
        return fromText(value.toString());
    default:
        return std::nullopt; // NULL, blobs
    }
}
