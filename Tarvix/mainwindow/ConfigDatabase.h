#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class EDatabaseError;
class InterruptDeadline;
class QSqlQuery;
class QVariant;
struct sqlite3;

// The configuration database: an existing SQLite file opened read-only by path, never created.
// Every failure is an EDatabaseError whose text starts with the failing component's name.
class ConfigDatabase
{
public:
    static constexpr const char *Name = "ABSDatabase";
    static constexpr const char *DefaultFileName = "jconfig.ABS";
    // Engine steps one statement may take, its rows read included: a view that never ends is
    // stopped with an error instead of holding the start-up. The installation's largest
    // statement takes a few thousand.
    static constexpr int StepBudget = 20'000'000;
    // Milliseconds of the program's clock one statement may take, its compiling and its rows read
    // included: a view whose rows each cost much time in few steps is stopped as well. The
    // installation's statements take a few milliseconds.
    static constexpr quint32 TimeBudgetMs = 3000;

    // Milliseconds of real time the whole start-up read may take, from the opening to
    // EndStartupRead(): the budgets above are looked at between steps only, and one step over a
    // damaged or huge file runs for hours, so past this the connection is interrupted from another
    // thread. The installation's start-up read takes under a millisecond.
    static constexpr int StartupDeadlineMs = 5000;
    // Names the curve library may hold. The installation's holds tens; the bound keeps what a
    // crafted file can make the list hold (each name kept twice while it is filled) to tens of
    // megabytes instead of gigabytes.
    static constexpr int MaxCurveNames = 65536;

    // Tests shorten the time budget; it applies to the statements opened after the change.
    static void setTimeBudget(quint32 ms);
    // Tests shorten the deadline; it applies to the openings after the change.
    static void setStartupDeadline(int ms);

    ConfigDatabase();
    ~ConfigDatabase();
    ConfigDatabase(const ConfigDatabase &) = delete;
    ConfigDatabase &operator=(const ConfigDatabase &) = delete;

    // Opens the file and checks its structure; the start-up read's deadline runs from here. The
    // file is read as it stands: the program never writes it, so no journal beside it is looked
    // for, and a path that holds no regular file is refused without waiting.
    void Open(const QString &fileName);
    // Later statements are bounded by their budgets only.
    void EndStartupRead();
    QString FileName() const { return m_fileName; }
    QSqlDatabase database() const;

    // Runs sql on query, which must then carry every one of fields. The statement and the reading
    // of its rows share one StepBudget and one time budget; a statement over either fails with
    // "interrupted", as does every statement of the start-up read once its deadline has passed;
    // those errors also name the file that could not be read in time.
    // What one step may cost is bounded by the engine's limits on the length of a
    // value, a pattern and a compiled statement; printf and format are refused.
    void OpenQuery(QSqlQuery &query, const QString &component, const QString &sql,
                   const QStringList &fields);
    // A statement stopped while its rows were read is an error, not a shorter result.
    void CheckRowsRead(const QSqlQuery &query, const QString &component) const;

    // An integer column's value as the 32-bit integer it must be: a whole number, or a finite
    // fraction cut towards zero, from a number or its text. Nothing for anything else, or for a
    // value outside the 32-bit range.
    static std::optional<int> IntegerValue(const QVariant &value);

private:
    sqlite3 *connection() const;
    void installBudgets(sqlite3 *connection);
    QString openingFailure(const QString &engineText) const;
    void checkStructure();
    void prepare(QSqlQuery &query, const QString &component, const QString &sql);
    void run(QSqlQuery &query, const QString &component, const QStringList &fields);
    EDatabaseError failure(const QString &component, const QString &text) const;
    bool overBudget();
    bool overTime() const;
    bool pastDeadline() const;
    int authorize(int action, const char *detail);

    QString m_connectionName;
    QString m_fileName;
    long long m_stepsLeft = 0;
    quint32 m_startedAt = 0;
    quint32 m_timeBudgetMs = TimeBudgetMs;
    int m_deadlineMs = StartupDeadlineMs;
    // Off for the structure check, which only the deadline bounds.
    bool m_budgeted = true;
    bool m_compileInterrupted = false;
    std::unique_ptr<InterruptDeadline> m_deadline;
};
