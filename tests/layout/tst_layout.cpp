// The main window's re-layout, its deferred re-layout and the three gauges of the rotation axis.

#include "Clock.h"
#include "DesignFont.h"
#include "MainForm.h"
#include "MessageRecorder.h"
#include "ProgramDirectory.h"
#include "TShape.h"
#include "TTimer.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QSplitter>
#include <QXYSeries>
#include <QtTest>

// Each test gets a new TMForm from init, and cleanup destroys it, so no layout, gauge or timer
// state passes from one test to the next.
class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pictureGeometryFollowsItsHeight();
    void stickDotOnThePicture_data();
    void stickDotOnThePicture();
    void gaugeAngles_data();
    void gaugeAngles();
    void gaugePositionsOnTheirArcs();
    void reLayoutShowsAxisZ();

    void exactTurnsOfASquareTemplate_data();
    void exactTurnsOfASquareTemplate();
    void turnedOutsideTheTemplateTakesThePanelColour();
    void templateOfAnotherFormatIsTurnedAsWell();
    void rotationReusesTheWorkBitmap();

    void dotsSitOnTheCurvePoints();
    void shortCurveIsPaddedWithOrigins();
    void farOffLibraryPointsDoNotOverflow();
    void resizeReLaysOutAtOnceAndOnceMoreLater();
    void splitterMoveReLaysOutOnlyWhenTheTimerFires();
    void windowFitsItsScreen_data();
    void windowFitsItsScreen();

private:
    // Finds a named descendant of the form. qFatal stops the whole run when the name is missing,
    // so a renamed component fails at once instead of being used through a null pointer.
    template<class T> T *child(const char *name) const
    {
        T *widget = m_form->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no component %s", name);
        return widget;
    }
    void layOutA900PixelPicture();
    void showWindow(QSize size);
    QImage turned(int angle, const QImage &source);

    ProgramDirectory m_dir;
    // Cleared after each test, so recorded messages never pass from one test to the next.
    MessageRecorder m_messages;
    std::unique_ptr<TMForm> m_form;
};

namespace {

// The colour expected wherever a turned pixel maps back to a point outside the template.
const QRgb Panel = qRgb(51, 110, 180);

// A template whose every pixel tells where it came from.
QImage numberedTemplate(int width, int height)
{
    // Red holds the column and green the row, so a turned pixel shows which source pixel it came
    // from. This holds only while both sides stay at or below 256, because qRgb keeps 8 bits per
    // channel.
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x, y, 200));
    return image;
}

} // namespace

void TestLayout::initTestCase()
{
    QVERIFY(DesignFont::install());
    QVERIFY(m_dir.isValid());
    // On failure the message names the installed database that could not be copied.
    QVERIFY2(m_dir.copyInstalledDatabase(), qPrintable(ProgramDirectory::installedDatabase()));
    // The clock is fixed so that anything the form derives from tick count or time of day is the
    // same on every run.
    Clock::setTickCount(100000);
    Clock::setTimeOfDay(QTime(10, 0));
}

void TestLayout::init()
{
    m_form = std::make_unique<TMForm>();
    // The live view would move the picture on its own; these tests drive the re-layout alone.
    m_form->Timer1->setEnabled(false);
    m_form->RefreshTimer->setEnabled(false);
}

void TestLayout::cleanup()
{
    m_form.reset();
    // The form is reset first, so messages it records while being destroyed are discarded as well.
    m_messages.clear();
}

void TestLayout::layOutA900PixelPicture()
{
    // Every expected geometry below is derived from this 900-pixel square. For example, Circle2 at
    // 86 with side 728 has its centre at 86 + 364 = 450, which is also every gauge's CentreX and
    // CentreY.
    child<QLabel>("Image1")->setGeometry(1, 1, 900, 900);
    m_form->Button2Click(m_form.get());
}

void TestLayout::showWindow(QSize size)
{
    // Laid out and resized like a shown window, but never activated.
    m_form->setAttribute(Qt::WA_DontShowOnScreen);
    m_form->resize(size);
    m_form->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

QImage TestLayout::turned(int angle, const QImage &source)
{
    QImage target;
    m_form->RotateBitmap(angle, source, target);
    return target;
}

void TestLayout::pictureGeometryFollowsItsHeight()
{
    layOutA900PixelPicture();
    QCOMPARE(child<TShape>("Circle2")->geometry(), QRect(86, 86, 728, 728));
    QCOMPARE(child<TShape>("Circle1")->geometry(), QRect(269, 269, 362, 362));
    QCOMPARE(child<TShape>("Circle0")->geometry(), QRect(393, 393, 114, 114));

    const TShape *vert = child<TShape>("VertLine");
    QCOMPARE(vert->pos(), QPoint(86 + 364, 86));
    QCOMPARE(vert->height(), 728);
    const TShape *hor = child<TShape>("HorLine");
    QCOMPARE(hor->pos(), QPoint(86, 86 + 364));
    QCOMPARE(hor->width(), 728);

    QCOMPARE(child<QLabel>("DirNeedle")->size(), QSize(45, 45));
    QCOMPARE(child<QLabel>("LSideMarker")->size(), QSize(50, 50));
    QCOMPARE(child<QLabel>("RSideMarker")->size(), QSize(50, 50));
    QCOMPARE(m_form->Gauges[0].Radius, 374u);
    QCOMPARE(m_form->Gauges[1].Radius, 383u);
    QCOMPARE(m_form->Gauges[2].Radius, 386u);
    for (const TGauge &gauge : m_form->Gauges) {
        QCOMPARE(gauge.CentreX, 450u);
        QCOMPARE(gauge.CentreY, 450u);
    }
}

void TestLayout::stickDotOnThePicture_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QPoint>("topLeft");
    // 1 - 10 + 50 + (280 - u) * 800 / 560, cut toward zero; the re-layout mirrors X.
    QTest::newRow("centre") << 0 << 0 << QPoint(441, 441);
    // 1 - 10 + 50 = 41, and (280 - 100) * 800 / 560 = 257.14, cut to 257, so 41 + 257 = 298. The
    // centre row gives 41 + 400 = 441.
    QTest::newRow("x 100") << 100 << 0 << QPoint(298, 441);
    QTest::newRow("y -100") << 0 << -100 << QPoint(441, 583);
    QTest::newRow("corner 256") << 256 << 256 << QPoint(75, 75);
}

void TestLayout::stickDotOnThePicture()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QPoint, topLeft);
    m_form->AxisValue[0] = x;
    m_form->AxisValue[1] = y;
    layOutA900PixelPicture();
    QCOMPARE(child<TShape>("JDot")->pos(), topLeft);
}

void TestLayout::gaugeAngles_data()
{
    QTest::addColumn<int>("z");
    QTest::addColumn<int>("needle");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    // The rows fit a base angle (-90 for the needle, -180 for the left marker, 0 for the right)
    // plus z * 45 / 255, with the sum cut toward zero. For z = 1 the needle gets -90 + 0.18 =
    // -89.82, cut to -89, while the right marker gets 0.18, cut to 0. Values past ±255 are held at
    // ±255.
    QTest::newRow("0") << 0 << -90 << -180 << 0;
    QTest::newRow("1") << 1 << -89 << -179 << 0;
    QTest::newRow("-1") << -1 << -90 << -180 << 0;
    QTest::newRow("255") << 255 << -45 << -135 << 45;
    QTest::newRow("-255") << -255 << -135 << -225 << -45;
    QTest::newRow("256 pins the end") << 256 << -45 << -135 << 45;
    QTest::newRow("-300 pins the start") << -300 << -135 << -225 << -45;
}

// The angle shows in the picture each gauge is given: its template turned by that angle.
void TestLayout::gaugeAngles()
{
    QFETCH(int, z);
    QFETCH(int, needle);
    QFETCH(int, left);
    QFETCH(int, right);
    layOutA900PixelPicture();
    const int angles[3] = {needle, left, right};
    for (int g = 0; g < 3; ++g) {
        m_form->SetGaugeValue(g, z);
        const TGauge &gauge = m_form->Gauges[g];
        // LastValue keeps z as given, even in the rows where the angle is pinned (256, -300).
        QCOMPARE(gauge.LastValue, double(z));
        QVERIFY2(gauge.Target == turned(angles[g], gauge.Template), qPrintable(QString::number(g)));
        // The label must show exactly Target, the turned template, once converted back to RGB888.
        QVERIFY(gauge.Image->pixmap().toImage().convertToFormat(QImage::Format_RGB888) == gauge.Target);
    }
}

void TestLayout::gaugePositionsOnTheirArcs()
{
    layOutA900PixelPicture();
    // Z = 0: the needle straight up, the markers at the middles of the left and right sides.
    // The angle in radians is single precision, so cos(-90 degrees) is a hair below zero.
    QCOMPARE(child<QLabel>("DirNeedle")->pos(), QPoint(427, 54));
    QCOMPARE(child<QLabel>("LSideMarker")->pos(), QPoint(42, 425));
    QCOMPARE(child<QLabel>("RSideMarker")->pos(), QPoint(811, 425));

    for (int g = 0; g < 3; ++g)
        m_form->SetGaugeValue(g, 255);
    // The numbers fit centre + radius * cos or sin of the angle, less half the label's size, cut
    // toward zero. At -45 degrees: 450 + 264.46 - 22 gives 692, and 450 - 264.46 - 22 gives 163.
    QCOMPARE(child<QLabel>("DirNeedle")->pos(), QPoint(692, 163));
    QCOMPARE(child<QLabel>("LSideMarker")->pos(), QPoint(154, 154));
    QCOMPARE(child<QLabel>("RSideMarker")->pos(), QPoint(697, 697));

    for (int g = 0; g < 3; ++g)
        m_form->SetGaugeValue(g, -255);
    QCOMPARE(child<QLabel>("DirNeedle")->pos(), QPoint(163, 163));
    QCOMPARE(child<QLabel>("LSideMarker")->pos(), QPoint(154, 695));
    QCOMPARE(child<QLabel>("RSideMarker")->pos(), QPoint(697, 152));
}

void TestLayout::reLayoutShowsAxisZ()
{
    // The re-layout reads the Z axis itself and hands it to all three gauges, so the needle lands
    // where SetGaugeValue(…, 255) put it.
    m_form->AxisValue[2] = 255;
    layOutA900PixelPicture();
    for (const TGauge &gauge : m_form->Gauges)
        QCOMPARE(gauge.LastValue, 255.0);
    QCOMPARE(child<QLabel>("DirNeedle")->pos(), QPoint(692, 163));
}

void TestLayout::exactTurnsOfASquareTemplate_data()
{
    QTest::addColumn<int>("angle");
    QTest::addColumn<int>("rule"); // 0 unturned, 1 clockwise quarter, 2 anticlockwise, 3 half
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("360") << 360 << 0;
    QTest::newRow("90") << 90 << 1;
    QTest::newRow("-270") << -270 << 1;
    QTest::newRow("-90") << -90 << 2;
    QTest::newRow("270") << 270 << 2;
    QTest::newRow("180") << 180 << 3;
    QTest::newRow("-180") << -180 << 3;
}

void TestLayout::exactTurnsOfASquareTemplate()
{
    QFETCH(int, angle);
    QFETCH(int, rule);
    const int n = 64; // large enough that sin(180 degrees), about 1e-16, would shift a pixel
    const QImage source = numberedTemplate(n, n);
    const QImage target = turned(angle, source);
    QCOMPARE(target.size(), source.size());
    QCOMPARE(target.format(), QImage::Format_RGB888);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // For rule 1 with n = 64, target pixel (0, 0) takes source pixel (0, 63), and target
            // (63, 0) takes source (0, 0).
            const QPoint from = rule == 0 ? QPoint(x, y)
                : rule == 1               ? QPoint(y, n - 1 - x)
                : rule == 2               ? QPoint(n - 1 - y, x)
                                          : QPoint(n - 1 - x, n - 1 - y);
            QVERIFY2(target.pixel(x, y) == source.pixel(from),
                     qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
    }
}

void TestLayout::turnedOutsideTheTemplateTakesThePanelColour()
{
    // A 6 x 4 template turned a quarter: columns 0 and 5 come from outside it.
    const QImage source = numberedTemplate(6, 4);
    const QImage target = turned(90, source);
    QCOMPARE(target.size(), QSize(6, 4));
    for (int y = 0; y < 4; ++y) {
        QCOMPARE(target.pixel(0, y), Panel);
        QCOMPARE(target.pixel(5, y), Panel);
        for (int x = 1; x < 5; ++x)
            QCOMPARE(target.pixel(x, y), source.pixel(y + 1, 4 - x));
    }
    // At an oblique angle the corners fall outside.
    const QImage oblique = turned(45, numberedTemplate(8, 8));
    QCOMPARE(oblique.pixel(0, 0), Panel);
    QCOMPARE(oblique.pixel(7, 7), Panel);
}

void TestLayout::templateOfAnotherFormatIsTurnedAsWell()
{
    const QImage source = numberedTemplate(4, 4);
    // A template in another format must still come out as RGB888, with the same pixels as turning
    // the RGB888 original.
    const QImage target = turned(180, source.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(target.format(), QImage::Format_RGB888);
    QVERIFY(target == turned(180, source));
}

void TestLayout::rotationReusesTheWorkBitmap()
{
    const QImage source = numberedTemplate(8, 8);
    QImage target;
    m_form->RotateBitmap(30, source, target);
    // The buffer addresses are taken after the first turn. Equal addresses after the second turn
    // show that neither image was reallocated, and the last check shows the reused buffers still
    // hold the right 60-degree result.
    const uchar *work = m_form->WorkBitmap.constBits();
    const uchar *shown = target.constBits();
    m_form->RotateBitmap(60, source, target);
    QCOMPARE(m_form->WorkBitmap.constBits(), work);
    QCOMPARE(target.constBits(), shown);
    QVERIFY(target == turned(60, source));
}

void TestLayout::dotsSitOnTheCurvePoints()
{
    showWindow(QSize(1319, 1000));
    child<QSplitter>("Splitter1")->setSizes({600, 334});
    // Events posted while the first batch is handled get handled by the second call.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QList<QPointF> curve;
    for (int i = 0; i < 11; ++i)
        curve.append(QPointF(-250 + 50 * i, -200 + 40 * i));
    // The ends are set to the corners ±280, so dot 1 must sit at both axes' start and dot 11 at
    // their end, as the first two comparisons require.
    curve[0] = QPointF(-280, 280);
    curve[10] = QPointF(280, -280);
    m_form->Series1->replace(curve);
    m_form->AxisValue[1] = 100;
    m_form->Button2Click(m_form.get());

    const auto bottom = m_form->BottomAxisPos();
    const auto left = m_form->LeftAxisPos();
    QVERIFY(bottom.IAxisSize > 100 && left.IAxisSize > 100);
    // DotSize 11 gives half = 5. Dot positions are top-left corners, so the centre is pos + (5,
    // 5).
    const int half = m_form->DotSize / 2;
    const TShape *first = child<TShape>("Dot1");
    QCOMPARE(first->pos() + QPoint(half, half), QPoint(bottom.IStartPos, left.IStartPos));
    const TShape *last = child<TShape>("Dot11");
    QCOMPARE(last->pos() + QPoint(half, half),
             QPoint(bottom.IStartPos + bottom.IAxisSize, left.IStartPos + left.IAxisSize));

    // The dots' centres against the chart's own mapping of the points.
    QChart *chart = child<QChartView>("Chart1")->chart();
    QChartView *view = child<QChartView>("Chart1");
    // Only the inner points 1 to 9 are checked against the chart, within a Manhattan distance of 2
    // pixels. The ends were already checked exactly against the axis positions.
    for (int i = 1; i < 10; ++i) {
        const TShape *dot = m_form->CurveDot(i);
        const QPointF scene = chart->mapToScene(chart->mapToPosition(curve[i], m_form->Series1));
        // mapFromScene gives viewport coordinates. Adding the viewport's offset puts the expected
        // point in the view's frame, the one the dot positions are compared in.
        const QPoint expected = view->viewport()->pos() + view->mapFromScene(scene);
        const QPoint centre = dot->pos() + QPoint(half, half);
        QVERIFY2((centre - expected).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("dot %1 at %2,%3, point at %4,%5").arg(i + 1)
                                .arg(centre.x()).arg(centre.y()).arg(expected.x()).arg(expected.y())));
    }
    // The stick dot goes through the same DotLeft mapping as the curve dots.
    QCOMPARE(child<TShape>("JDot1")->x(), m_form->DotLeft(100));
    QCOMPARE(child<TShape>("Dot1")->size(), QSize(11, 11));
}

void TestLayout::shortCurveIsPaddedWithOrigins()
{
    m_form->Series1->replace(QList<QPointF>{{-255, -255}, {-200, -100}, {-100, -50}});
    m_form->Button2Click(m_form.get());
    // Three given points become 11: the originals keep their places, and slots 3 to 10 are filled
    // with (0, 0).
    QCOMPARE(m_form->Series1->count(), 11);
    QCOMPARE(m_form->Series1->at(2), QPointF(-100, -50));
    for (int i = 3; i < 11; ++i)
        QCOMPARE(m_form->Series1->at(i), QPointF(0, 0));
}

void TestLayout::farOffLibraryPointsDoNotOverflow()
{
    showWindow(QSize(1000, 700));
    QList<QPointF> curve(11, QPointF(0, 0));
    // These values are far outside any pixel range. The test asks only that each dot ends up on
    // the matching side: a huge positive y lands above the chart top, and a huge positive x lands
    // right of its left edge.
    curve[3] = QPointF(-1e12, 1e15);
    curve[7] = QPointF(1e300, -1e300);
    m_form->Series1->replace(curve);
    // All three axes are set far beyond the ±255 the gauges accept, so the stick dot is driven off
    // the picture as well.
    m_form->AxisValue = {100000, -100000, 100000};
    m_form->Button2Click(m_form.get());
    QVERIFY(m_form->CurveDot(3)->y() < 0);
    QVERIFY(m_form->CurveDot(7)->x() > 0);
}

void TestLayout::resizeReLaysOutAtOnceAndOnceMoreLater()
{
    showWindow(QSize(1319, 661));
    // Showing the window may already have started the timer. Stopping it here means the Enabled
    // check below proves the resize itself started it.
    m_form->RefreshTimer->setEnabled(false);
    m_form->resize(1319, 800);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    // At once: the picture column is kept square and the picture laid out.
    const QWidget *panel12 = child<QWidget>("Panel12");
    const QWidget *panel13 = child<QWidget>("Panel13");
    // The picture column stays square: its width equals the height left above Panel13.
    QCOMPARE(panel12->width(), panel12->height() - panel13->height());
    const QLabel *image = child<QLabel>("Image1");
    QVERIFY(image->height() > 300);
    // Circle2 keeps the same 728/900 share of the picture height as in the 900-pixel layout,
    // within one pixel of rounding.
    QVERIFY(qAbs(child<TShape>("Circle2")->height() - image->height() * 728 / 900) <= 1);
    QVERIFY(m_form->RefreshTimer->Enabled());

    // Later: the timer's tick re-lays out once and stops.
    m_form->RefreshTimer->fire();
    // A single tick re-lays out and stops the timer, so the deferred re-layout runs once per burst
    // of resizes.
    QVERIFY(!m_form->RefreshTimer->Enabled());
    QCOMPARE(panel12->width(), panel12->height() - panel13->height());
}

void TestLayout::splitterMoveReLaysOutOnlyWhenTheTimerFires()
{
    showWindow(QSize(1319, 800));
    m_form->Button2Click(m_form.get());
    // Stopped after the full re-layout, so any restart below can come only from the splitter move.
    m_form->RefreshTimer->setEnabled(false);
    const QPoint before = m_form->CurveDot(0)->pos();

    QSplitter *splitter = child<QSplitter>("Splitter1");
    const QList<int> sizes = splitter->sizes();
    QCOMPARE(sizes.size(), 2);
    // 120 pixels move from the first pane to the second. This changes the chart's size, so the
    // dots' right places change too.
    splitter->setSizes({sizes[0] - 120, sizes[1] + 120});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(m_form->RefreshTimer->Enabled());
    // Until the timer fires, the dots keep the places the earlier re-layout gave them.
    QCOMPARE(m_form->CurveDot(0)->pos(), before);

    m_form->RefreshTimer->fire();
    QVERIFY(!m_form->RefreshTimer->Enabled());
    const QPointF point = m_form->Series1->at(0);
    // DotLeft and DotTop give the dot's top-left corner, so the first dot matches the first series
    // point directly, with no half-size offset.
    QCOMPARE(m_form->CurveDot(0)->pos(), QPoint(m_form->DotLeft(point.x()), m_form->DotTop(point.y())));
    QVERIFY(m_form->CurveDot(0)->pos() != before);
}

void TestLayout::windowFitsItsScreen_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1600 x 900 screen") << QSize(1600, 870);
    QTest::newRow("1280 x 720 screen") << QSize(1280, 690);
}

// The status strip keeps its design height, the chart takes the rest, and the right-hand panel
// takes only the width the square picture leaves.
void TestLayout::windowFitsItsScreen()
{
    QFETCH(QSize, size);
    showWindow(size);
    // The deferred re-layout is applied before measuring, so the checks see the final layout
    // rather than the immediate one.
    m_form->RefreshTimer->fire();
    QCOMPARE(m_form->size(), size);
    // 334 is the status strip's design height. At both screen sizes it must keep exactly that
    // height.
    QCOMPARE(child<QWidget>("Panel14")->height(), 334);
    QVERIFY(m_form->LeftAxisPos().IAxisSize > 180);
    const QWidget *panel2 = child<QWidget>("Panel2");
    // Panel2's right edge, in window coordinates, must not pass the window's width.
    QVERIFY(panel2->mapTo(m_form.get(), QPoint(panel2->width(), 0)).x() <= size.width());
    const QRect plot = m_form->PlotAreaPixels();
    QVERIFY(plot.right() < child<QWidget>("Chart1")->width());
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
