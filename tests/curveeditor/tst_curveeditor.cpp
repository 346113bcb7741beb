/*
 * Tests dragging curve points in TMForm's chart. Pressing a dot clips the cursor to DragClip and
 * moves it onto the dot's grab pixel; each move maps the cursor's place in that box to a value
 * within the point's limits; release frees the cursor. init builds the form in a fresh program
 * directory, turns its timers off and lays it out offscreen, large enough for a pixel per unit.
 * setCurve places the series and the dots together, and press and dragTo call the handlers
 * directly, moving the real cursor through CursorClip. The axis buttons and the trace check box
 * are checked as well.
 */
#include "CursorClip.h"
#include "MainForm.h"
#include "MessageRecorder.h"
#include "ProgramDirectory.h"
#include "TShape.h"
#include "TTimer.h"
#include "ui_MainForm.h"

#include <QApplicationStateChangeEvent>
#include <QChart>
#include <QCursor>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>
#include <QXYSeries>
#include <climits>
#include <memory>

namespace {

// CursorClip pulls a cursor this far out onto the box's edge.
constexpr int Far = 100000; // a cursor this far away ends on the edge of the drag's box
// The first move keeps the other coordinate, up to the cut toward zero.
constexpr int KeepX = INT_MIN + 2;
constexpr int KeepY = INT_MIN;
constexpr int BottomOfLeftHalf = INT_MIN + 1; // -255, or -254 when the step falls short

// x = y = -255, -204, ..., 255
QList<QPointF> identityCurve()
{
    QList<QPointF> points;
    for (int i = 0; i < TMForm::CurvePoints; ++i)
        points.append(QPointF(-255 + 51 * i, -255 + 51 * i));
    return points;
}

// -255 when the single-precision step times the number of rows reaches 255, else -254.
int bottomOfLeftHalf(const TRect &box)
{
    // rows counts from Top to the last row inside the box, so a box from 100 to 400 has 299 rows
    // and a step of 255/299 units.
    const int rows = box.Bottom - 1 - box.Top;
    const float step = float(255.0 / rows);
    return double(step) * rows >= 255 ? -255 : -254;
}

} // namespace

class TestCurveEditor : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pressPutsTheCursorOnTheGrabPixel();
    void releaseFreesTheCursorWithoutAMove();
    void dragMapsTheBoxEdges_data();
    void dragMapsTheBoxEdges();
    void labelStandsBesideTheDot_data();
    void labelStandsBesideTheDot();
    void liveDotDragsPointTen();
    void pointOutsideItsLimitsIsPulledIn_data();
    void pointOutsideItsLimitsIsPulledIn();
    void neighboursOutOfOrderKeepX();
    void neighboursOnOneXHoldThePoint();
    void hugeLibraryValuesDoNotOverflow();
    void zeroHeightBoxKeepsY();
    void lostClipKeepsTheLimits();
    void axisButtons_data();
    void axisButtons();
    void traceCheckBoxClearsTheTrace();

private:
    void setCurve(const QList<QPointF> &points);
    QPointF point(int k) const { return form->Series1->at(k); }
    // Presses dot k at its middle pixel with the cursor there, as a real press would.
    void press(int k);
    void dragTo(int k, QPoint cursor);

    std::unique_ptr<ProgramDirectory> dir;
    std::unique_ptr<MessageRecorder> messages;
    std::unique_ptr<TMForm> form;
};

void TestCurveEditor::init()
{
    dir = std::make_unique<ProgramDirectory>();
    QVERIFY(dir->copyInstalledDatabase());
    messages = std::make_unique<MessageRecorder>();
    form = std::make_unique<TMForm>();
    // The tests drive every handler themselves.
    form->Timer1->setEnabled(false);
    form->RefreshTimer->setEnabled(false);
    // Laid out like a shown window, but never activated.
    form->setAttribute(Qt::WA_DontShowOnScreen);
    form->resize(2000, 1000); // the square picture leaves the chart over 900 pixels
    form->show();
    form->ui->Splitter1->setSizes({700, 200}); // a chart tall enough for a pixel per unit
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY2(form->BottomAxisPos().IAxisSize > 560, "a unit must be wider than a pixel");
    QVERIFY(form->LeftAxisPos().IAxisSize > 255);
    setCurve(identityCurve());
}

void TestCurveEditor::cleanup()
{
    CursorClip::ClipCursor(nullptr);
    form.reset();
    messages.reset();
    dir.reset();
}

void TestCurveEditor::setCurve(const QList<QPointF> &points)
{
    // points.value gives (0, 0) for a missing index, so a short list still places every dot.
    form->Series1->replace(points);
    for (int k = 0; k < TMForm::CurvePoints; ++k) {
        const QPointF p = points.value(k);
        form->CurveDot(k)->move(form->DotLeft(p.x()), form->DotTop(p.y()));
    }
}

void TestCurveEditor::press(int k)
{
    TShape *dot = form->CurveDot(k);
    // The cursor is put on the same dot pixel, (5, 5), that is passed to the press handler.
    CursorClip::SetCursorPos(dot->mapToGlobal(QPoint(5, 5)));
    form->DotMouseDown(k, 5, 5);
}

void TestCurveEditor::dragTo(int k, QPoint cursor)
{
    CursorClip::SetCursorPos(cursor);
    // The move handler reads the cursor position itself; k only selects the dot.
    form->DotMouseMove(k);
}

void TestCurveEditor::pressPutsTheCursorOnTheGrabPixel()
{
    TShape *dot = form->CurveDot(3);
    // The press lands at (2, 9) inside the dot, and the handler moves the cursor to the dot's grab
    // pixel, (6, 6).
    const QPoint pressedAt = dot->mapToGlobal(QPoint(2, 9));
    CursorClip::SetCursorPos(pressedAt);
    form->DotMouseDown(3, 2, 9);

    const QPoint grab = dot->mapToGlobal(QPoint(6, 6));
    QCOMPARE(QCursor::pos(), grab);
    QCOMPARE(QPoint(form->CurveDots[3].GrabX, form->CurveDots[3].GrabY), grab);
    QCOMPARE(dot->Tag, 1);
    // On the identity curve, point 3's neighbours sit at -153 and -51, and these become its x
    // limits.
    QCOMPARE(form->CurveDots[3].XMin, -153);
    QCOMPARE(form->CurveDots[3].XMax, -51);
    QVERIFY(CursorClip::clip());
    QCOMPARE(*CursorClip::clip(), form->DragClip);
    QVERIFY(form->ui->DotInfoLabel->isVisible());
}

void TestCurveEditor::releaseFreesTheCursorWithoutAMove()
{
    press(8);
    form->DotMouseUp(8);
    QVERIFY(!CursorClip::clip());
    QCOMPARE(form->CurveDot(8)->Tag, 0);
    QVERIFY(!form->ui->DotInfoLabel->isVisible());
    // Point 8 of the identity curve is -255 + 51 × 8 = 153.
    QCOMPARE(point(8), QPointF(153, 153));
}

void TestCurveEditor::dragMapsTheBoxEdges_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<QPoint>("direction");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    // Far right on the negative side stays on the neighbour's X (a step is under one unit);
    // on the positive side it ends one unit before it.
    QTest::newRow("point 3 far left") << 3 << QPoint(-1, 0) << -153 << KeepY;
    QTest::newRow("point 3 far right") << 3 << QPoint(1, 0) << -51 << KeepY;
    // Point 8 lies between 102 and 204; far right stops at 203, one unit before its neighbour.
    QTest::newRow("point 8 far left") << 8 << QPoint(-1, 0) << 102 << KeepY;
    QTest::newRow("point 8 far right") << 8 << QPoint(1, 0) << 203 << KeepY;
    // Points right of the centre move in y between 0 and 255, and points left of it between about
    // -255 and 0.
    QTest::newRow("point 8 top") << 8 << QPoint(0, -1) << KeepX << 255;
    QTest::newRow("point 8 bottom") << 8 << QPoint(0, 1) << KeepX << 0;
    QTest::newRow("point 2 top") << 2 << QPoint(0, -1) << KeepX << 0;
    QTest::newRow("point 2 bottom") << 2 << QPoint(0, 1) << KeepX << BottomOfLeftHalf;
    QTest::newRow("point 0 right and top") << 0 << QPoint(1, -1) << -255 << 0;
    QTest::newRow("point 0 left and bottom") << 0 << QPoint(-1, 1) << -255 << BottomOfLeftHalf;
    QTest::newRow("point 10 left and bottom") << 10 << QPoint(-1, 1) << 255 << 0;
    QTest::newRow("point 10 right and top") << 10 << QPoint(1, -1) << 255 << 255;
}

void TestCurveEditor::dragMapsTheBoxEdges()
{
    QFETCH(int, k);
    QFETCH(QPoint, direction);
    QFETCH(int, x);
    QFETCH(int, y);
    const QPointF before = point(k);
    const int leftBefore = form->CurveDot(k)->x();
    press(k);
    const TMForm::TCurveDot &dot = form->CurveDots[k];
    dragTo(k, QPoint(dot.GrabX, dot.GrabY) + direction * Far);

    // A kept coordinate may change by at most one unit, from the cut toward zero.
    if (x == KeepX)
        QVERIFY2(qAbs(point(k).x() - before.x()) <= 1, qPrintable(QString::number(point(k).x())));
    else
        QCOMPARE(point(k).x(), double(x));
    if (y == KeepY)
        QVERIFY2(qAbs(point(k).y() - before.y()) <= 1, qPrintable(QString::number(point(k).y())));
    else if (y == BottomOfLeftHalf)
        QCOMPARE(point(k).y(), double(bottomOfLeftHalf(form->DragClip)));
    else
        QCOMPARE(point(k).y(), double(y));
    // DragY holds the integer y that the point was set to.
    QCOMPARE(form->CurveDots[k].DragY, int(point(k).y()));

    // The dot follows the point; point 0's dot keeps its column.
    QCOMPARE(form->CurveDot(k)->y(), form->DotTop(point(k).y()));
    QCOMPARE(form->CurveDot(k)->x(), k == 0 ? leftBefore : form->DotLeft(point(k).x()));
}

void TestCurveEditor::labelStandsBesideTheDot_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<QPointF>("value");
    QTest::addColumn<QString>("text");
    // Points before CentrePoint have their label DotSize + 5 pixels right of the dot; the others
    // end 5 pixels left of it. The label always sits 10 pixels above the dot.
    QTest::newRow("point 3, label right") << 3 << QPointF(-102, -64) << "-102 x -64";
    QTest::newRow("point 0, label right") << 0 << QPointF(-255, 0) << "-255 x 0";
    QTest::newRow("point 7, label left") << 7 << QPointF(102, 64) << "102 x 64";
    QTest::newRow("point 10, label left") << 10 << QPointF(255, 255) << "255 x 255";
}

void TestCurveEditor::labelStandsBesideTheDot()
{
    QFETCH(int, k);
    QFETCH(QPointF, value);
    QFETCH(QString, text);
    QList<QPointF> curve = identityCurve();
    curve[k] = value;
    setCurve(curve);
    press(k);

    const QLabel *label = form->ui->DotInfoLabel;
    const TShape *dot = form->CurveDot(k);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->y(), dot->y() - 10);
    if (k < TMForm::CentrePoint)
        QCOMPARE(label->x(), dot->x() + form->DotSize + 5);
    else
        QCOMPARE(label->x() + label->width(), dot->x() - 5);

    // It follows the dot as the drag moves it.
    dragTo(k, QPoint(form->CurveDots[k].GrabX, form->CurveDots[k].GrabY - 30));
    QCOMPARE(label->y(), dot->y() - 10);
    // The text ends with the new y, so it was rewritten on the move.
    QVERIFY(label->text().endsWith(" x " + QString::number(point(k).y())));
}

void TestCurveEditor::liveDotDragsPointTen()
{
    QList<QPointF> curve = identityCurve();
    // y is set to 100 so an upward drag has room below 255.
    curve[10].setY(100);
    setCurve(curve);
    TShape *live = form->ui->JDot1;
    live->move(200, 300);
    const int dotTop = form->CurveDot(10)->y();
    // Pressing the live dot JDot1 starts a drag of point 10.
    CursorClip::SetCursorPos(live->mapToGlobal(QPoint(3, 3)));

    QMouseEvent down(QEvent::MouseButtonPress, QPointF(3, 3), QCursor::pos(), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(live, &down);
    QCOMPARE(form->CurveDot(10)->Tag, 1);
    QCOMPARE(QCursor::pos(), live->mapToGlobal(QPoint(6, 6))); // onto the live dot
    QCOMPARE(form->DragClip.Right, form->DragClip.Left); // point 10 moves vertically only

    CursorClip::SetCursorPos(QCursor::pos() - QPoint(0, 40));
    QMouseEvent move(QEvent::MouseMove, QPointF(6, -34), QCursor::pos(), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(live, &move);
    // 40 pixels raise the value by 40 × 560 / IAxisSize units; an axis of 700 pixels gives 32. The
    // check allows 1.5 units for rounding.
    const double raised = 40.0 * 560 / form->LeftAxisPos().IAxisSize;
    QVERIFY2(qAbs(point(10).y() - (100 + raised)) <= 1.5, qPrintable(QString::number(point(10).y())));
    QCOMPARE(point(10).x(), 255.0);
    QCOMPARE(form->CurveDot(10)->y(), form->DotTop(point(10).y()));
    QVERIFY(form->CurveDot(10)->y() < dotTop);
    QCOMPARE(live->pos(), QPoint(200, 300)); // the live view places the live dot

    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(6, -34), QCursor::pos(), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(live, &up);
    QCOMPARE(form->CurveDot(10)->Tag, 0);
    QVERIFY(!CursorClip::clip());
}

void TestCurveEditor::pointOutsideItsLimitsIsPulledIn_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");
    // A point outside its limits ends inside them: 300 becomes 255, and -400 becomes -255 or -254.
    QTest::newRow("point 8 at 300") << 8 << 300.0 << 255 << 255;
    QTest::newRow("point 8 at -40") << 8 << -40.0 << 0 << 1;
    QTest::newRow("point 2 at -400") << 2 << -400.0 << -255 << -254;
    QTest::newRow("point 2 at 90") << 2 << 90.0 << -1 << 0;
}

// The confined cursor only reaches rows inside the limits, so the first move pulls it in.
void TestCurveEditor::pointOutsideItsLimitsIsPulledIn()
{
    QFETCH(int, k);
    QFETCH(double, y);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    QList<QPointF> curve = identityCurve();
    curve[k].setY(y);
    setCurve(curve);
    press(k);
    // A move to the grab pixel itself is enough to pull the point in.
    dragTo(k, QPoint(form->CurveDots[k].GrabX, form->CurveDots[k].GrabY));
    QVERIFY2(point(k).y() >= lowest && point(k).y() <= highest,
             qPrintable(QString::number(point(k).y())));
}

void TestCurveEditor::neighboursOutOfOrderKeepX()
{
    QList<QPointF> curve = identityCurve();
    // With the neighbours' x values reversed, point 3 keeps x = 0 for every direction, including
    // none, and y stays in its half.
    curve[2].setX(100);
    curve[3].setX(0);
    curve[4].setX(-100);
    setCurve(curve);
    for (const QPoint direction : {QPoint(-1, -1), QPoint(1, 1), QPoint(0, 0)}) {
        press(3);
        dragTo(3, QPoint(form->CurveDots[3].GrabX, form->CurveDots[3].GrabY) + direction * Far);
        form->DotMouseUp(3);
        QCOMPARE(point(3).x(), 0.0);
        QVERIFY(point(3).y() >= -255 && point(3).y() <= 0);
    }
}

void TestCurveEditor::neighboursOnOneXHoldThePoint()
{
    QList<QPointF> curve = identityCurve();
    // Both neighbours at -100 give a box with no width, so x goes from -120 to -100.
    curve[2].setX(-100);
    curve[3].setX(-120);
    curve[4].setX(-100);
    setCurve(curve);
    press(3);
    QCOMPARE(form->DragClip.Right, form->DragClip.Left);
    dragTo(3, QPoint(Far, Far));
    QCOMPARE(point(3).x(), -100.0);
    QVERIFY(point(3).y() >= -255 && point(3).y() <= 0);
}

void TestCurveEditor::hugeLibraryValuesDoNotOverflow()
{
    QList<QPointF> curve = identityCurve();
    // Neighbour values far beyond the axis range still leave y within -255 to 0.
    curve[2] = QPointF(-1e12, -1e12);
    curve[3] = QPointF(1e15, 1e15);
    curve[4] = QPointF(1e12, 1e12);
    setCurve(curve);
    press(3);
    dragTo(3, QPoint(-Far, Far));
    form->DotMouseUp(3);
    QVERIFY(point(3).y() >= -255 && point(3).y() <= 0);
}

void TestCurveEditor::zeroHeightBoxKeepsY()
{
    TMForm::TCurveDot dot;
    dot.YMax = 255;
    dot.YMin = 0;
    dot.XMin = 10;
    dot.XMax = 20;
    // The box is one row tall, from Top 50 to Bottom 51, so y cannot be mapped: y 80 and x 15 are
    // kept, while y 300 is brought down to YMax 255.
    const TRect flat{100, 50, 140, 51}; // one row: no room to map
    TMForm::DragTo(7, dot, flat, QPoint(120, 50), QPointF(15, 80));
    QCOMPARE(dot.DragY, 80);
    QCOMPARE(dot.DragX, 15);
    TMForm::DragTo(7, dot, flat, QPoint(120, 50), QPointF(15, 300));
    QCOMPARE(dot.DragY, 255); // kept within the limits
}

void TestCurveEditor::lostClipKeepsTheLimits()
{
    press(8);
    QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
    QCoreApplication::sendEvent(qApp, &inactive);
    QVERIFY(!CursorClip::clip());
    // Without the clip, the limits still hold: far right and up gives (204, 255), and far left and
    // down gives (102, 0).
    dragTo(8, QPoint(Far, -Far));
    QCOMPARE(point(8), QPointF(204, 255));
    dragTo(8, QPoint(-Far, Far));
    QCOMPARE(point(8), QPointF(102, 0));
}

void TestCurveEditor::axisButtons_data()
{
    QTest::addColumn<int>("axis");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QList<int>>("images");
    // The chosen button's image index is its own index plus 3, and the others keep their own
    // index; for example, Y gives {0, 4, 2}.
    QTest::newRow("X") << 0 << "Horizontal" << QList<int>{3, 1, 2};
    QTest::newRow("Y") << 1 << "Vertical" << QList<int>{0, 4, 2};
    QTest::newRow("Z") << 2 << "Rotation" << QList<int>{0, 1, 5};
}

void TestCurveEditor::axisButtons()
{
    QFETCH(int, axis);
    QFETCH(QString, title);
    QFETCH(QList<int>, images);
    // The trace is filled with 600 points of (7, 7), so the check below shows that the click
    // zeroes its first TracePoints points and keeps its size.
    form->Series5->replace(QList<QPointF>(600, QPointF(7, 7)));
    QToolButton *buttons[] = {form->ui->ButtonX, form->ui->ButtonY, form->ui->ButtonZ};
    for (QToolButton *button : buttons)
        button->setEnabled(true);
    form->CurrentAxis = -1;

    buttons[axis]->click();

    QCOMPARE(form->CurrentAxis, axis);
    QCOMPARE(form->ui->Chart1->chart()->title(), title);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(buttons[i]->property("ImageIndex").toInt(), images[i]);
    QCOMPARE(form->Series1->points(), identityCurve());
    const QList<QPointF> trace = form->Series5->points();
    QCOMPARE(trace.size(), 600);
    QCOMPARE(trace.mid(0, TMForm::TracePoints), QList<QPointF>(TMForm::TracePoints, QPointF()));
}

void TestCurveEditor::traceCheckBoxClearsTheTrace()
{
    // Each click toggles the box, and both the checked and unchecked states reset the trace to
    // TracePoints zero points, even when it held only 10.
    for (bool checked : {true, false}) {
        form->Series5->replace(QList<QPointF>(10, QPointF(7, 7)));
        form->ui->TraceAxisCB->click();
        QCOMPARE(form->ui->TraceAxisCB->isChecked(), checked);
        QCOMPARE(form->Series5->points(), QList<QPointF>(TMForm::TracePoints, QPointF()));
    }
}

QTEST_MAIN(TestCurveEditor)
#include "tst_curveeditor.moc"
