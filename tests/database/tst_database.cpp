/*
 * Qt Test cases for the start-up's reading of the configuration database: the sensor catalogue
 * (SensorProfile), the curve library (ProfNames) and the curve points. Each case writes
 * jconfig.ABS in a fresh ProgramDirectory from the installation's SQL plus extra statements. It
 * then makes a TMForm and checks its sensors, list and series, or calls CreateWindows and checks
 * the failure against the exact messages the MessageRecorder caught. init fixes the clock, so the
 * time budgets are deterministic unless a case switches to the system clock.
 */
#include "CalibrationMaster.h"
#include "ConfigDatabase.h"
#include "Exceptions.h"
#include "HostileViews.h"
#include "Clock.h"
#include "MainForm.h"
#include "MessageRecorder.h"
#include "ProgramDirectory.h"
#include "TTimer.h"
#include "TarvixProgram.h"
#include "TestDatabase.h"
#include "ProfileMaster.h"
#include "TransmissionStend.h"
#include "Watchdog.h"
#include "ui_MainForm.h"

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QXYSeries>
#include <QtTest>

#include <sys/stat.h>

using PointList = QList<QPointF>;

class TestDatabase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void catalogueFillsSensorAndMirror();
    void catalogueRowsWithoutSlotAreSkipped();
    void catalogueLaterRowWins();
    void libraryListInIdOrder();
    void emptyLibraryLeavesCurveOne();
    void startupShowsCurveZeroOverCurveOne();
    void curveLoading_data();
    void curveLoading();
    void laterDuplicateRowWins();
    void curveLoadErrorKeepsPoints();
    void startupFailures_data();
    void startupFailures();
    void slowViewStopsStartup_data();
    void slowViewStopsStartup();
    void timeBudgetCoversRowsRead_data();
    void timeBudgetCoversRowsRead();
    void databaseIsNeverCreated();
    void databaseIsOpenedReadOnly();
    void pointValues_data();
    void pointValues();
    void catalogueValues_data();
    void catalogueValues();
    void databasePathThatIsNoFile_data();
    void databasePathThatIsNoFile();

private:
    // The main window on a database made from the installation's SQL plus extra statements.
    std::unique_ptr<TMForm> makeWindow(const QStringList &extraSql = {});

    // Made fresh in init and dropped in cleanup; every database of a case is written inside it.
    std::unique_ptr<ProgramDirectory> m_dir;
    // Catches what the code under test reports; cases expect it empty or holding exactly one
    // expected text.
    std::unique_ptr<MessageRecorder> m_recorder;
};

void TestDatabase::init()
{
    m_dir = std::make_unique<ProgramDirectory>();
    QVERIFY(m_dir->isValid());
    // A fixed tick count and time of day make time budgets independent of the real clock.
    // slowViewStopsStartup and timeBudgetCoversRowsRead change this within the case.
    Clock::setTickCount(1000);
    Clock::setTimeOfDay(QTime(10, 0));
    m_recorder = std::make_unique<MessageRecorder>();
}

void TestDatabase::cleanup()
{
    m_recorder.reset();
    m_dir.reset();
}

std::unique_ptr<TMForm> TestDatabase::makeWindow(const QStringList &extraSql)
{
    const QString error = makeDatabase(m_dir->path(), extraSql);
    // qFatal ends the whole run, not only this case, since no window could be checked without the
    // database.
    if (!error.isEmpty())
        qFatal("database: %s", qPrintable(error));
    return std::make_unique<TMForm>();
}

void TestDatabase::catalogueFillsSensorAndMirror()
{
    const auto form = makeWindow();
    // Slot numbers and the names the installation's SQL gives them; the number in brackets in each
    // name equals its slot.
    const QList<QPair<int, QString>> named{{1, "Cl Low [1]"}, {2, "CL Hi [2]"}, {3, "VOQ [3]"},
                                           {4, "Sens [4]"},   {11, "TC [11]"}, {12, "TCSQ [12]"}};
    // Every sensor gets the same catalogue, so each one is checked slot by slot.
    for (int s = 0; s < JoystickModel::SensorCount; ++s) {
        for (const auto &[p, name] : named) {
            const auto &slot = form->Sensors[s].Params[p];
            QCOMPARE(slot.Name, name);
            QCOMPARE(slot.ID, p);
            QCOMPARE(slot.NodeIndex, 1);
        }
        // Slots 5 and 7 are named too, by names this case does not pin down.
        QVERIFY(!form->Sensors[s].Params[5].Name.isEmpty());
        QVERIFY(!form->Sensors[s].Params[7].Name.isEmpty());
        // A slot the catalogue does not name is not a parameter.
        QVERIFY(form->Sensors[s].Params[19].Name.isEmpty());
        // NodeIndex 0 marks an unused slot, against 1 for every named one.
        QCOMPARE(form->Sensors[s].Params[19].NodeIndex, 0);
    }
}

void TestDatabase::catalogueRowsWithoutSlotAreSkipped()
{
    // IDs 20, -1 and 2147483647 lie outside slots 0..19 and 'abc' is no number, so none may land
    // anywhere, while 19, the last slot, must be taken.
    const auto form = makeWindow({
        "insert into SensorProfile (ID, Name) values (20, 'Beyond')",
        "insert into SensorProfile (ID, Name) values (-1, 'Before')",
        "insert into SensorProfile (ID, Name) values (2147483647, 'Far')",
        "insert into SensorProfile (ID, Name) values ('abc', 'Text')",
        "insert into SensorProfile (ID, Name) values (19, 'Last')",
    });
    // Skipped rows are not reported.
    QVERIFY(m_recorder->messages.isEmpty());
    for (int s = 0; s < JoystickModel::SensorCount; ++s) {
        QCOMPARE(form->Sensors[s].Params[19].Name, QStringLiteral("Last"));
        for (const auto &slot : form->Sensors[s].Params)
            QVERIFY(slot.Name != "Beyond" && slot.Name != "Before" && slot.Name != "Far"
                    && slot.Name != "Text");
    }
}

void TestDatabase::catalogueLaterRowWins()
{
    const auto form = makeWindow({
        "insert into SensorProfile (ID, Name) values (3, 'VOQ again')",
        "insert into SensorProfile (ID, Name) values (3, 'VOQ last')",
    });
    // The expected name is whichever row for ID 3 the engine returns last in ID order, so the case
    // holds however ties are ordered.
    QSqlQuery query(QStringLiteral("select * from SensorProfile order by ID"),
                    form->ABSDatabase->database());
    QString last;
    while (query.next())
        if (query.value(QStringLiteral("ID")).toInt() == 3)
            last = query.value(QStringLiteral("Name")).toString();
    for (int s = 0; s < JoystickModel::SensorCount; ++s) {
        QCOMPARE(form->Sensors[s].Params[3].Name, last);
        QCOMPARE(form->Sensors[s].Params[3].ID, 3);
        QCOMPARE(form->Sensors[s].Params[3].NodeIndex, 1);
    }
}

void TestDatabase::libraryListInIdOrder()
{
    // ID 0 sorts before every installed entry, so it heads the list and is selected, with 'Linear'
    // second.
    const auto form = makeWindow({"insert into ProfNames (ID, Name) values (0, 'First of all')"});
    QComboBox *list = form->ui->ProfComboBox;
    QCOMPARE(list->itemText(0), QStringLiteral("First of all"));
    QCOMPARE(list->itemText(1), QStringLiteral("Linear"));
    QCOMPARE(list->currentIndex(), 0);
}

void TestDatabase::emptyLibraryLeavesCurveOne()
{
    // With no library entries, the list is empty and nothing is selected. The series still shows
    // curve 1 as stored, in PointNumber order.
    const auto form = makeWindow({"delete from ProfNames"});
    QCOMPARE(form->ui->ProfComboBox->count(), 0);
    QCOMPARE(form->ui->ProfComboBox->currentIndex(), -1);
    QSqlQuery query(QStringLiteral("select PointX, PointY from points where ConfigID = 1 "
                                   "order by PointNumber"),
                    form->ABSDatabase->database());
    PointList curveOne;
    while (query.next())
        curveOne.append(QPointF(query.value(0).toInt(), query.value(1).toInt()));
    QCOMPARE(form->Series1->points(), curveOne);
}

void TestDatabase::startupShowsCurveZeroOverCurveOne()
{
    // Curve 1 sets points 0, 1, 5 and 10, then curve 0 overwrites 0 and 5 and sets 9. Point 1
    // keeps (-200, -12), point 10 keeps (250, 110), and points no row names stay (0, 0).
    const auto form = makeWindow({
        "delete from points where ConfigID in (0, 1)",
        "insert into points (ConfigID, PointNumber, PointX, PointY) values "
        "(1, 0, -250, -11), (1, 1, -200, -12), (1, 5, 0, 15), (1, 10, 250, 110), "
        "(0, 0, -255, -1), (0, 5, 1, 5), (0, 9, 200, 9)",
    });
    const PointList expected{{-255, -1}, {-200, -12}, {0, 0},   {0, 0}, {0, 0},  {1, 5},
                             {0, 0},     {0, 0},      {0, 0},   {200, 9}, {250, 110}};
    QCOMPARE(form->Series1->points(), expected);
}

void TestDatabase::curveLoading_data()
{
    QTest::addColumn<PointList>("before");
    QTest::addColumn<int>("curve");
    QTest::addColumn<PointList>("after");

    // Point i at (10i, -i) for i in 0..10.
    PointList eleven;
    for (int i = 0; i < 11; ++i)
        eleven.append(QPointF(i * 10, -i));
    const PointList curve7 = [&] {
        PointList points = eleven;
        points[2] = QPointF(-150, -100);
        points[9] = QPointF(200, 180);
        return points;
    }();
    // An empty series is first filled to eleven (0, 0) points, then curve 7's two rows land on
    // points 2 and 9.
    PointList padded(11, QPointF(0, 0));
    padded[2] = QPointF(-150, -100);
    padded[9] = QPointF(200, 180);

    QTest::newRow("a curve of two rows changes two points") << eleven << 7 << curve7;
    QTest::newRow("an empty series is padded to eleven") << PointList{} << 7 << padded;
    QTest::newRow("no selection (-1) changes nothing") << eleven << -1 << eleven;
    // 99 is no position in the library, so no rows are read.
    QTest::newRow("a position beyond the library changes nothing") << eleven << 99 << eleven;
    // Curve 8's rows carry only point numbers -1, 11 and 300.
    QTest::newRow("point numbers outside 0..10 are ignored") << eleven << 8 << eleven;
    PointList twelve = eleven;
    twelve.append(QPointF(300, 300));
    // A twelfth point stays when the load changes nothing.
    QTest::newRow("points beyond the eleventh stay") << twelve << 99 << twelve;
}

void TestDatabase::curveLoading()
{
    QFETCH(PointList, before);
    QFETCH(int, curve);
    QFETCH(PointList, after);
    const auto form = makeWindow({
        "insert into points (ConfigID, PointNumber, PointX, PointY) values "
        "(7, 9, 200, 180), (7, 2, -150, -100), (8, -1, 1, 1), (8, 11, 2, 2), (8, 300, 3, 3)",
    });
    form->Series1->replace(before);
    // Disabled first, so the check below shows the load itself turned the timer on.
    form->RefreshTimer->setEnabled(false);
    form->LoadCurvePoints(curve);
    QCOMPARE(form->Series1->points(), after);
    QVERIFY(form->RefreshTimer->Enabled()); // the dots are laid out again in any case
}

void TestDatabase::laterDuplicateRowWins()
{
    const auto form = makeWindow({
        "insert into points (ConfigID, PointNumber, PointX, PointY) values "
        "(7, 4, -40, -41), (7, 4, -42, -43), (7, 4, -44, -45)",
    });
    // Three rows for point 4 of curve 7. The expected value is the last such row the engine
    // returns in PointNumber order.
    form->LoadCurvePoints(7);
    QSqlQuery query(QStringLiteral("select PointX, PointY from points where ConfigID = 7 "
                                   "order by PointNumber"),
                    form->ABSDatabase->database());
    QPointF last;
    while (query.next())
        last = QPointF(query.value(0).toInt(), query.value(1).toInt());
    QCOMPARE(form->Series1->at(4), last);
}

void TestDatabase::curveLoadErrorKeepsPoints()
{
    // Curve 2's rows fail as they are read; the start-up reads curves 1 and 0 only.
    const auto form = makeWindow(
        {"alter table points rename to CurvePoints",
         "create view points as select ID, ConfigID, PointNumber, PointX, case when ConfigID = 2 "
         "then abs(-9223372036854775808) else PointY end as PointY from CurvePoints"});
    const PointList before = form->Series1->points();
    form->RefreshTimer->setEnabled(false);
    try {
        form->LoadCurvePoints(2);
        QFAIL("no error");
    } catch (const EDatabaseError &e) {
        QCOMPARE(e.Message(), QStringLiteral("ConfigPoints: integer overflow"));
    }
    // The failed load leaves the series exactly as it was, not partly updated.
    QCOMPARE(form->Series1->points(), before);
}

// Views that never end, or never yield a row, stop the start-up instead of hanging it.
static void addEndlessViewRows()
{
    // The recursive CTE never stops, and PointNumber cycles through ID % 11. %1 is empty for rows
    // without end, or a filter no row passes (ConfigID is always 1), so the scan never yields a
    // row.
    const QString points = QStringLiteral(
        "create view points as with recursive r(ID, ConfigID, PointNumber, PointX, PointY) as "
        "(select 1, 1, 0, 0, 0 union all select ID + 1, 1, ID % 11, ID, ID from r) select * from r%1");
    QTest::newRow("points without end")
        << QStringList{"drop table points", points.arg("")} << "ConfigPoints: interrupted";
    QTest::newRow("points without a row")
        << QStringList{"drop table points", points.arg(" where ConfigID = 0")}
        << "ConfigPoints: interrupted";
    // IDs cycle through 0..19, so every row names a real slot while the rows never end.
    QTest::newRow("catalogue without end")
        << QStringList{"drop table SensorProfile",
                       "create view SensorProfile as with recursive r(ID, SensorID, Name, DefValue, "
                       "CurrentValue, Multiplier, Units, Note, Readonly, Type, Length) as (select 0, 0, "
                       "'n', 0, 0, 1, '', '', 0, 0, 0 union all select (ID + 1) % 20, 0, 'n', 0, 0, 1, "
                       "'', '', 0, 0, 0 from r) select * from r"}
        << "SensorProfile: interrupted";
    QTest::newRow("library without end")
        << QStringList{"drop table ProfNames",
                       "create view ProfNames as with recursive r(ID, Name) as (select 0, 'c' union "
                       "all select ID + 1, 'c' from r) select * from r"}
        << "ProfNames: interrupted";
}

void TestDatabase::startupFailures_data()
{
    QTest::addColumn<QStringList>("extraSql");
    QTest::addColumn<QString>("message");

    // Each message is the name of the failing read, a colon, then the error text.
    QTest::newRow("no catalogue") << QStringList{"drop table SensorProfile"}
                                  << "SensorProfile: no such table: SensorProfile";
    QTest::newRow("no curve points") << QStringList{"drop table points"}
                                     << "ConfigPoints: no such table: points";
    QTest::newRow("no library") << QStringList{"drop table ProfNames"}
                                << "ProfNames: no such table: ProfNames";
    QTest::newRow("a catalogue column missing")
        << QStringList{"alter table SensorProfile drop column Note"}
        << "SensorProfile: Field 'Note' not found";
    QTest::newRow("a points column missing") << QStringList{"alter table points drop column PointY"}
                                             << "ConfigPoints: Field 'PointY' not found";
    QTest::newRow("a library column missing")
        << QStringList{"alter table ProfNames rename column Name to Title"}
        << "ProfNames: Field 'Name' not found";
    addEndlessViewRows();
    // The engine's word for a statement compiled to more instructions than allowed.
    QTest::newRow("many costly expressions") << manyCostlyExpressions()
                                             << "ConfigPoints: out of memory";
}

void TestDatabase::startupFailures()
{
    QFETCH(QStringList, extraSql);
    QFETCH(QString, message);
    // The database must build cleanly; only the start-up is meant to fail.
    QCOMPARE(makeDatabase(m_dir->path(), extraSql), QString());
    QVERIFY(!CreateWindows());
    // Exactly one message, the expected one, is reported.
    QCOMPARE(m_recorder->texts(), QStringList{message});
    // No window global is left set after the failed start-up.
    QVERIFY(!MForm && !TransMain && !ProfMasterForm && !MasterForm);
}

void TestDatabase::databaseIsNeverCreated()
{
    const QString file = m_dir->filePath(QStringLiteral("jconfig.ABS"));
    // With no file at the path, CreateWindows fails and leaves no file behind.
    QVERIFY(!CreateWindows());
    QVERIFY(!QFile::exists(file));

    // Not a database at all: the engine's own words, and the file stays as it was.
    QFile garbage(file);
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' give no valid database header.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    // Drops the first attempt's message, so the count below sees only the second.
    m_recorder->clear();
    QVERIFY(!CreateWindows());
    QCOMPARE(m_recorder->messages.size(), 1);
    QVERIFY2(m_recorder->texts().first().startsWith("ABSDatabase: file is not a database"),
             qPrintable(m_recorder->texts().first()));
    QCOMPARE(QFileInfo(file).size(), 4096);
}

void TestDatabase::databaseIsOpenedReadOnly()
{
    const auto form = makeWindow();
    const QString file = m_dir->filePath(QStringLiteral("jconfig.ABS"));
    // The file's bytes before any write is tried.
    const QByteArray before = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QSqlQuery query(form->ABSDatabase->database());
    // Both a row insert and a schema change must fail on the window's connection.
    QVERIFY(!query.exec(QStringLiteral("insert into ProfNames (Name) values ('Written')")));
    QVERIFY(!query.exec(QStringLiteral("create table Extra (ID integer)")));
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // A byte-for-byte equal file shows that neither attempt changed it.
    QCOMPARE(after.readAll(), before);
}

// Values as the file holds them, against what point they may set: a number outside the 32-bit
// range, not finite or not a number never reaches a point; a fraction is cut towards zero.
void TestDatabase::pointValues_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<int>("point"); // -1: no point changes
    QTest::addColumn<QPointF>("value");

    // The note in each row name tells what a 32-bit cut would make of the number; -1 says no point
    // may change.
    QTest::newRow("number 2^32 (wraps to 0)") << "4294967296" << "5" << "6" << -1 << QPointF();
    QTest::newRow("number 2^32 + 3 (wraps to 3)") << "4294967299" << "5" << "6" << -1 << QPointF();
    QTest::newRow("number -2^32 + 1 (wraps to 1)") << "-4294967295" << "5" << "6" << -1 << QPointF();
    // Fractions are cut towards zero, so 3.7 names point 3 and -0.5 names point 0.
    QTest::newRow("number 3.7 is point 3") << "3.7" << "5" << "6" << 3 << QPointF(5, 6);
    QTest::newRow("number 10.9 is point 10") << "10.9" << "5" << "6" << 10 << QPointF(5, 6);
    QTest::newRow("number -0.5 is point 0") << "-0.5" << "5" << "6" << 0 << QPointF(5, 6);
    QTest::newRow("number 1e308") << "1e308" << "5" << "6" << -1 << QPointF();
    // Text that reads as a whole number is taken, so '4' names point 4; 'four', null and a blob
    // are not.
    QTest::newRow("number as text") << "'4'" << "5" << "6" << 4 << QPointF(5, 6);
    QTest::newRow("number not a number") << "'four'" << "5" << "6" << -1 << QPointF();
    QTest::newRow("number null") << "null" << "5" << "6" << -1 << QPointF();
    QTest::newRow("number a blob") << "x'04'" << "5" << "6" << -1 << QPointF();
    // A y outside the 32-bit range drops the whole row, its x included.
    QTest::newRow("y 2^63 - 1 (showed -1)") << "2" << "5" << "9223372036854775807" << -1 << QPointF();
    QTest::newRow("y 1e308 (showed 0)") << "2" << "5" << "1e308" << -1 << QPointF();
    QTest::newRow("y infinite") << "2" << "5" << "9e999" << -1 << QPointF();
    QTest::newRow("y 2^31") << "2" << "5" << "2147483648" << -1 << QPointF();
    // -2^31 is the lowest 32-bit integer, so it is still taken.
    QTest::newRow("y -2^31 is an integer") << "2" << "5" << "-2147483648" << 2 << QPointF(5, -2147483648.0);
    QTest::newRow("y 2.9 is 2") << "2" << "5" << "2.9" << 2 << QPointF(5, 2);
    QTest::newRow("y -2.9 is -2") << "2" << "5" << "-2.9" << 2 << QPointF(5, -2);
    // Thirty digits exceed even 64 bits.
    QTest::newRow("y over-long digits") << "2" << "5" << "'123456789012345678901234567890'" << -1 << QPointF();
    // -2^63 fits 64 bits but not 32, so the row is dropped.
    QTest::newRow("x -2^63") << "2" << "-9223372036854775808" << "6" << -1 << QPointF();
    QTest::newRow("x 3.7 is 3") << "2" << "3.7" << "6" << 2 << QPointF(3, 6);
}

void TestDatabase::pointValues()
{
    QFETCH(QString, number);
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(int, point);
    QFETCH(QPointF, value);
    const auto form = makeWindow({QStringLiteral("insert into points (ConfigID, PointNumber, PointX, "
                                                 "PointY) values (7, %1, %2, %3)")
                                      .arg(number, x, y)});
    PointList before;
    // Start values (100+i, 200+i) differ from every test value, so any change shows.
    for (int i = 0; i < 11; ++i)
        before.append(QPointF(100 + i, 200 + i));
    form->Series1->replace(before);
    form->LoadCurvePoints(7);
    PointList expected = before;
    // Only the named point may change; -1 expects the series untouched.
    if (point >= 0)
        expected[point] = value;
    QCOMPARE(form->Series1->points(), expected);
    // Rejected values are dropped without a message.
    QVERIFY(m_recorder->messages.isEmpty());
}

// Catalogue numbers: only a true value of 0 to 19 names a slot.
void TestDatabase::catalogueValues_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("slot"); // -1: no slot takes the name
    QTest::addColumn<QString>("shown");

    // Numbers that a 32-bit cut would bring into 0..19, or far out of range, name no slot.
    QTest::newRow("2^32 + 1 (landed in slot 1)") << "4294967297" << "Probe" << -1 << "";
    QTest::newRow("2^32 + 11") << "4294967307" << "Probe" << -1 << "";
    QTest::newRow("-2^32 + 1") << "-4294967295" << "Probe" << -1 << "";
    QTest::newRow("2^63 - 1") << "9223372036854775807" << "Probe" << -1 << "";
    QTest::newRow("1e308") << "1e308" << "Probe" << -1 << "";
    QTest::newRow("-inf") << "-9e999" << "Probe" << -1 << "";
    QTest::newRow("11.7 is 11") << "11.7" << "Probe" << 11 << "Probe";
    QTest::newRow("19.99 is 19") << "19.99" << "Probe" << 19 << "Probe";
    QTest::newRow("0.9 is 0 (after the row of 0)") << "0.9" << "Probe" << 0 << "Probe";
    // Names are cut to twenty characters: 'A name far longer th' is 20.
    QTest::newRow("a name cut to its column") << "13" << "A name far longer than twenty" << 13
                                              << "A name far longer th";
}

void TestDatabase::catalogueValues()
{
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(int, slot);
    QFETCH(QString, shown);
    // The row is inserted after the installation's catalogue.
    const auto form = makeWindow({QStringLiteral("insert into SensorProfile (ID, Name) values (%1, '%2')")
                                      .arg(id, name)});
    QVERIFY(m_recorder->messages.isEmpty());
    for (int s = 0; s < JoystickModel::SensorCount; ++s) {
        for (int p = 0; p < JoystickModel::ParamCount; ++p) {
            const auto &param = form->Sensors[s].Params[p];
            if (p == slot) {
                QCOMPARE(param.Name, shown);
                QCOMPARE(param.ID, slot);
            } else {
                // No other slot may carry the name; its first five letters also catch a cut copy.
                QVERIFY2(!param.Name.startsWith(name.left(5)), qPrintable(param.Name));
            }
        }
    }
}

void TestDatabase::slowViewStopsStartup_data()
{
    QTest::addColumn<QStringList>("extraSql");
    QTest::addColumn<QString>("message");

    QTest::newRow("curve points")
        << slowView("points",
                    "n as ID, 1 as ConfigID, n % 11 as PointNumber, n as PointX, n as PointY")
        << "ConfigPoints: interrupted";
    QTest::newRow("catalogue")
        << slowView("SensorProfile", "n % 20 as ID, 0 as SensorID, 'n' as Name, 0 as DefValue, "
                                     "0 as CurrentValue, 1 as Multiplier, '' as Units, '' as Note, "
                                     "0 as Readonly, 0 as Type, 0 as Length")
        << "SensorProfile: interrupted";
    QTest::newRow("library") << slowView("ProfNames", "n as ID, 'c' as Name")
                             << "ProfNames: interrupted";
    // hex doubles six million zero bytes to twelve million characters, and the engine refuses the
    // string as too big before any row is read.
    QTest::newRow("one costly expression")
        << pointsOfOneRow("instr(hex(zeroblob(6000000)), hex(zeroblob(400000)) || '1')")
        << "ConfigPoints: string or blob too big";
    // printf and format are refused before they run, with the engine's authorization message.
    QTest::newRow("characters repeated by printf")
        << repeatedCharacters("printf") << "ConfigPoints: not authorized to use function: printf";
    QTest::newRow("characters repeated by format")
        << repeatedCharacters("format") << "ConfigPoints: not authorized to use function: format";
    QTest::newRow("views nested in views") << nestedViews() << "ConfigPoints: interrupted";
}

// The time budget by the real clock, shortened so that the test does not wait for it. A start-up
// that is not stopped fails at the watchdog rather than after the view's days.
void TestDatabase::slowViewStopsStartup()
{
    QFETCH(QStringList, extraSql);
    QFETCH(QString, message);
    QCOMPARE(makeDatabase(m_dir->path(), extraSql), QString());
    // The real clock replaces the fixed tick count, so the budget runs out in real time.
    Clock::useSystemClock();
    // A 100 ms budget keeps the wait short. The scope guard restores TimeBudgetMs even when a
    // failed check returns early.
    ConfigDatabase::setTimeBudget(100);
    const auto restore =
        qScopeGuard([] { ConfigDatabase::setTimeBudget(ConfigDatabase::TimeBudgetMs); });
    {
        // The watchdog's scope covers only CreateWindows.
        const Watchdog watchdog(std::chrono::seconds(15), "start-up on a slow view");
        QVERIFY(!CreateWindows());
    }
    // On a loaded machine the start-up deadline may come first; its note follows the engine's word.
    QCOMPARE(m_recorder->messages.size(), 1);
    QCOMPARE(m_recorder->texts().first().section(QLatin1Char('\n'), 0, 0), message);
    QVERIFY(!MForm && !TransMain && !ProfMasterForm && !MasterForm);
}

void TestDatabase::timeBudgetCoversRowsRead_data()
{
    QTest::addColumn<quint32>("start");
    QTest::addColumn<quint32>("elapsed");
    QTest::addColumn<bool>("interrupted");

    const quint32 budget = ConfigDatabase::TimeBudgetMs;
    // budget - 1 passes and budget itself interrupts, so the limit is reached at exactly
    // TimeBudgetMs.
    QTest::newRow("within the budget") << 1000u << budget - 1 << false;
    QTest::newRow("at the budget") << 1000u << budget << true;
    QTest::newRow("long past the budget") << 1000u << 10 * budget << true;
    // 0xFFFFFF00 is 256 ticks before the 32-bit count wraps to 0, so the elapsed time must still
    // be measured correctly across the wrap.
    QTest::newRow("within, just before the tick count wraps") << 0xFFFFFF00u << 10u << false;
    QTest::newRow("at the budget, across the wrap") << 0xFFFFFF00u << budget << true;
}

// Time runs from the opening of a statement until its last row is read; the clock is looked at
// for every row, however few steps it takes. The next statement has a budget of its own.
void TestDatabase::timeBudgetCoversRowsRead()
{
    QFETCH(quint32, start);
    QFETCH(quint32, elapsed);
    QFETCH(bool, interrupted);
    QCOMPARE(makeDatabase(m_dir->path(),
                          {"create view Counting as with recursive r(n) as (select 0 union all "
                           "select n + 1 from r) select n as ID from r"}),
             QString());
    // Used directly, without a window, so the clock can be moved between rows of one statement.
    ConfigDatabase db;
    db.Open(m_dir->filePath(QStringLiteral("jconfig.ABS")));
    QSqlQuery query(db.database());
    const QString sql = QStringLiteral("select * from Counting");
    // Set before OpenQuery, which starts the statement's budget.
    Clock::setTickCount(start);
    db.OpenQuery(query, QStringLiteral("Counting"), sql, {QStringLiteral("ID")});
    QVERIFY(query.next());
    QVERIFY(query.next());
    // Two rows are read in time, then the clock jumps by elapsed before the next row.
    Clock::advance(elapsed);
    if (interrupted) {
        // The row fails with the engine's 'interrupted' text instead of ending quietly.
        QVERIFY(!query.next());
        QCOMPARE(query.lastError().databaseText(), QStringLiteral("interrupted"));
    } else {
        for (int row = 0; row < 100; ++row)
            QVERIFY2(query.next(), qPrintable(query.lastError().text()));
    }
    // Reopening starts a fresh budget from the moved clock, so 100 rows read even after an
    // interruption.
    db.OpenQuery(query, QStringLiteral("Counting"), sql, {QStringLiteral("ID")});
    for (int row = 0; row < 100; ++row)
        QVERIFY2(query.next(), qPrintable(query.lastError().text()));
}

void TestDatabase::databasePathThatIsNoFile_data()
{
    QTest::addColumn<bool>("directory");
    QTest::addColumn<QString>("what");
    QTest::newRow("a directory") << true << "is a directory";
    QTest::newRow("a named pipe") << false << "is not a regular file";
}

// Said for what it is; a named pipe is refused without waiting for a writer.
void TestDatabase::databasePathThatIsNoFile()
{
    QFETCH(bool, directory);
    QFETCH(QString, what);
    const QString file = m_dir->filePath(QStringLiteral("jconfig.ABS"));
    // A directory, or a FIFO made with mkfifo, takes the database's path.
    if (directory)
        QVERIFY(QDir().mkdir(file));
    else
        QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    QVERIFY(!CreateWindows());
    // The message names the path in native separators and the kind of entry it is.
    QCOMPARE(m_recorder->texts(),
             QStringList{QStringLiteral("ABSDatabase: Database file '%1' %2")
                             .arg(QDir::toNativeSeparators(file), what)});
}

// Makes the application object and runs each private slot above as a case, with the _data slots
// supplying rows.
QTEST_MAIN(TestDatabase)
#include "tst_database.moc"
