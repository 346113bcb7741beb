// The curve's value at one input, and the 512-entry profile table built from the curve.

#include "Clock.h"
#include "MainForm.h"
#include "MessageRecorder.h"
#include "ProgramDirectory.h"
#include "TTimer.h"

#include <QXYSeries>
#include <QtTest>

using Curve = QList<QPointF>;
using Checks = QList<QPoint>; // (input, expected table entry)

// Drives TMForm's BuildProfileTable and EvaluateCurve through the chart series and checks each
// table entry by the input it stands for; every case runs on a new form made in init() and
// destroyed in cleanup().
class TestProfileTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tableEntries_data();
    void tableEntries();
    void identityCurveGivesTheInput();
    void buildsOnlyTheCurrentAxisRow_data();
    void buildsOnlyTheCurrentAxisRow();
    void noAxisSelectedTouchesNoRow_data();
    void noAxisSelectedTouchesNoRow();
    void evaluation_data();
    void evaluation();
    void badLibraryCurvesStayWithinLimits_data();
    void badLibraryCurvesStayWithinLimits();

private:
    // Both BuildProfileTable and EvaluateCurve read the points of Series1, so replacing them is
    // all a case needs before building or evaluating.
    void setCurve(const Curve &curve) { m_form->Series1->replace(curve); }
    void fillTable(int value, int computed);

    // Must be valid and hold the copied database before any form is made.
    ProgramDirectory m_dir;
    // Cleared after each case; no case here checks what it recorded.
    MessageRecorder m_messages;
    std::unique_ptr<TMForm> m_form;
};

namespace {

// Pairs xs[i] with ys[i] in the given order, unsorted; ys must be at least as long as xs.
Curve curve(const QList<int> &xs, const QList<int> &ys)
{
    Curve c;
    for (int i = 0; i < xs.size(); ++i)
        c.append(QPointF(xs[i], ys[i]));
    return c;
}

// (-255, -255), (-204, -204) ... (255, 255)
Curve identity()
{
    // Eleven points 51 apart span the whole chart, since -255 + 51 × 10 = 255, each with y equal
    // to x.
    Curve c;
    for (int i = 0; i < 11; ++i)
        c.append(QPointF(-255 + 51 * i, -255 + 51 * i));
    return c;
}

// The X positions of identity(), reused by cases that change only the Y values.
const QList<int> Steps51{-255, -204, -153, -102, -51, 0, 51, 102, 153, 204, 255};

// Table index of an input: -255 maps to 0, 0 to 255, and 256, one past the last chart point, to
// 511.
int entryOf(int input) { return input + 255; }

} // namespace

void TestProfileTable::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The database is copied once for all cases; on failure the message names the installed path.
    QVERIFY2(m_dir.copyInstalledDatabase(), qPrintable(ProgramDirectory::installedDatabase()));
    // A fixed tick count and time of day give every form the same clock.
    Clock::setTickCount(100000);
    Clock::setTimeOfDay(QTime(10, 0));
}

void TestProfileTable::init()
{
    // A new form per case, so no row or curve carries over from an earlier case.
    m_form = std::make_unique<TMForm>();
    // With both timers disabled, only the test's own calls act on the form.
    m_form->Timer1->setEnabled(false);
    m_form->RefreshTimer->setEnabled(false);
}

void TestProfileTable::cleanup()
{
    m_form.reset();
    m_messages.clear();
}

// Writes one pair into every entry of every row; -300 lies outside -255..255, where built entries
// are held, so an entry still holding it was not rebuilt.
void TestProfileTable::fillTable(int value, int computed)
{
    for (auto &row : m_form->ProfileTable)
        for (auto &entry : row)
            entry = {value, computed};
}

void TestProfileTable::tableEntries_data()
{
    QTest::addColumn<Curve>("points");
    QTest::addColumn<Checks>("checks");

    // The first point is at -200, so -255 and -201 fall left of the curve and get -255 even though
    // the first Y is 0; -200 itself gives that Y.
    QTest::newRow("left of the first point is -255 whatever y(0)")
        << curve({-200, -150, -100, -50, -20, 0, 20, 50, 100, 150, 200}, {0, 0, 0, 0, 0, 0, 10, 20, 30, 40, 50})
        << Checks{{-255, -255}, {-201, -255}, {-200, 0}, {-199, 0}};
    // Input -250 lies between (-255,-255) and (-204,-100): -255 + 5/51 × 155 ≈ -239.8, stored as
    // -239; likewise 250 gives 100 + 46/51 × 155 ≈ 239.8, stored as 239.
    QTest::newRow("cut toward zero")
        << curve(Steps51, {-255, -100, -153, -102, -51, 0, 51, 102, 153, 100, 255})
        << Checks{{-250, -239}, {-204, -100}, {250, 239}, {255, 255}};
    // Input 231 gives 204 + 27/51 × 96 ≈ 254.8, stored as 254; 232 gives about 256.7 and -250
    // about -290.6, held at 255 and -255.
    QTest::newRow("held within -255..255")
        << curve(Steps51, {-300, -204, -153, -102, -51, 0, 51, 102, 153, 204, 300})
        << Checks{{-255, -255}, {-250, -255}, {231, 254}, {232, 255}, {255, 255}, {256, 255}};
    // Input -101 gives -150 + 49/50 × 30 ≈ -120.6, stored as -120; from -100 on the later point
    // (-100,-80) rules, so -99 gives -80 + 80/100 ≈ -79.2, stored as -79.
    QTest::newRow("two points at one X take the later one's Y")
        << curve({-255, -200, -150, -100, -100, 0, 51, 102, 153, 204, 255},
                 {-255, -200, -150, -120, -80, 0, 51, 102, 153, 204, 255})
        << Checks{{-101, -120}, {-100, -80}, {-99, -79}};
    // Input 199 gives 170 + 19/20 × 10 = 179.5, stored as 179; from 200 up, through input 256, the
    // last Y holds.
    QTest::newRow("beyond the last point its Y")
        << curve({-255, -200, -150, -100, -50, 0, 50, 100, 150, 180, 200},
                 {-255, -200, -150, -100, -50, 0, 50, 100, 150, 170, 180})
        << Checks{{199, 179}, {200, 180}, {201, 180}, {256, 180}};
    // Eleven copies of (0,100): inputs below 0 lie left of the curve, and inputs at or above 0
    // take the common Y.
    QTest::newRow("all points at one X")
        << Curve(11, QPointF(0, 100))
        << Checks{{-1, -255}, {0, 100}, {256, 100}};
}

void TestProfileTable::tableEntries()
{
    QFETCH(Curve, points);
    QFETCH(Checks, checks);
    setCurve(points);
    // Row 1 is built only because CurrentAxis selects it.
    m_form->CurrentAxis = 1;
    m_form->BuildProfileTable();
    const auto &row = m_form->ProfileTable[1];
    for (const QPoint &check : checks) {
        const auto &entry = row[size_t(entryOf(check.x()))];
        QVERIFY2(entry.Computed == check.y(),
                 qPrintable(QStringLiteral("input %1: %2").arg(check.x()).arg(entry.Computed)));
        // A build writes the same number into Value and Computed.
        QCOMPARE(entry.Value, entry.Computed);
    }
}

void TestProfileTable::identityCurveGivesTheInput()
{
    setCurve(identity());
    m_form->CurrentAxis = 0;
    m_form->BuildProfileTable();
    const auto &row = m_form->ProfileTable[0];
    // Indices 0..510 stand for inputs -255..255, which the identity curve returns unchanged.
    for (int j = 0; j <= 510; ++j)
        QCOMPARE(row[size_t(j)].Computed, j - 255);
    QCOMPARE(row[511].Computed, 255); // input 256, beyond the last point
}

void TestProfileTable::buildsOnlyTheCurrentAxisRow_data()
{
    QTest::addColumn<int>("axis");
    QTest::newRow("X") << 0;
    QTest::newRow("Y") << 1;
    QTest::newRow("Z") << 2;
}

void TestProfileTable::buildsOnlyTheCurrentAxisRow()
{
    QFETCH(int, axis);
    setCurve(identity());
    fillTable(-300, 77);
    m_form->CurrentAxis = axis;
    m_form->BuildProfileTable();
    for (int r = 0; r < 3; ++r) {
        for (int j = 0; j < 512; ++j) {
            const auto &entry = m_form->ProfileTable[size_t(r)][size_t(j)];
            if (r == axis) {
                // std::min covers index 511: input 256 lies past the last point and gives its Y,
                // 255.
                QCOMPARE(entry.Computed, std::min(j - 255, 255));
                QCOMPARE(entry.Value, entry.Computed);
            } else {
                QCOMPARE(entry.Value, -300);
                QCOMPARE(entry.Computed, 77);
            }
        }
    }
}

void TestProfileTable::noAxisSelectedTouchesNoRow_data()
{
    QTest::addColumn<int>("axis");
    // Both values lie outside rows 0..2, and neither may write to any row.
    QTest::newRow("none (-1)") << -1;
    QTest::newRow("out of range (3)") << 3;
}

void TestProfileTable::noAxisSelectedTouchesNoRow()
{
    QFETCH(int, axis);
    setCurve(identity());
    fillTable(-300, 77);
    m_form->CurrentAxis = axis;
    m_form->BuildProfileTable();
    for (const auto &row : m_form->ProfileTable)
        for (const auto &entry : row)
            QVERIFY(entry.Value == -300 && entry.Computed == 77);
}

void TestProfileTable::evaluation_data()
{
    QTest::addColumn<Curve>("points");
    QTest::addColumn<float>("input");
    QTest::addColumn<float>("output");

    QTest::newRow("on a point") << identity() << -204.0f << -204.0f;
    // EvaluateCurve returns a float with no truncation, so 10.5 stays 10.5.
    QTest::newRow("fraction kept") << identity() << 10.5f << 10.5f;
    // The same input -250 as the table case, here about -239.8 where the table holds -239.
    QTest::newRow("between points, not cut")
        << curve(Steps51, {-255, -100, -153, -102, -51, 0, 51, 102, 153, 100, 255}) << -250.0f
        << float(-255.0 + 5.0 / 51 * 155);
    // At the shared X the value ends the segment from (-150,-150), giving -120, whereas the table
    // entry for input -100 is -80.
    QTest::newRow("shared X: the segment ending there")
        << curve({-255, -200, -150, -100, -100, 0, 51, 102, 153, 204, 255},
                 {-255, -200, -150, -120, -80, 0, 51, 102, 153, 204, 255})
        << -100.0f << -120.0f;
    // The input equals both first X values, and the result is the second point's Y.
    QTest::newRow("x(0) = x(1) gives y(1)")
        << curve({-255, -255, -150, -100, -50, 0, 51, 102, 153, 204, 255},
                 {-255, -200, -150, -100, -50, 0, 51, 102, 153, 204, 255})
        << -255.0f << -200.0f;
    QTest::newRow("flat segment")
        << curve(Steps51, {-100, -100, -100, -100, -50, 0, 51, 102, 153, 204, 255}) << -180.0f << -100.0f;
    QTest::newRow("below the first point: -255")
        << curve({-200, -150, -100, -50, -20, 0, 20, 50, 100, 150, 200}, {0, 0, 0, 0, 0, 0, 10, 20, 30, 40, 50})
        << -256.0f << -255.0f;
    QTest::newRow("above the last point: its Y")
        << curve({-255, -200, -150, -100, -50, 0, 50, 100, 150, 180, 200},
                 {-255, -200, -150, -100, -50, 0, 50, 100, 150, 170, 180})
        << 256.0f << 180.0f;
}

void TestProfileTable::evaluation()
{
    QFETCH(Curve, points);
    QFETCH(float, input);
    QFETCH(float, output);
    setCurve(points);
    // QCOMPARE compares floats with a relative tolerance, so -239.8 computed in double then
    // narrowed still matches.
    QCOMPARE(m_form->EvaluateCurve(input), output);
}

void TestProfileTable::badLibraryCurvesStayWithinLimits_data()
{
    QTest::addColumn<Curve>("points");
    // X values out of order, with Y values beyond ±255.
    QTest::newRow("X decreasing")
        << curve({100, -50, 200, 50, -255, 0, 255, -100, 30, 20, -10}, {-255, 300, -400, 0, 10, 0, 9, -9, 255, 0, 1});
    QTest::newRow("far beyond the chart")
        << curve({-100000, -1, 0, 0, 0, 0, 0, 0, 0, 1, 100000}, {-1000000, 1000000, 0, 0, 0, 0, 0, 0, 0, -1000000, 1000000});
    // Three points instead of eleven.
    QTest::newRow("fewer than eleven points") << curve({-255, 0, 255}, {-255, 0, 255});
}

void TestProfileTable::badLibraryCurvesStayWithinLimits()
{
    QFETCH(Curve, points);
    setCurve(points);
    m_form->CurrentAxis = 2;
    m_form->BuildProfileTable();
    for (const auto &entry : m_form->ProfileTable[2]) {
        // Whatever the points, every built entry of row 2 stays within -255..255.
        QVERIFY(entry.Computed >= -255 && entry.Computed <= 255);
        QCOMPARE(entry.Value, entry.Computed);
    }
    // Inputs -300, -293 … 295 (86 in all) reach past the chart on both sides and must still
    // evaluate to finite numbers.
    for (int a = -300; a <= 300; a += 7)
        QVERIFY(std::isfinite(m_form->EvaluateCurve(float(a))));
}

QTEST_MAIN(TestProfileTable)
#include "tst_profiletable.moc"
