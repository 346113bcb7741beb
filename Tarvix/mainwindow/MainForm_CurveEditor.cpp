/*
 * Lets the user drag the curve points shown on Chart1 and keeps the dot widgets, an info label and
 * Series1 in step. A press moves the system cursor onto the dot, works out the point's limits in
 * CurveDots, turns them into the screen box DragClip and confines the cursor to it. Each move maps
 * the cursor's place in that box back to curve units, writes it into Series1 and moves the dot,
 * and the release frees the cursor. A dot's Tag is 1 only between press and release, so moves
 * outside a drag do nothing.
 */
#include "MainForm.h"

#include "TShape.h"
#include "ui_MainForm.h"

#include <QChart>
#include <QChartView>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QToolButton>
#include <QValueAxis>
#include <QXYSeries>
#include <cmath>
#include <limits>

namespace {

// Curve units map linearly onto the plot area: a value v lies (v + 280) / 560 of the way across,
// so 0 falls in the middle.
constexpr double ChartSpan = 560; // both axes show -280..280
constexpr double ChartHalf = 280;

// Cuts toward zero; a value beyond the int range (a stray library point) stops at its end.
int truncToInt(double v)
{
    // NaN has no integer and becomes 0; the comparisons are made in double, so an out-of-range
    // value never reaches the cast, e.g. 3e9 gives INT_MAX.
    if (std::isnan(v))
        return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return v <= lo ? std::numeric_limits<int>::min()
                   : v >= hi ? std::numeric_limits<int>::max() : static_cast<int>(v);
}

// A widget's position: far enough off the chart to be out of sight, near enough that its
// geometry stays within int.
int toPixel(double v)
{
    // 2^20 is 1048576 pixels, so a computed -5e9 becomes -1048576.
    constexpr int farOff = 1 << 20;
    return std::clamp(truncToInt(v), -farOff, farOff);
}

// Limits that contradict each other (neighbours in the wrong order) cannot hold a value:
// the value stays as it is.
int keepWithin(int v, int lo, int hi)
{
    // E.g. keepWithin(300, 0, 255) gives 255, while keepWithin(7, 5, 3) gives 7.
    return lo > hi ? v : std::clamp(v, lo, hi);
}

QString formatWhole(double v)
{
    // Adding 0.0 turns -0 into 0.
    return QString::number(v + 0.0, 'f', 0);
}

// The chart title one axis button sets, and the image index each of the three buttons then shows;
// the picked button gets 3, 4 or 5 and the others keep 0, 1 or 2.
struct AxisChoice
{
    const char *title;
    std::array<int, 3> images; // ImageIndex of ButtonX, ButtonY, ButtonZ
};

constexpr std::array<AxisChoice, 3> AxisChoices{{
    {"Horizontal", {3, 1, 2}},
    {"Vertical", {0, 4, 2}},
    {"Rotation", {0, 1, 5}},
}};

} // namespace

// Points before the centre may be dragged only between -255 and 0, and points after it only
// between 0 and 255; the centre's limits are left alone because a press on it is refused.
void TMForm::SetVerticalDragLimits()
{
    for (int k = 0; k < CurvePoints; ++k) {
        if (k < CentrePoint) {
            CurveDots[k].YMax = 0;
            CurveDots[k].YMin = -255;
        } else if (k > CentrePoint) {
            CurveDots[k].YMax = 255;
            CurveDots[k].YMin = 0;
        }
    }
}

// Series4 is drawn as 2-pixel green squares and Series5 as 4-pixel blue ones; a series that is not
// a scatter series is left unstyled.
void TMForm::SetChartLooks()
{
    QChart *chart = ui->Chart1->chart();
    chart->setTitle(QStringLiteral("Vertical"));
    if (auto *profile = qobject_cast<QScatterSeries *>(Series4)) {
        profile->setColor(QColor(0x00, 0xD2, 0x00));
        profile->setBorderColor(profile->color());
        profile->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        profile->setMarkerSize(2);
    }
    if (auto *trace = qobject_cast<QScatterSeries *>(Series5)) {
        trace->setColor(Qt::blue);
        trace->setBorderColor(Qt::blue);
        trace->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        trace->setMarkerSize(4);
    }
}

// Each draggable dot gets its three mouse handlers and a cross cursor. Dot6 is left unconnected
// and shows a forbidden cursor, and the buttons start on images 0, 1 and 2.
void TMForm::BindCurveEditor()
{
    SetChartLooks();
    using Handler = void (TMForm::*)(TShape *, QMouseEvent *);
    struct Binding
    {
        TShape *dot;
        Handler down, move, up;
    };
    const Binding bindings[] = {
        {ui->Dot1, &TMForm::Dot1MouseDown, &TMForm::Dot1MouseMove, &TMForm::Dot1MouseUp},
        {ui->Dot2, &TMForm::Dot2MouseDown, &TMForm::Dot2MouseMove, &TMForm::Dot2MouseUp},
        {ui->Dot3, &TMForm::Dot3MouseDown, &TMForm::Dot3MouseMove, &TMForm::Dot3MouseUp},
        {ui->Dot4, &TMForm::Dot4MouseDown, &TMForm::Dot4MouseMove, &TMForm::Dot4MouseUp},
        {ui->Dot5, &TMForm::Dot5MouseDown, &TMForm::Dot5MouseMove, &TMForm::Dot5MouseUp},
        {ui->Dot7, &TMForm::Dot7MouseDown, &TMForm::Dot7MouseMove, &TMForm::Dot7MouseUp},
        {ui->Dot8, &TMForm::Dot8MouseDown, &TMForm::Dot8MouseMove, &TMForm::Dot8MouseUp},
        {ui->Dot9, &TMForm::Dot9MouseDown, &TMForm::Dot9MouseMove, &TMForm::Dot9MouseUp},
        {ui->Dot10, &TMForm::Dot10MouseDown, &TMForm::Dot10MouseMove, &TMForm::Dot10MouseUp},
        {ui->Dot11, &TMForm::Dot11MouseDown, &TMForm::Dot11MouseMove, &TMForm::Dot11MouseUp},
        // The live point hands its drags to point 10.
        {ui->JDot1, &TMForm::Dot11MouseDown, &TMForm::Dot11MouseMove, &TMForm::Dot11MouseUp},
    };
    for (const Binding &b : bindings) {
        connect(b.dot, &TShape::OnMouseDown, this, b.down);
        connect(b.dot, &TShape::OnMouseMove, this, b.move);
        connect(b.dot, &TShape::OnMouseUp, this, b.up);
        b.dot->setCursor(Qt::CrossCursor);
    }
    ui->Dot6->setCursor(Qt::ForbiddenCursor);
    SetAxisButtonImages({0, 1, 2});

    connect(ui->ButtonX, &QAbstractButton::clicked, this, &TMForm::ButtonXClick);
    connect(ui->ButtonY, &QAbstractButton::clicked, this, &TMForm::ButtonYClick);
    connect(ui->ButtonZ, &QAbstractButton::clicked, this, &TMForm::ButtonZClick);
    connect(ui->TraceAxisCB, &QAbstractButton::clicked, this, &TMForm::TraceAxisCBClick);
}

// -- the chart's pixels

// The plot area's corners in Chart1's pixels (the dots are Chart1's children).
TMForm::TChartAxis TMForm::BottomAxisPos() const
{
    const QRect area = PlotAreaPixels();
    return {area.left(), area.width()};
}

TMForm::TChartAxis TMForm::LeftAxisPos() const
{
    const QRect area = PlotAreaPixels();
    return {area.top(), area.height()};
}

// Maps the plot area from chart to scene to view, then shifts it by the viewport's offset inside
// Chart1. QRect counts its bottom-right corner inclusively, so subtracting one pixel makes the
// width equal the mapped span, e.g. corners at 40 and 600 give a width of 560.
QRect TMForm::PlotAreaPixels() const
{
    const QChartView *view = ui->Chart1;
    const QRectF area = view->chart()->mapRectToScene(view->chart()->plotArea());
    const QPoint offset = view->viewport()->pos();
    return QRect(offset + view->mapFromScene(area.topLeft()),
                 offset + view->mapFromScene(area.bottomRight()) - QPoint(1, 1));
}

// Maps the point (0, value) through Series1's axes, the scene and the view to get the Chart1 row
// of the value; NaN is drawn at 0.
int TMForm::CalcYPosValue(double value) const
{
    // Far beyond the axis every row is out of sight; the mapping's rounding must not overflow.
    constexpr double farOff = 1 << 20;
    const double held = std::isnan(value) ? 0.0 : std::clamp(value, -farOff, farOff);
    QChart *chart = ui->Chart1->chart();
    const QPointF pos = chart->mapToScene(chart->mapToPosition(QPointF(0, held), Series1));
    return toPixel(ui->Chart1->viewport()->pos().y() + ui->Chart1->mapFromScene(pos).y());
}

int TMForm::DotLeft(double x) const
{
    const TChartAxis b = BottomAxisPos();
    // Centres the dot on x: with the plot starting at 40 and 560 pixels wide, x = 0 puts the dot's
    // centre at 40 + 280 = 320.
    return toPixel(b.IStartPos - DotSize / 2 + b.IAxisSize * (x + ChartHalf) / ChartSpan);
}

int TMForm::DotTop(double y) const
{
    const TChartAxis l = LeftAxisPos();
    // Rows grow downward, so y = 280 lands on the plot's top row and y = -280 on its bottom row.
    return toPixel(l.IStartPos - DotSize / 2 + l.IAxisSize * (ChartHalf - y) / ChartSpan);
}

TShape *TMForm::CurveDot(int point) const
{
    const std::array<TShape *, CurvePoints> dots{ui->Dot1, ui->Dot2, ui->Dot3, ui->Dot4,
                                                 ui->Dot5, ui->Dot6, ui->Dot7, ui->Dot8,
                                                 ui->Dot9, ui->Dot10, ui->Dot11};
    // An out-of-range index gives null, and the press, move and release handlers stop on null.
    return point >= 0 && point < CurvePoints ? dots[point] : nullptr;
}

// -- the drag's arithmetic

void TMForm::SetDragLimitsX(int point, TCurveDot &dot, const QList<QPointF> &curve)
{
    // Nothing changes unless Series1 holds every curve point. The first point may move only
    // between its own x and x + 1, the last point not sideways at all, and any other point between
    // its neighbours' x, e.g. neighbours at -150 and -50 give XMin -150 and XMax -50.
    if (point < 0 || point >= CurvePoints || curve.size() < CurvePoints)
        return;
    const int x = truncToInt(curve[point].x());
    if (point == 0) {
        dot.XMin = x;
        dot.XMax = x == std::numeric_limits<int>::max() ? x : x + 1;
    } else if (point == CurvePoints - 1) {
        dot.XMin = dot.XMax = x;
    } else {
        dot.XMin = truncToInt(curve[point - 1].x());
        dot.XMax = truncToInt(curve[point + 1].x());
    }
}

TRect TMForm::DragBox(const TCurveDot &dot, QPointF current, double kH, double kV)
{
    TRect box;
    // kH and kV are pixels per curve unit, and rows grow downward, so Top lies at YMax and Bottom
    // at YMin. With GrabY 300, current y -100, limits -255..0 and kV 1, Top is 200 and Bottom is
    // 301 + 155 = 456.
    box.Bottom = truncToInt(dot.GrabY + 1 - kV * (dot.YMin - current.y()));
    box.Top = truncToInt(dot.GrabY - kV * (dot.YMax - current.y()));
    box.Left = truncToInt(dot.GrabX + kH * (dot.XMin - current.x()));
    box.Right = truncToInt(dot.GrabX + kH * (dot.XMax - current.x()));
    return box;
}

// The reachable rows map onto YMax..YMin and the columns onto XMin..XMax. A box without room
// (neighbours on one X, a chart a pixel high) keeps that coordinate; a value the cursor could
// only reach without its clip (the clip was lost) is held to the limits.
void TMForm::DragTo(int point, TCurveDot &dot, const TRect &box, QPoint P, QPointF current)
{
    // Continuing the DragBox example, rows = 456 - 1 - 200 = 255 and sV = 1, so a cursor at row
    // 300 gives DragY = 0 - 100 = -100, the point's own value; 64-bit arithmetic keeps far-apart
    // edges from overflowing.
    const qint64 rows = qint64(box.Bottom) - 1 - box.Top;
    if (rows > 0) {
        const float sV = float(double(dot.YMax - dot.YMin) / double(rows));
        dot.DragY = truncToInt(dot.YMax - double(qint64(P.y()) - box.Top) * sV);
    } else {
        dot.DragY = truncToInt(current.y());
    }
    dot.DragY = keepWithin(dot.DragY, dot.YMin, dot.YMax);

    if (!DragsX(point))
        return;
    const qint64 columns = qint64(box.Right) - box.Left;
    if (columns > 0) {
        // With GrabX 400, x -100 and limits -150..-50, DragBox gives Left 350 and Right 450; sH is
        // then 1, and a cursor at column 400 gives DragX = -150 + 50 = -100.
        const float sH = float(double(qint64(dot.XMax) - dot.XMin) / double(columns));
        dot.DragX = truncToInt(dot.XMin + double(qint64(P.x()) - box.Left) * sH);
    } else {
        dot.DragX = truncToInt(current.x());
    }
    dot.DragX = keepWithin(dot.DragX, dot.XMin, dot.XMax);
}

// -- the drag

void TMForm::DotMouseDown(int point, QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    DotMouseDown(point, at.x(), at.y());
}

void TMForm::DotMouseDown(int point, int X, int Y)
{
    TShape *dot = CurveDot(point);
    // The centre point is ignored, and so is any press made before Series1 holds every curve
    // point.
    if (!dot || point == CentrePoint || Series1->count() < CurvePoints)
        return;
    TCurveDot &d = CurveDots[point];
    // A drag whose release never came must not confine this one.
    CursorClip::ClipCursor(nullptr);

    // Moves the cursor to one pixel past the dot's centre; a press at X = 2 in a 9-pixel dot
    // shifts it 4 + 1 - 2 = 3 pixels. That spot is the grab point DragBox measures from.
    QPoint P = CursorClip::GetCursorPos();
    P += QPoint(dot->width() / 2 + 1 - X, dot->height() / 2 + 1 - Y);
    CursorClip::SetCursorPos(P);
    d.GrabX = P.x();
    d.GrabY = P.y();

    const QList<QPointF> curve = Series1->points();
    SetDragLimitsX(point, d, curve);
    // The box is built from the point's value before the drag, so the grab point stands for
    // current and the box's edges stand for the limits.
    DragClip = DragBox(d, curve[point], BottomAxisPos().IAxisSize / ChartSpan,
                       LeftAxisPos().IAxisSize / ChartSpan);
    CursorClip::ClipCursor(&DragClip);
    // DotMouseMove acts on a dot only while its Tag is 1.
    dot->Tag = 1;

    ShowDotInfo(point);
    ui->DotInfoLabel->raise();
    ui->DotInfoLabel->show();
}

void TMForm::DotMouseMove(int point)
{
    // Reads the cursor through CursorClip, the same source as the grab point, instead of from the
    // event.
    const QPoint P = CursorClip::GetCursorPos();
    TShape *dot = CurveDot(point);
    if (!dot || dot->Tag != 1 || Series1->count() < CurvePoints)
        return;
    TCurveDot &d = CurveDots[point];
    const QPointF current = Series1->at(point);
    DragTo(point, d, DragClip, P, current);
    // For points where DragsX is false, the series' own x is written back, so only y changes.
    Series1->replace(point, DragsX(point) ? d.DragX : current.x(), d.DragY);

    const QPointF moved = Series1->at(point);
    // The first point's dot keeps its column; every other dot is placed again from the stored
    // value.
    dot->move(point == 0 ? dot->x() : DotLeft(moved.x()), DotTop(moved.y()));
    ShowDotInfo(point);
}

void TMForm::DotMouseUp(int point)
{
    TShape *dot = CurveDot(point);
    if (!dot)
        return;
    ui->DotInfoLabel->hide();
    // Clearing Tag stops later moves from editing the point; the clip is released even when no
    // drag began.
    dot->Tag = 0;
    CursorClip::ClipCursor(nullptr);
}

// Points left of the centre have their label to the right of the dot, the others to the left.
void TMForm::ShowDotInfo(int point)
{
    const TShape *dot = CurveDot(point);
    QLabel *label = ui->DotInfoLabel;
    const QPointF p = Series1->at(point);
    label->setText(formatWhole(p.x()) + " x " + formatWhole(p.y()));
    label->adjustSize();
    const int left = point < CentrePoint ? dot->x() + DotSize + 5 : dot->x() - label->width() - 5;
    // Places the label 10 pixels above the dot and shows whole numbers, e.g. "-100 x 37".
    label->move(left, dot->y() - 10);
}

// -- axis buttons and trace

void TMForm::ButtonXClick() { SelectAxis(0); }
void TMForm::ButtonYClick() { SelectAxis(1); }
void TMForm::ButtonZClick() { SelectAxis(2); }

// CurrentAxis records the button's index (0, 1 or 2), and the trace is emptied on every switch.
void TMForm::SelectAxis(int axis)
{
    const AxisChoice &choice = AxisChoices[axis];
    ui->Chart1->chart()->setTitle(QString::fromLatin1(choice.title));
    CurrentAxis = axis;
    SetAxisButtonImages(choice.images);
    ClearTrace();
}

void TMForm::SetAxisButtonImages(const std::array<int, 3> &images)
{
    // From index 6 on, ImageList1 holds each button's disabled look: ButtonX uses 6, ButtonY 7 and
    // ButtonZ 8, each added only when that index exists.
    constexpr int firstDisabled = 6;
    QToolButton *const buttons[] = {ui->ButtonX, ui->ButtonY, ui->ButtonZ};
    for (int i = 0; i < 3; ++i) {
        buttons[i]->setProperty("ImageIndex", images[i]);
        // ImageIndex is stored even for an index ImageList1 lacks; in that case the icon is left
        // unchanged.
        if (images[i] < 0 || images[i] >= ImageList1.size())
            continue;
        QIcon icon = ImageList1[images[i]];
        if (firstDisabled + i < ImageList1.size())
            icon.addPixmap(ImageList1[firstDisabled + i].pixmap(buttons[i]->iconSize()),
                           QIcon::Disabled);
        buttons[i]->setIcon(icon);
    }
}

void TMForm::TraceAxisCBClick()
{
    ClearTrace();
}

void TMForm::ClearTrace()
{
    // Pads Series5 to at least TracePoints points and sets the first TracePoints of them to (0,
    // 0); any points past that are kept.
    QList<QPointF> points = Series5->points();
    if (points.size() < TracePoints)
        points.resize(TracePoints);
    std::fill(points.begin(), points.begin() + TracePoints, QPointF(0, 0));
    Series5->replace(points);
}
