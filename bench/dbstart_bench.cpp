// The start-up on the installation's database and on valid files with a large table the program
// never reads: how long the main window's construction takes and how long the database's opening
// (the file and its structure check) takes, against the bare engine opening the same file and
// reading the program's tables in the same run. The times are figures of the machine, printed for
// the reader; the run fails only when a valid file is refused.
#include "ConfigDatabase.h"
#include "Exceptions.h"
#include "MessageRecorder.h"
#include "ProgramDirectory.h"
#include "TarvixProgram.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// One file to measure: its name in the table, and the statements makeDatabase runs on a fresh
// database besides the installation's own; an empty list leaves the installation's database as it
// is.
struct Case
{
    QString name;
    QStringList extraSql;
};

// One run's three times in milliseconds; refusal stays empty unless CreateWindows returned false,
// and then holds the recorded messages on one line.
struct Times
{
    double bareMs = 0;
    double openMs = 0;
    double startMs = 0;
    QString refusal;
};

// A recursive query yielding the integers 1 to count, e.g. 1, 2, 3 for 3; with a count below 1 it
// still yields 1, so the callers only use it for positive counts.
QString numbersUpTo(qint64 count)
{
    return QStringLiteral("(with recursive r(n) as (select 1 union all select n + 1 from r "
                          "where n < %1) select n from r)")
        .arg(count);
}

// The installation's database always comes first; a large table of small text rows and one of
// random blobs are added only when their counts are positive, e.g. the default 6,000,000 rows give
// one case with a Log table and none with Attachments.
QList<Case> cases(qint64 rows, qint64 valueRows, int valueBytes)
{
    QList<Case> all{{QStringLiteral("installation's database"), {}}};
    if (rows > 0)
        all.append({QStringLiteral("%1 small rows").arg(rows),
                    {"create table Log (ID integer primary key, Entry text not null, Value integer)",
                     "insert into Log (Entry, Value) select 'Entry number ' || n || ' of the log', "
                     "n from " + numbersUpTo(rows)}});
    if (valueRows > 0)
        all.append({QStringLiteral("%1 values of %2 bytes").arg(valueRows).arg(valueBytes),
                    {"create table Attachments (ID integer primary key, Content blob)",
                     QStringLiteral("insert into Attachments (Content) select randomblob(%1) from ")
                             .arg(valueBytes) + numbersUpTo(valueRows)}});
    return all;
}

// Drops the file's pages from the page cache, so that the next read comes from the disk.
void evict(const QString &file)
{
    // A file that cannot be opened is left as it is; the data is synced first so that no dirty
    // page stays cached when the advice is given.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The engine alone: the file opened read-only and the rows of the start-up's statements read.
double bareRead(const QString &file)
{
    // The timer covers the open, every row stepped through and the close, so the figure is
    // comparable with the program's whole opening; a statement that fails to prepare is finalized
    // while still null and adds only its prepare time.
    QElapsedTimer timer;
    timer.start();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (const char *sql : {"select * from points where ConfigID = 1 order by PointNumber",
                            "select * from SensorProfile order by ID",
                            "Select * from ProfNames order by ID",
                            "select * from points where ConfigID = 0 order by PointNumber"}) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW) {
            }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return msSince(timer);
}

double databaseOpening(const QString &file)
{
    QElapsedTimer timer;
    timer.start();
    // A refused file still yields a time; the refusal itself is caught by the window start below
    // and reported there.
    try {
        ConfigDatabase db;
        db.Open(file);
        db.EndStartupRead();
    } catch (const EDatabaseError &) {
    }
    return msSince(timer);
}

// With cold set, each of the three steps starts from the disk; without it the bare read warms the
// page cache for the two steps after it.
Times measure(const QString &file, bool cold)
{
    Times times;
    if (cold)
        evict(file);
    times.bareMs = bareRead(file);
    if (cold)
        evict(file);
    times.openMs = databaseOpening(file);
    if (cold)
        evict(file);
    // The recorder exists before CreateWindows so that its texts can explain a refused start;
    // DestroyWindows runs whether or not the start succeeded.
    const MessageRecorder recorder;
    QElapsedTimer timer;
    timer.start();
    const bool started = CreateWindows();
    times.startMs = msSince(timer);
    DestroyWindows();
    if (!started)
        times.refusal = recorder.texts().join(QLatin1String(" / ")).replace(QLatin1Char('\n'), ' ');
    return times;
}

// For an even count this takes the upper of the two middle values, e.g. index 2 of 4 sorted
// values; an empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({{"rows", "Small rows of the large table (0: none).", "n", "6000000"},
                       {"value-rows", "Large values of the other large table (0: none).", "n", "0"},
                       {"value-bytes", "Bytes of each large value.", "n", "100000"},
                       {"repeat", "Runs of each file; the median is printed.", "n", "3"},
                       {"cold", "Drops the file from the page cache before each run."}});
    parser.process(app);
    // At least one run, so the medians below never see an empty list.
    const int repeat = std::max(1, parser.value("repeat").toInt());
    const bool cold = parser.isSet("cold");
    int refused = 0;
    std::printf("%-32s %10s %10s %10s %12s  %s\n", "file", "MB", "bare ms", "open ms",
                "start ms", "outcome");
    for (const Case &c : cases(parser.value("rows").toLongLong(),
                               parser.value("value-rows").toLongLong(),
                               parser.value("value-bytes").toInt())) {
        // Each case gets its own fresh directory; makeDatabase returns an error text, empty on
        // success, and a failure ends the whole run with 2 before any later case.
        const ProgramDirectory dir;
        const QString error = makeDatabase(dir.path(), c.extraSql);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(c.name), qPrintable(error));
            return 2;
        }
        const QString file = dir.filePath(QStringLiteral("jconfig.ABS"));
        QList<double> bare, open, start;
        QString refusal;
        for (int run = 0; run < repeat; ++run) {
            const Times times = measure(file, cold);
            bare.append(times.bareMs);
            open.append(times.openMs);
            start.append(times.startMs);
            // The last non-empty refusal of the runs is kept, and the case counts once in refused
            // however many of its runs were refused.
            if (!times.refusal.isEmpty())
                refusal = times.refusal;
        }
        refused += refusal.isEmpty() ? 0 : 1;
        // MB is the file's size divided by 1,000,000, read after the runs.
        std::printf("%-32s %10.0f %10.1f %10.1f %12.1f  %s\n", qPrintable(c.name),
                    double(QFileInfo(file).size()) / 1e6, median(bare), median(open),
                    median(start), refusal.isEmpty() ? "started" : qPrintable(refusal));
    }
    // Only refusals fail the run; slow times never do.
    return refused == 0 ? 0 : 1;
}
