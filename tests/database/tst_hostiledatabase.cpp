#include "CalibrationMaster.h"
#include "Clock.h"
#include "ConfigDatabase.h"
#include "DamagedTrees.h"
#include "Exceptions.h"
#include "InterruptDeadline.h"
#include "MainForm.h"
#include "MessageRecorder.h"
#include "ProfileMaster.h"
#include "ProgramDirectory.h"
#include "TarvixProgram.h"
#include "TestDatabase.h"
#include "TransmissionStend.h"
#include "Watchdog.h"
#include "ui_MainForm.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <sqlite3.h>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace {
enum class Damage { EveryChildAtOne, OneChildDropped };

const QString counted = QStringLiteral("Big");

// A library of three thousand names: enough for a root with children to lose.
const QStringList threeThousandNames{
    "insert into ProfNames (Name) select 'Curve number ' || n from (with recursive r(n) as "
    "(select 1 union all select n + 1 from r where n < 3000) select n from r)"};

// The points view counts a table first: over a tree whose children are all one page, the count
// is one step of the engine that visits that page for hours.
const QStringList pointsCountingFirst{
    "create table Big (n)", "alter table points rename to CurvePoints",
    "create view points as select * from CurvePoints where (select count(*) from Big) >= 0"};

// A view whose rows come only after a count of a million numbers, about a third of a second, in
// far fewer steps than the step budget and, with the program's clock set, within the time budget.
QStringList slowToStart(const QString &table)
{
    const QString renamed = table + QStringLiteral("Rows");
    return {QStringLiteral("alter table %1 rename to %2").arg(table, renamed),
            QStringLiteral("create view %1 as select * from %2 where (with recursive r(n) as "
                           "(select 0 union all select n + 1 from r where n < 1000000) "
                           "select count(*) from r) > 0")
                .arg(table, renamed)};
}

// Valid files with a table the program never reads, each beyond what one of the program's own
// statements may cost: more engine steps, a longer value, more instructions.
const QStringList eightColumnsOfTwoMillionRows{
    "create table Log (A integer not null, B integer not null, C integer not null, "
    "D integer not null, E integer not null, F integer not null, G integer not null, "
    "H integer not null)",
    "insert into Log select n, n, n, n, n, n, n, n from (with recursive r(n) as "
    "(select 1 union all select n + 1 from r where n < 2000000) select n from r)"};

const QStringList longTextsInANumberColumn{
    "create table Notes (Value integer)",
    "insert into Notes select replace(hex(zeroblob(50000)), '0', 'x') from (with recursive r(n) as "
    "(select 1 union all select n + 1 from r where n < 10) select n from r)"};

QStringList twoHundredColumns()
{
    QStringList columns;
    for (int c = 0; c < 200; ++c)
        columns.append(QStringLiteral("C%1 integer").arg(c));
    return {QStringLiteral("create table Wide (%1)").arg(columns.join(QStringLiteral(", "))),
            QStringLiteral("insert into Wide (C0, C199) values ('text', 'text')")};
}

QString deadlineNote(const QString &file, const QString &seconds)
{
    return QStringLiteral("The database file '%1' could not be read within %2 s.")
        .arg(QDir::toNativeSeparators(file), seconds);
}

int damage(Damage kind, const QString &file, QString &error)
{
    switch (kind) {
    case Damage::EveryChildAtOne:
        return pointEveryChildAtOne(file, counted, 4, error);
    case Damage::OneChildDropped:
        return dropOneChild(file, QStringLiteral("ProfNames"), error);
    }
    return 0;
}
} // namespace

Q_DECLARE_METATYPE(Damage)

class TestHostileDatabase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void damagedTreeEndsStartup_data();
    void damagedTreeEndsStartup();
    void validFileStarts_data();
    void validFileStarts();
    void slowStartupReadIsInterrupted_data();
    void slowStartupReadIsInterrupted();
    void nothingBesideTheFileHoldsStartup_data();
    void nothingBesideTheFileHoldsStartup();
    void pipeSwappedInAtThePath();
    void pathCharacters_data();
    void pathCharacters();
    void schemaIsReadUnderTheStatementsBounds();
    void deadlineEndsWithStartupRead_data();
    void deadlineEndsWithStartupRead();
    void longStepIsInterrupted();
    void libraryLength_data();
    void libraryLength();

private:
    QString databaseFile() const { return m_dir->filePath(QStringLiteral("jconfig.ABS")); }

    std::unique_ptr<ProgramDirectory> m_dir;
    std::unique_ptr<MessageRecorder> m_recorder;
};

void TestHostileDatabase::init()
{
    m_dir = std::make_unique<ProgramDirectory>();
    QVERIFY(m_dir->isValid());
    Clock::setTickCount(1000);
    Clock::setTimeOfDay(QTime(10, 0));
    m_recorder = std::make_unique<MessageRecorder>();
}

void TestHostileDatabase::cleanup()
{
    ConfigDatabase::setStartupDeadline(ConfigDatabase::StartupDeadlineMs);
    m_recorder.reset();
    m_dir.reset();
}

void TestHostileDatabase::damagedTreeEndsStartup_data()
{
    QTest::addColumn<QStringList>("extraSql");
    QTest::addColumn<Damage>("kind");
    QTest::addColumn<QString>("fault"); // %1: the page the damage is about

    QTest::newRow("every child one page, counted by the points view")
        << pointsCountingFirst << Damage::EveryChildAtOne << "2nd reference to page %1";
    QTest::newRow("a child dropped from the library")
        << threeThousandNames << Damage::OneChildDropped << "Page %1 is never used";
}

// Said at once with the engine's words, before any table is read.
void TestHostileDatabase::damagedTreeEndsStartup()
{
    QFETCH(QStringList, extraSql);
    QFETCH(Damage, kind);
    QFETCH(QString, fault);
    QCOMPARE(makeDatabase(m_dir->path(), extraSql), QString());
    QString error;
    const int page = damage(kind, databaseFile(), error);
    QVERIFY2(page > 0, qPrintable(error));
    {
        const Watchdog watchdog(std::chrono::seconds(15), "start-up on a damaged tree");
        QVERIFY(!CreateWindows());
    }
    QCOMPARE(m_recorder->messages.size(), 1);
    const QString text = m_recorder->texts().first();
    QVERIFY2(text.startsWith(QLatin1String("ABSDatabase: ")), qPrintable(text));
    QVERIFY2(text.contains(fault.arg(page)), qPrintable(text));
    QVERIFY(!MForm && !TransMain && !ProfMasterForm && !MasterForm);
}

void TestHostileDatabase::validFileStarts_data()
{
    QTest::addColumn<QStringList>("extraSql");

    QTest::newRow("two million rows of eight columns") << eightColumnsOfTwoMillionRows;
    QTest::newRow("long texts in a number column") << longTextsInANumberColumn;
    QTest::newRow("two hundred columns") << twoHundredColumns();
}

// The structure check reads the whole file, what the program never reads included: within the
// deadline it is bounded by nothing else.
void TestHostileDatabase::validFileStarts()
{
    QFETCH(QStringList, extraSql);
    QCOMPARE(makeDatabase(m_dir->path(), extraSql), QString());
    bool started = false;
    {
        const Watchdog watchdog(std::chrono::seconds(30), "start-up on a large valid file");
        started = CreateWindows();
    }
    const auto destroy = qScopeGuard([] { DestroyWindows(); });
    QVERIFY2(started, qPrintable(m_recorder->texts().join(QLatin1Char('\n'))));
    QVERIFY(m_recorder->messages.isEmpty());
}

void TestHostileDatabase::slowStartupReadIsInterrupted_data()
{
    QTest::addColumn<QStringList>("extraSql");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<QString>("seconds"); // the deadline as the box says it
    QTest::addColumn<QString>("component"); // empty: whichever statement the deadline meets

    QTest::newRow("every statement slow")
        << slowToStart("points") + slowToStart("SensorProfile") + slowToStart("ProfNames") << 200
        << "0.2" << "";
    QTest::newRow("the library slow") << slowToStart("ProfNames") << 200 << "0.2" << "";
    QTest::newRow("the structure check of a large file")
        << eightColumnsOfTwoMillionRows << 10 << "0.01" << "ABSDatabase";
}

// Statements that each keep within their own budgets still end the start-up at the deadline of
// the whole read, shortened here so that the test does not wait for it. The program's clock
// stands still: only the real time of the deadline can stop them. The box says which file could
// not be read in time, beside the engine's word.
void TestHostileDatabase::slowStartupReadIsInterrupted()
{
    QFETCH(QStringList, extraSql);
    QFETCH(int, deadlineMs);
    QFETCH(QString, seconds);
    QFETCH(QString, component);
    QCOMPARE(makeDatabase(m_dir->path(), extraSql), QString());
    ConfigDatabase::setStartupDeadline(deadlineMs);
    QElapsedTimer elapsed;
    elapsed.start();
    {
        const Watchdog watchdog(std::chrono::seconds(15), "start-up on slow statements");
        QVERIFY(!CreateWindows());
    }
    QCOMPARE(m_recorder->messages.size(), 1);
    const QString text = m_recorder->texts().first();
    QVERIFY2(text.section(QLatin1Char('\n'), 0, 0).endsWith(QLatin1String(": interrupted")),
             qPrintable(text));
    if (!component.isEmpty())
        QVERIFY2(text.startsWith(component + QLatin1String(": ")), qPrintable(text));
    QCOMPARE(text.section(QLatin1Char('\n'), 1), deadlineNote(databaseFile(), seconds));
    // Within seconds, whatever the load: the watchdog above is what catches a start-up that hangs.
    QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
}

void TestHostileDatabase::nothingBesideTheFileHoldsStartup_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("pipe");

    QTest::newRow("a named pipe as the journal") << "-journal" << true;
    QTest::newRow("a named pipe as the write-ahead log") << "-wal" << true;
    QTest::newRow("a named pipe as the shared memory") << "-shm" << true;
    // The file is taken as it stands: the engine neither rolls the journal back nor refuses it.
    QTest::newRow("a journal a killed writer left") << "-journal" << false;
}

// The program never writes the file, so nothing beside it is looked at: a pipe there would hold
// the opening until someone writes to it.
void TestHostileDatabase::nothingBesideTheFileHoldsStartup()
{
    QFETCH(QString, suffix);
    QFETCH(bool, pipe);
    QCOMPARE(makeDatabase(m_dir->path()), QString());
    const QString beside = databaseFile() + suffix;
    if (pipe) {
        QCOMPARE(mkfifo(QFile::encodeName(beside).constData(), 0600), 0);
    } else {
        QFile journal(beside);
        QVERIFY(journal.open(QIODevice::WriteOnly));
        // A journal's header, as a writer killed in the middle of a change leaves it.
        journal.write(QByteArray::fromHex("d9d505f920a163d7") + QByteArray(504, '\x01'));
    }
    bool started = false;
    {
        const Watchdog watchdog(std::chrono::seconds(15), "start-up beside a named pipe");
        started = CreateWindows();
    }
    const auto destroy = qScopeGuard([] { DestroyWindows(); });
    QVERIFY2(started, qPrintable(m_recorder->texts().join(QLatin1Char('\n'))));
    QCOMPARE(MForm->ui->ProfComboBox->itemText(0), QStringLiteral("Linear"));
}

// A pipe swapped in for the file while it is opened is refused, whenever the swap comes: only an
// open that waits for a writer could hold the start-up.
void TestHostileDatabase::pipeSwappedInAtThePath()
{
    QCOMPARE(makeDatabase(m_dir->path()), QString());
    const QByteArray file = QFile::encodeName(databaseFile());
    const QByteArray other = QFile::encodeName(m_dir->filePath(QStringLiteral("pipe")));
    QCOMPARE(mkfifo(other.constData(), 0600), 0);
    const auto exchange = [&] {
        return renameat2(AT_FDCWD, file.constData(), AT_FDCWD, other.constData(), RENAME_EXCHANGE);
    };
    QVERIFY2(exchange() == 0 && exchange() == 0, "the file system swaps no names");
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        while (!stop)
            exchange();
    });
    const auto join = qScopeGuard([&] {
        stop = true;
        swapper.join();
    });
    const Watchdog watchdog(std::chrono::seconds(60), "openings while a pipe is swapped in");
    int opened = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        ConfigDatabase db;
        try {
            db.Open(databaseFile());
            ++opened;
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.Message().startsWith(QLatin1String("ABSDatabase: ")), qPrintable(e.Message()));
        }
    }
    qInfo("%d of 200 openings found the file", opened);
}

void TestHostileDatabase::pathCharacters_data()
{
    QTest::addColumn<QString>("folder");

    QTest::newRow("space") << "a folder";
    QTest::newRow("what a URI's query and fragment start with") << "what?for#now";
    QTest::newRow("an escape's own sign") << "100%25 sure";
    QTest::newRow("letters beyond ASCII") << "Kalibrierung é ü";
}

// The file is handed to the engine as a URI: any folder name reaches the same file.
void TestHostileDatabase::pathCharacters()
{
    QFETCH(QString, folder);
    const QString dir = m_dir->filePath(folder);
    QVERIFY(QDir().mkdir(dir));
    QCOMPARE(makeDatabase(dir), QString());
    ConfigDatabase db;
    db.Open(dir + QStringLiteral("/jconfig.ABS"));
    QSqlQuery query(db.database());
    db.OpenQuery(query, QStringLiteral("Probe"), QStringLiteral("select * from ProfNames"),
                 {QStringLiteral("Name")});
    QVERIFY(query.next());
}

// The bounds are lifted for the structure check only after the schema is read: a statement of the
// schema longer than a value may be is refused as before, though the check reads values as long.
void TestHostileDatabase::schemaIsReadUnderTheStatementsBounds()
{
    QCOMPARE(makeDatabase(m_dir->path(),
                          {QStringLiteral("create view Long as select '%1' as Text")
                               .arg(QString(5000, QLatin1Char('x')))}),
             QString());
    QVERIFY(!CreateWindows());
    QCOMPARE(m_recorder->texts(), QStringList{"ABSDatabase: string or blob too big"});
}

void TestHostileDatabase::deadlineEndsWithStartupRead_data()
{
    QTest::addColumn<bool>("readEnded");

    QTest::newRow("later loads keep to their budgets") << true;
    QTest::newRow("a statement after the deadline, between interrupts") << false;
}

// The deadline passes while no statement runs; the next one is stopped, unless the start-up read
// has ended before.
void TestHostileDatabase::deadlineEndsWithStartupRead()
{
    QFETCH(bool, readEnded);
    QCOMPARE(makeDatabase(m_dir->path()), QString());
    ConfigDatabase::setStartupDeadline(100);
    ConfigDatabase db;
    db.Open(databaseFile());
    if (readEnded)
        db.EndStartupRead();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QSqlQuery query(db.database());
    try {
        db.OpenQuery(query, QStringLiteral("Probe"), QStringLiteral("select * from ProfNames"),
                     {QStringLiteral("Name")});
        QVERIFY(query.next());
        QVERIFY(readEnded);
    } catch (const EDatabaseError &e) {
        QVERIFY(!readEnded);
        QCOMPARE(e.Message(),
                 QStringLiteral("Probe: interrupted\n") + deadlineNote(databaseFile(), "0.1"));
    }
}

// One step that would visit a page for hours stops soon after the deadline: the engine is
// interrupted from the deadline's thread while this one is inside the step.
void TestHostileDatabase::longStepIsInterrupted()
{
    QCOMPARE(makeDatabase(m_dir->path(), {"create table Big (n)"}), QString());
    QString error;
    QVERIFY2(pointEveryChildAtOne(databaseFile(), counted, 4, error) > 0, qPrintable(error));
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(databaseFile()).constData(), &db,
                             SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    const auto closeDb = qScopeGuard([db] { sqlite3_close(db); });
    sqlite3_stmt *count = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "select count(*) from Big", -1, &count, nullptr), SQLITE_OK);
    const auto finalize = qScopeGuard([count] { sqlite3_finalize(count); });
    QElapsedTimer elapsed;
    elapsed.start();
    int result = SQLITE_OK;
    {
        const Watchdog watchdog(std::chrono::seconds(30), "a count of a tree without end");
        const InterruptDeadline deadline(
            db, InterruptDeadline::Clock::now() + std::chrono::milliseconds(100));
        result = sqlite3_step(count);
    }
    QCOMPARE(result, SQLITE_INTERRUPT);
    QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
}

void TestHostileDatabase::libraryLength_data()
{
    QTest::addColumn<int>("names");
    QTest::addColumn<QString>("error");

    const int bound = ConfigDatabase::MaxCurveNames;
    QTest::newRow("as many as the bound") << bound << "";
    QTest::newRow("one more") << bound + 1
                              << QStringLiteral("ProfNames: more than %1 curve names").arg(bound);
}

void TestHostileDatabase::libraryLength()
{
    QFETCH(int, names);
    QFETCH(QString, error);
    // The installation's library is emptied so that the count is the test's.
    QCOMPARE(makeDatabase(m_dir->path(),
                          {"delete from ProfNames",
                           QStringLiteral("insert into ProfNames (Name) select 'Curve ' || n from "
                                          "(with recursive r(n) as (select 1 union all select "
                                          "n + 1 from r where n < %1) select n from r)")
                               .arg(names)}),
             QString());
    const bool started = CreateWindows();
    const auto destroy = qScopeGuard([] { DestroyWindows(); });
    QCOMPARE(started, error.isEmpty());
    if (started) {
        QCOMPARE(MForm->ui->ProfComboBox->count(), names);
        QCOMPARE(MForm->ui->ProfComboBox->itemText(names - 1),
                 QStringLiteral("Curve %1").arg(names));
        QVERIFY(m_recorder->messages.isEmpty());
    } else {
        QCOMPARE(m_recorder->texts(), QStringList{error});
    }
}

QTEST_MAIN(TestHostileDatabase)
#include "tst_hostiledatabase.moc"
