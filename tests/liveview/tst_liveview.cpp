/*
 * Drives the main form's live view one tick at a time and checks what it shows. Its timers are
 * switched off and the clock is fixed, so a test advances the view only by calling Timer1Timer,
 * SimulateKeyboard, ShowStickPosition or ShowLivePoint itself. Keys are pressed through KeyState,
 * message boxes are caught by MessageRecorder, and a copied database is set up in ProgramDirectory
 * before the form is built. Tests set AxisValue, AxisInput, AxisLive, CurrentAxis and
 * CurrentSensor directly and then compare widget positions, chart series and captions with numbers
 * worked out from the form's geometry. The last two tests cover the copy of the CAN window's
 * message list and the repaint pacer.
 */
#include "Clock.h"
#include "KeyState.h"
#include "MainForm.h"
#include "MessageRecorder.h"
#include "ProgramDirectory.h"
#include "RepaintPacer.h"
#include "TShape.h"
#include "TTimer.h"
#include "TVrBlinkLed.h"
#include "TransmissionStend.h"
#include "ui_MainForm.h"
#include "ui_TransmissionStend.h"

#include <QAbstractItemModel>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <QXYSeries>
#include <memory>

namespace {

// Counts the paint events of whatever it is installed on. It returns false, so each event still
// reaches the widget and the count never hides a paint.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The comparison adds 1 for a paint and 0 for any other event.
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Builds the chart curve with output equal to input, in steps of 51 from -255, so that point 5 is
// (0, 0). A test can bend single points of it to make the output differ from the input.
QList<QPointF> identityCurve()
{
    QList<QPointF> points;
    for (int i = 0; i < TMForm::CurvePoints; ++i)
        points.append(QPointF(-255 + 51 * i, -255 + 51 * i));
    return points;
}

} // namespace

// Each test starts from a fresh form built in init, so state set on the form does not leak from
// one test into the next.
class TestLiveView : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void keyboardSimulation_data();
    void keyboardSimulation();
    void upHeldThenReleased();
    void reportedAxesFollowTheJoystick();
    void idleTickKeepsEverythingStill();
    void gaugesFollowZ();
    void stickDot_data();
    void stickDot();
    void sensorNumberStaysOnTheDot();
    void livePoint_data();
    void livePoint();
    void traceRepeatsMeasuredPoints();
    void traceIgnoresInputsOffTheTable();
    void modeIndicator_data();
    void modeIndicator();
    void messagesCopyWritesOnlyWhatChanged();
    void repaintsPacedToTheInterval();

private:
    void hold(const QList<int> &keys);
    // A 900-pixel square image at (1, 1) puts the stick picture's centre at 441 in the dot
    // arithmetic of stickDot_data.
    void placeImage() { form->ui->Image1->setGeometry(1, 1, 900, 900); }

    std::unique_ptr<ProgramDirectory> dir;
    std::unique_ptr<MessageRecorder> messages;
    // Declared after dir and messages and reset before them in cleanup, so the form is gone before
    // its database directory and the message recorder.
    std::unique_ptr<TMForm> form;
};

void TestLiveView::init()
{
    // A fixed tick count and time of day make anything the form stamps with the clock the same on
    // every run.
    Clock::setTickCount(1000);
    Clock::setTimeOfDay(QTime(10, 0));
    dir = std::make_unique<ProgramDirectory>();
    // The form needs the installed database in its program directory, so the test stops here if
    // the copy fails.
    QVERIFY(dir->copyInstalledDatabase());
    messages = std::make_unique<MessageRecorder>();
    form = std::make_unique<TMForm>();
    // With both timers off, nothing ticks behind a test's back; every tick in these tests is an
    // explicit call.
    form->Timer1->setEnabled(false);
    form->RefreshTimer->setEnabled(false);
    // Laid out like a shown window, but never activated.
    form->setAttribute(Qt::WA_DontShowOnScreen);
    form->resize(1600, 1000);
    form->show();
    // 700 of the 900 splitter pixels go to the chart, which keeps the chart tall enough for
    // livePoint's one-pixel-per-unit plot area.
    form->ui->Splitter1->setSizes({700, 200}); // a chart tall enough for a pixel per unit
    QCoreApplication::processEvents();
    // Two passes let the layout and resize events settle before the curve is set and any geometry
    // is read.
    QCoreApplication::processEvents();
    // With the identity curve, a value maps to itself unless a test bends the curve.
    form->Series1->replace(identityCurve());
    // KeyState is global, so a key left down by an earlier run would otherwise still count as
    // held.
    KeyState::releaseAll();
}

void TestLiveView::cleanup()
{
    // Released before the form goes away, so the next test starts with no key held.
    KeyState::releaseAll();
    form.reset();
    messages.reset();
    dir.reset();
    // Gives the clock back to the system once this test's fixed values are no longer needed.
    Clock::useSystemClock();
}

void TestLiveView::hold(const QList<int> &keys)
{
    // Releasing first makes the listed keys the only ones down, and an empty list releases every
    // key.
    KeyState::releaseAll();
    for (int key : keys)
        KeyState::setKeyDown(key, true);
}

// Axis 0 is X, 1 is Y and 2 is Z. The rows fix the simulation's rates: Y moves 4 a tick while
// below 0 and 2 a tick from 0 up, so -100 reaches 0 after 25 ticks and 4 after 27. A released axis
// springs back 2 a tick and stops on 0 without overshooting, so 257 falls to 1 after 128 ticks and
// rests on 0 by tick 140, and -3 rests on 0 within 5. Opposite keys together cancel, and a held
// key leaves a value already past the end where it is.
void TestLiveView::keyboardSimulation_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("axis");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("value");
    const int up = KeyState::VK_UP, down = KeyState::VK_DOWN;
    const int left = KeyState::VK_LEFT, right = KeyState::VK_RIGHT;
    QTest::newRow("up and down together") << QList<int>{up, down} << 1 << 0 << 50 << 0;
    QTest::newRow("down to the floor") << QList<int>{down} << 1 << 0 << 200 << -256;
    QTest::newRow("up from -100: 4 a tick") << QList<int>{up} << 1 << -100 << 25 << 0;
    QTest::newRow("up from -100, then 2 a tick") << QList<int>{up} << 1 << -100 << 27 << 4;
    QTest::newRow("up from 257 stays") << QList<int>{up} << 1 << 257 << 10 << 257;
    QTest::newRow("released from 257, one tick") << QList<int>{} << 1 << 257 << 1 << 255;
    QTest::newRow("released from 257, 128 ticks") << QList<int>{} << 1 << 257 << 128 << 1;
    QTest::newRow("released from 257 settles on 0") << QList<int>{} << 1 << 257 << 140 << 0;
    QTest::newRow("released from -3 settles on 0") << QList<int>{} << 1 << -3 << 5 << 0;
    QTest::newRow("right lowers X") << QList<int>{right} << 0 << 0 << 10 << -20;
    QTest::newRow("left raises X") << QList<int>{left} << 0 << 0 << 10 << 20;
    QTest::newRow("X springs back") << QList<int>{} << 0 << -20 << 4 << -12;
    QTest::newRow("R raises Z") << QList<int>{'R'} << 2 << 0 << 3 << 6;
    QTest::newRow("L lowers Z") << QList<int>{'L'} << 2 << 0 << 3 << -6;
    QTest::newRow("Z springs back") << QList<int>{} << 2 << 9 << 2 << 5;
}

void TestLiveView::keyboardSimulation()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, axis);
    QFETCH(int, start);
    QFETCH(int, ticks);
    QFETCH(int, value);
    // Starting values outside the keyboard's own range, such as 257, show how the spring-back
    // treats them.
    form->AxisValue[axis] = start;
    hold(keys);
    // Each call is one simulation step, so the tick count is the number of steps.
    for (int t = 0; t < ticks; ++t)
        form->SimulateKeyboard();
    QCOMPARE(form->AxisValue[axis], value);
}

// Timer1Timer runs the keyboard simulation as part of the tick. Climbing 2 a tick from 0 gives 254
// after 127 ticks and the ceiling 256 after 128; released, 127 ticks bring it to 2 and one more to
// 0, while X and Z stay 0 because no key touched them.
void TestLiveView::upHeldThenReleased()
{
    hold({KeyState::VK_UP});
    QList<int> y;
    for (int t = 0; t < 130; ++t) {
        form->Timer1Timer();
        y << form->AxisValue[1];
    }
    QCOMPARE(y[126], 254); // tick 127
    QCOMPARE(y[127], 256); // tick 128
    QCOMPARE(y[129], 256);
    hold({});
    for (int t = 0; t < 127; ++t)
        form->Timer1Timer();
    QCOMPARE(form->AxisValue[1], 2);
    form->Timer1Timer();
    QCOMPARE(form->AxisValue[1], 0);
    QCOMPARE(form->AxisValue[0], 0);
    QCOMPARE(form->AxisValue[2], 0);
}

// AxisLive marks X as reported by the joystick, so the held Left key leaves its 77 alone, while
// the simulated Y and Z each take one step of 2.
void TestLiveView::reportedAxesFollowTheJoystick()
{
    form->AxisLive = {1, 0, 0};
    form->AxisValue = {77, 0, 0};
    hold({KeyState::VK_LEFT, KeyState::VK_UP, 'R'});
    form->Timer1Timer();
    QCOMPARE(form->AxisValue[0], 77);
    QCOMPARE(form->AxisValue[1], 2);
    QCOMPARE(form->AxisValue[2], 2);
}

// The needle is moved by hand after a first tick; five idle ticks leave it there, which shows that
// a tick with nothing changed redraws neither the needle nor the dot.
void TestLiveView::idleTickKeepsEverythingStill()
{
    placeImage();
    form->Timer1Timer();
    const QPoint dot = form->ui->JDot->pos();
    const QPoint needle = form->ui->DirNeedle->pos();
    form->ui->DirNeedle->move(needle + QPoint(3, 3)); // a redraw would put it back
    for (int t = 0; t < 5; ++t)
        form->Timer1Timer();
    QCOMPARE(form->AxisValue, (std::array<int, 3>{0, 0, 0}));
    QCOMPARE(form->ui->JDot->pos(), dot);
    QCOMPARE(form->ui->DirNeedle->pos(), needle + QPoint(3, 3));
}

// With Z reported at 255, one tick must bring every gauge's last value to 255.
void TestLiveView::gaugesFollowZ()
{
    form->AxisLive = {0, 0, 1};
    form->AxisValue[2] = 255;
    form->Timer1Timer();
    for (const TGauge &gauge : form->Gauges)
        QCOMPARE(gauge.LastValue, 255.0);
}

void TestLiveView::stickDot_data()
{
    QTest::addColumn<int>("sensor"); // -1 normalized
    QTest::addColumn<int>("sensorAxis");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QPointF>("topLeft"); // expected, before the cut to whole pixels
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("caption");
    // A 900-pixel picture at (1, 1) and the 21-pixel dot: the centre is at 441, a unit is
    // 800 / 560 pixels in normalized mode and 800 / 1024 in sensor mode.
    const QColor lime(0, 255, 0), yellow(255, 255, 0);
    // Y grows upwards on screen, so its offsets are subtracted from the centre row.
    const double kn = 800.0 / 560, diag = 256 * std::sqrt(0.5) * kn;
    QTest::newRow("centre") << -1 << 0 << 0 << 0 << QPointF(441, 441) << lime << "+";
    QTest::newRow("X 256") << -1 << 0 << 256 << 0 << QPointF(441 + 256 * kn, 441) << lime << "+";
    QTest::newRow("Y 256 is up") << -1 << 0 << 0 << 256 << QPointF(441, 441 - 256 * kn) << lime
                                 << "+";
    QTest::newRow("diagonal onto the circle") << -1 << 0 << 256 << 256
                                              << QPointF(441 + diag, 441 - diag) << lime << "+";
    // The angle comes from both axes even when the sensor measures one.
    const double ks = 800.0 / 1024, slanted = 256 * 256 / std::hypot(256.0, 100.0) * ks;
    // The sensor's axis keeps only its own coordinate and mirrors X, but the length comes from the
    // angle of both axes: 256 * 256 / hypot(256, 100) ≈ 238.4 units, times 0.78125 ≈ 186.3 pixels.
    // Alone, X 256 gives 441 - 200 = 241; a sensor of Z sits at the centre, and a sensor with axis
    // -1 leaves the dot where the test put it.
    QTest::newRow("sensor of X: mirrored, centre row")
        << 3 << 0 << 256 << 100 << QPointF(441 - slanted, 441) << yellow << "3";
    QTest::newRow("sensor of X alone") << 3 << 0 << 256 << 0 << QPointF(241, 441) << yellow << "3";
    QTest::newRow("sensor of Y: centre column")
        << 1 << 1 << 100 << 256 << QPointF(441, 441 - slanted) << yellow << "1";
    QTest::newRow("sensor of Z: centre") << 4 << 2 << 200 << -200 << QPointF(441, 441) << yellow
                                         << "4";
    QTest::newRow("sensor without axis: unchanged")
        << 0 << -1 << 200 << 200 << QPointF(5, 5) << yellow << "0";
}

void TestLiveView::stickDot()
{
    QFETCH(int, sensor);
    QFETCH(int, sensorAxis);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QPointF, topLeft);
    QFETCH(QColor, colour);
    QFETCH(QString, caption);
    placeImage();
    // The dot starts at (5, 5), so a case that must not move it can be told apart from one that
    // moves it to the centre.
    form->ui->JDot->move(5, 5);
    form->CurrentSensor = sensor;
    // Sensor -1 has no entry in Sensors, so only a real sensor gets its axis set.
    if (sensor >= 0)
        form->Sensors[sensor].Axis = sensorAxis;
    form->AxisValue[0] = x;
    form->AxisValue[1] = y;
    form->ShowStickPosition();

    const QPoint dot = form->ui->JDot->pos();
    // The form places the dot in whole pixels, so any position within one pixel of the exact value
    // passes; the message shows the position found.
    QVERIFY2(qAbs(dot.x() - topLeft.x()) < 1 && qAbs(dot.y() - topLeft.y()) < 1,
             qPrintable(QString("%1, %2").arg(dot.x()).arg(dot.y())));
    QCOMPARE(form->ui->JDot->BrushColor(), colour);
    QCOMPARE(form->ui->SensorNumber->text(), caption);
}

// After a tick, the sensor number must be centred on the dot, with the same integer halving of the
// size difference the check uses.
void TestLiveView::sensorNumberStaysOnTheDot()
{
    placeImage();
    form->AxisValue = {100, -50, 0};
    form->Timer1Timer();
    const TShape *dot = form->ui->JDot;
    const QLabel *label = form->ui->SensorNumber;
    QCOMPARE(label->x(), dot->x() + (dot->width() - label->width()) / 2);
    QCOMPARE(label->y(), dot->y() + (dot->height() - label->height()) / 2);
}

void TestLiveView::livePoint_data()
{
    QTest::addColumn<int>("axis");
    QTest::addColumn<int>("live");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("input");
    // The bent curve gives 60 → 30 on the segment from (0, 0) to (120, 60). A simulated axis plots
    // the curve at its value; a reported axis plots the value itself, whatever the input was.
    QTest::addColumn<double>("output");
    // The curve is bent below so that its output differs from the value: (0, 0) to (120, 60).
    QTest::newRow("simulated Y: the curve of the value") << 1 << 0 << 60 << 0 << 30.0;
    QTest::newRow("reported X: the joystick's output") << 0 << 1 << -60 << -90 << -60.0;
    QTest::newRow("reported Z") << 2 << 1 << 200 << 255 << 200.0;
    QTest::newRow("reported X at its low end") << 0 << 1 << -255 << -255 << -255.0;
}

// The live point's centre sits on (input, output) of the chart: with a plot area of 560 x 560
// pixels each chart unit is one pixel, 280 is the plot area's top row and -280 its left column.
void TestLiveView::livePoint()
{
    // The dot's centre sits at x = 280 + input and y = 280 - output within the plot area, so input
    // -90 and output -60 put it 190 pixels right of and 340 below the plot area's top-left corner.
    QFETCH(int, axis);
    QFETCH(int, live);
    QFETCH(int, value);
    QFETCH(int, input);
    QFETCH(double, output);
    // A fixed plot area of 560 x 560 pixels at (40, 30) makes one chart unit one pixel.
    const QPoint plotArea(40, 30);
    form->Series1->chart()->setPlotArea(QRectF(plotArea, QSizeF(560, 560)));
    QCoreApplication::processEvents();
    QList<QPointF> curve = identityCurve();
    // Only points 6 and 7 change, so the segments around 0 are the ones the rows read.
    curve[6] = QPointF(120, 60);
    curve[7] = QPointF(150, 102);
    form->Series1->replace(curve);
    form->CurrentAxis = axis;
    form->AxisLive[axis] = live;
    form->AxisValue[axis] = value;
    form->AxisInput[axis] = input;
    form->ShowLivePoint();

    // The view shows its scene unscaled from the viewport's top-left corner.
    const QPoint topLeft = form->ui->Chart1->viewport()->pos() + plotArea;
    // The widget's position is its top-left corner, so half the dot size is taken off to put its
    // centre on the point.
    const int half = form->DotSize / 2;
    QCOMPARE(form->ui->JDot1->y(), topLeft.y() + (280 - int(output)) - half);
    QCOMPARE(form->ui->JDot1->x(), topLeft.x() + (input + 280) - half);
}

void TestLiveView::traceRepeatsMeasuredPoints()
{
    // One click turns tracing on and clears the trace.
    form->ui->TraceAxisCB->click(); // on, and cleared
    QVERIFY(form->ui->TraceAxisCB->isChecked());
    form->CurrentAxis = 0;
    form->AxisLive[0] = 1;
    form->AxisInput[0] = -100;
    form->AxisValue[0] = -50;
    form->Timer1Timer();
    QList<QPointF> trace = form->Series5->points();
    // The trace always has TracePoints entries. After one tick with the point (-100, -50), the
    // first 255 entries hold it and the rest stay (0, 0).
    QCOMPARE(trace.size(), TMForm::TracePoints);
    for (int i = 0; i < 255; ++i)
        QCOMPARE(trace[i], QPointF(-100, -50));
    for (int i = 255; i < TMForm::TracePoints; ++i)
        QCOMPARE(trace[i], QPointF(0, 0));

    // A second point fills entries 355 to the end and leaves entries 155 and 354 as they were.
    form->AxisInput[0] = 100;
    form->AxisValue[0] = 80;
    form->Timer1Timer();
    trace = form->Series5->points();
    QCOMPARE(trace[155], QPointF(-100, -50));
    QCOMPARE(trace[354], QPointF(0, 0));
    for (int i = 355; i < TMForm::TracePoints; ++i)
        QCOMPARE(trace[i], QPointF(100, 80));

    // With no axis the live point stays and the trace gets (0, 0) at input 0.
    const QPoint livePoint = form->ui->JDot1->pos();
    // With axis -1 a tick moves neither the live point nor the trace.
    form->CurrentAxis = -1;
    form->Timer1Timer();
    QCOMPARE(form->ui->JDot1->pos(), livePoint);
    QCOMPARE(form->Series5->points(), trace);

    // In sensor mode neither moves.
    form->CurrentAxis = 0;
    // A sensor of 0 selects sensor mode, in which a new input moves neither the live point nor the
    // trace.
    form->CurrentSensor = 0;
    form->AxisInput[0] = -200;
    form->Timer1Timer();
    QCOMPARE(form->ui->JDot1->pos(), livePoint);
    QCOMPARE(form->Series5->points(), trace);
}

void TestLiveView::traceIgnoresInputsOffTheTable()
{
    form->ui->TraceAxisCB->click();
    form->CurrentAxis = 1;
    form->AxisLive[1] = 1;
    // Inputs past the table at both ends, down to the int limits, must leave every entry at its
    // default (0, 0).
    for (int input : {300, -300, 257, INT_MAX, INT_MIN}) {
        form->AxisInput[1] = input;
        form->AxisValue[1] = 10;
        form->Timer1Timer();
        QCOMPARE(form->Series5->points(), QList<QPointF>(TMForm::TracePoints, QPointF()));
    }
    // 256 is still accepted and ends in the trace's entry 511 with its value 10.
    form->AxisInput[1] = 256; // the table's last entry
    form->Timer1Timer();
    QCOMPARE(form->Series5->at(511), QPointF(256, 10));
}

void TestLiveView::modeIndicator_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("colour");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("button");
    // For each mode the LED's caption and colour index and the mode button's state and text come
    // from one row.
    QTest::newRow("not reported") << -1 << "N/A" << 1 << false << "Swich Mode";
    QTest::newRow("operation") << 0 << "Operation" << 2 << true << "Program Mode";
    QTest::newRow("programming") << 1 << "Programing" << 3 << true << "Operation Mode";
    QTest::newRow("exchange") << 2 << "Exchange" << 4 << true << "Operation Mode";
}

void TestLiveView::modeIndicator()
{
    QFETCH(int, mode);
    QFETCH(QString, caption);
    QFETCH(int, colour);
    QFETCH(bool, enabled);
    QFETCH(QString, button);
    form->JoystickMode = mode;
    form->Timer1Timer();
    QCOMPARE(form->ui->RejimLed->Caption(), caption);
    QCOMPARE(form->ui->RejimLed->ColorIndex(), colour);
    QCOMPARE(form->ui->ModeButton->isEnabled(), enabled);
    QCOMPARE(form->ui->ModeButton->text(), button);

    // A mode outside the table changes nothing.
    form->JoystickMode = 5;
    // A mode of 5 leaves caption, colour and button text as the previous tick set them.
    form->Timer1Timer();
    QCOMPARE(form->ui->RejimLed->Caption(), caption);
    QCOMPARE(form->ui->RejimLed->ColorIndex(), colour);
    QCOMPARE(form->ui->ModeButton->text(), button);
}

// The copy runs on every tick: an unchanged list must cost no writes, a changed row its cells.
void TestLiveView::messagesCopyWritesOnlyWhatChanged()
{
    // A live CAN window whose message list the form's tick copies into its own.
    auto canWindow = std::make_unique<TTransMain>();
    // Files a two-byte frame whose first data byte is set and whose other bytes stay 0, which
    // shows as "01 00 " in the data column.
    const auto file = [&canWindow](quint32 id, quint8 first, quint32 ms) {
        CanFrame frame;
        frame.ID = id;
        frame.Len = 2;
        frame.Data[0] = first;
        CanTimestamp stamp;
        stamp.Millis = ms;
        canWindow->FileFrame(frame, stamp);
    };
    // 300 different identifiers give 300 rows, one for each identifier.
    for (quint32 id = 0x100; id < 0x100 + 300; ++id)
        file(id, 1, 1000);
    const QTreeWidget *source = canWindow->ui->lstMessages;
    QTreeWidget *copy = form->ui->lstMessages;
    // Compares the copy with the source cell by cell, and counts a different number of rows as
    // different.
    const auto sameRows = [&] {
        if (copy->topLevelItemCount() != source->topLevelItemCount())
            return false;
        for (int i = 0; i < source->topLevelItemCount(); ++i)
            for (int c = 0; c < source->columnCount(); ++c)
                if (copy->topLevelItem(i)->text(c) != source->topLevelItem(i)->text(c))
                    return false;
        return true;
    };

    form->Timer1Timer();
    QCOMPARE(copy->topLevelItemCount(), 300);
    QVERIFY(sameRows());

    // From here on, any cell rewritten or row added in the copy shows up in these spies.
    QSignalSpy changed(copy->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(copy->model(), &QAbstractItemModel::rowsInserted);
    // A tick over an unchanged list must neither rewrite a cell nor add a row.
    form->Timer1Timer();
    QCOMPARE(changed.count() + inserted.count(), 0);

    // 0x17F is the 0x7F-th identifier after 0x100, so its row is row 0x7F. Filing it again changes
    // that row and adds none.
    file(0x17F, 9, 1020);
    QCOMPARE(copy->topLevelItem(0x7F)->text(3), QString("01 00 ")); // the copy waits for the tick
    // The tick carries the new data over without inserting, and the whole list matches again.
    form->Timer1Timer();
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(copy->topLevelItem(0x7F)->text(3), QString("09 00 "));
    QVERIFY(sameRows());

    // The window is destroyed first and only then is its global cleared.
    canWindow.reset();
    TransMain = nullptr; // the window leaves its global behind
}

// A repaint asked for too soon after the last is put off, not lost, and those asked for meanwhile
// come as one.
void TestLiveView::repaintsPacedToTheInterval()
{
    // A plain window with one child whose paints are counted, apart from the form.
    QWidget window;
    window.resize(200, 100);
    auto *lamp = new QWidget(&window);
    lamp->setGeometry(10, 10, 20, 20);
    PaintCounter counter;
    lamp->installEventFilter(&counter);
    // Owned by the window, so it is deleted with it; 200 is the pacing interval, in the same unit
    // as the 250 waited below.
    new RepaintPacer(&window, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Showing the window paints the lamp at least once before the test counts.
    QTRY_VERIFY(counter.paints > 0);

    // This update is expected to come through as the lamp's second paint.
    lamp->update();
    QTRY_COMPARE(counter.paints, 2);
    // Two updates asked for at once after a paint: neither is painted while the interval still
    // runs.
    lamp->update();
    QCoreApplication::processEvents();
    lamp->update();
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 2);
    // The put-off paint comes once the interval has passed, and the two updates make a single
    // paint.
    QTRY_COMPARE(counter.paints, 3);
    // Waiting longer than one more interval shows that no second, late paint follows.
    QTest::qWait(250);
    QCOMPARE(counter.paints, 3);
}

QTEST_MAIN(TestLiveView)
#include "tst_liveview.moc"
