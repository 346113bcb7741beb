// Draws the calibration wizard's pictures: the joystick with its CAN cable plugged in and
// pulled out, the animated search radar and the stick pushed forward, pulled back and at rest.
// Usage: drawwizardart <output directory>

#include "GifWriter.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <cstdio>

namespace {

const QColor Page(240, 240, 240); // the wizard's page colour
// Shared colours for the joystick drawn in every stick and connection picture.
const QColor Body(52, 58, 68);
const QColor BodyLight(96, 106, 122);
const QColor Steel(170, 178, 190);
const QColor Accent(232, 150, 24);
const QColor CableColour(40, 44, 52);

// Opaque RGB32 image pre-filled with the page colour, so the pictures carry no alpha channel.
QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Page);
    return image;
}

// The joystick seen from the side: housing, gaiter and grip, the grip tilted by degrees
// (positive = forward, to the right) about the gaiter's centre.
void drawJoystick(QPainter &p, QPointF base, double scale, double degrees)
{
    // Joystick units: origin at the housing's top centre, housing 0..28 below it, grip up to -92;
    // at scale 0.74 the whole stick stands about 89 px tall.
    p.save();
    p.translate(base);
    p.scale(scale, scale);

    QLinearGradient housing(0, 0, 0, 30);
    housing.setColorAt(0, BodyLight);
    housing.setColorAt(1, Body);
    p.setPen(QPen(QColor(25, 28, 34), 1.5));
    p.setBrush(housing);
    p.drawRoundedRect(QRectF(-36, 0, 72, 28), 5, 5);
    p.setBrush(Accent);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(-36, 21, 72, 3));

    // A nested save so that only the shaft, grip and button turn about the housing's top; in Qt's
    // downward y a positive angle tips the grip to the right.
    p.save();
    p.rotate(degrees);
    QLinearGradient shaft(-4, 0, 4, 0);
    shaft.setColorAt(0, Steel.darker(140));
    shaft.setColorAt(0.5, Steel.lighter(120));
    shaft.setColorAt(1, Steel.darker(140));
    p.setBrush(shaft);
    p.drawRect(QRectF(-4, -52, 8, 52));
    QPainterPath grip;
    grip.moveTo(-10, -50);
    grip.cubicTo(-14, -70, -12, -88, 0, -92);
    grip.cubicTo(12, -88, 14, -70, 10, -50);
    grip.closeSubpath();
    QLinearGradient gripShade(-12, 0, 12, 0);
    gripShade.setColorAt(0, QColor(20, 22, 26));
    gripShade.setColorAt(0.4, QColor(70, 76, 88));
    gripShade.setColorAt(1, QColor(20, 22, 26));
    p.setBrush(gripShade);
    p.setPen(QPen(QColor(10, 10, 12), 1));
    p.drawPath(grip);
    p.setBrush(QColor(200, 30, 30));
    p.drawEllipse(QPointF(0, -86), 4, 3);
    p.restore();

    // Drawn after the grip and unrotated, so the gaiter covers the shaft's foot at any tilt.
    QPainterPath gaiter;
    gaiter.moveTo(-20, 1);
    gaiter.cubicTo(-18, -12, -8, -14, 0, -14);
    gaiter.cubicTo(8, -14, 18, -12, 20, 1);
    gaiter.closeSubpath();
    QRadialGradient rubber(QPointF(-4, -8), 22);
    rubber.setColorAt(0, QColor(90, 90, 96));
    rubber.setColorAt(1, QColor(24, 24, 28));
    p.setBrush(rubber);
    p.setPen(QPen(QColor(10, 10, 12), 1));
    p.drawPath(gaiter);
    p.restore();
}

void drawArrow(QPainter &p, QPointF from, QPointF to, const QColor &colour)
{
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    // d is the unit vector along the arrow and n its perpendicular, so the head keeps one size for
    // any arrow length.
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF n(-d.y(), d.x());
    // Tip 4 px past the end point, base 4 px behind it and 5 px to either side.
    QPolygonF head{to + d * 4, to - d * 4 + n * 5, to - d * 4 - n * 5};
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
}

// 83 x 110 (the neutral one 83 x 111): the stick pushed forward, pulled back or at rest.
QImage stickPicture(double degrees, int height)
{
    QImage image = canvas(83, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The housing's top sits 32 px above the bottom, leaving room for the marks at height - 5; x
    // 41.5 centres the stick in 83 px.
    drawJoystick(p, QPointF(41.5, height - 32), 0.74, degrees);
    const QColor green(0, 128, 0);
    const double y = height - 5;
    // The tilt's sign picks the mark: a rightward arrow for forward, a leftward one for backward,
    // and two small circles at the sides for rest.
    if (degrees > 0)
        drawArrow(p, QPointF(50, y), QPointF(74, y), green);
    else if (degrees < 0)
        drawArrow(p, QPointF(33, y), QPointF(9, y), green);
    else {
        p.setPen(QPen(green, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(14, y - 2), 3, 3);
        p.drawEllipse(QPointF(69, y - 2), 3, 3);
    }
    return image;
}

// 251 x 110: the joystick, its CAN cable and the adapter; unplugged shows a gap and no power.
QImage connectionPicture(bool connected)
{
    QImage image = canvas(251, 110);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawJoystick(p, QPointF(48, 74), 0.62, 0);

    // The adapter box on the right, with its status lamp.
    QLinearGradient box(0, 46, 0, 92);
    box.setColorAt(0, QColor(60, 96, 150));
    box.setColorAt(1, QColor(30, 56, 100));
    p.setPen(QPen(QColor(20, 30, 50), 1.5));
    p.setBrush(box);
    p.drawRoundedRect(QRectF(186, 50, 56, 38), 4, 4);
    p.setPen(QColor(230, 236, 245));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(186, 52, 56, 16), Qt::AlignCenter, QStringLiteral("CAN"));
    p.setBrush(connected ? QColor(0, 230, 0) : QColor(90, 20, 20));
    p.setPen(QPen(Qt::black, 1));
    p.drawEllipse(QPointF(214, 77), 4, 4);

    // Cable from the joystick's housing to the plug.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(CableColour, 4, Qt::SolidLine, Qt::RoundCap));
    QPainterPath cable;
    cable.moveTo(76, 84);
    // The cable's end and the plug move together: at x 170 the 16-wide plug ends at 186, the
    // adapter's left edge, while at 140 it stops 30 px short, leaving the gap.
    cable.cubicTo(100, 100, 120, 72, connected ? 170 : 140, 70);
    p.drawPath(cable);
    const double plugX = connected ? 170 : 140;
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Steel);
    p.drawRect(QRectF(plugX, 63, 16, 14));
    p.setBrush(Steel.darker(130));
    // The socket stub is drawn after the plug so that it shows over the plug's end.
    p.drawRect(QRectF(186 - 8, 65, 8, 10));
    // Unplugged draws a red cross over the gap; plugged draws arcs of radius 6, 10 and 14 that
    // span 30 to 150 degrees (drawArc counts sixteenths) above the lamp's x.
    if (!connected) {
        p.setPen(QPen(QColor(210, 20, 20), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(160, 56), QPointF(172, 44));
        p.drawLine(QPointF(160, 44), QPointF(172, 56));
    } else {
        p.setPen(QPen(QColor(0, 160, 0), 2));
        for (int r = 6; r <= 14; r += 4)
            p.drawArc(QRectF(214 - r, 36 - r, 2 * r, 2 * r), 30 * 16, 120 * 16);
    }
    return image;
}

// 110 x 110, one frame of the search radar: rings, a sweep at the given angle and its fading
// trail, and two echoes that light up as the sweep passes.
QImage radarFrame(double sweepDegrees)
{
    QImage image = canvas(110, 110);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Centre of the 110 px canvas; the radius of 52 leaves room for the 3 px rim pen.
    const QPointF c(55, 55);
    QRadialGradient screen(c, 52);
    screen.setColorAt(0, QColor(10, 70, 30));
    screen.setColorAt(1, QColor(4, 30, 12));
    p.setPen(QPen(QColor(60, 66, 74), 3));
    p.setBrush(screen);
    p.drawEllipse(c, 52, 52);
    p.setPen(QPen(QColor(40, 150, 70), 1));
    p.setBrush(Qt::NoBrush);
    for (int r = 13; r <= 39; r += 13)
        p.drawEllipse(c, r, r);
    p.drawLine(QPointF(5, 55), QPointF(105, 55));
    p.drawLine(QPointF(55, 5), QPointF(55, 105));

    // Thirty lines at 2-degree steps behind the sweep, alpha falling from 200 to 26, trail a
    // 58-degree wedge; with y pointing down, growing angles turn clockwise.
    for (int k = 0; k < 30; ++k) {
        const double a = sweepDegrees - k * 2.0;
        QColor trail(60, 255, 110, 200 - k * 6);
        p.setPen(QPen(trail, 2.2));
        p.drawLine(c, c + QPointF(std::cos(qDegreesToRadians(a)), std::sin(qDegreesToRadians(a))) * 49);
    }
    const struct { double angle, radius; } echoes[] = {{40, 30}, {215, 20}};
    for (const auto &e : echoes) {
        // How far the sweep has passed the echo, from 0 to 360; adding 720 keeps fmod's argument
        // positive. With the sweep at 0 and the echo at 215, this gives 505 mod 360 = 145.
        double behind = std::fmod(sweepDegrees - e.angle + 720.0, 360.0);
        // Linear fade over half a turn, then hidden: 145 gives 255 * 35/180, or alpha 49, and 20
        // gives 226.
        const int alpha = behind < 180 ? int(255 * (1 - behind / 180)) : 0;
        if (alpha <= 0)
            continue;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(180, 255, 190, alpha));
        const double r = qDegreesToRadians(e.angle);
        p.drawEllipse(c + QPointF(std::cos(r), std::sin(r)) * e.radius, 3.5, 3.5);
    }
    return image;
}

// Reports the failed path on stderr so that main's chain of saves can stop.
bool save(const QImage &image, const QString &path)
{
    if (image.save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// Same reporting for the GIF writer, which has no error text of its own.
bool saveGif(const QList<QImage> &frames, const QString &path, int delayCs)
{
    if (writeGif(path, frames, delayCs))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // The fonts and text drawing in connectionPicture need a QGuiApplication.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawwizardart <output directory>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QList<QImage> radar;
    // 24 frames 15 degrees apart make one full turn; at 6 hundredths each, the loop lasts 1.44 s.
    for (int k = 0; k < 24; ++k)
        radar.append(radarFrame(k * 15.0));
    // The && chain stops at the first failed write; the single-frame GIFs get delay 0 and no
    // looping block.
    const bool ok = saveGif({connectionPicture(true)}, out.filePath(QStringLiteral("joystick_connected.gif")), 0)
        && saveGif({connectionPicture(false)}, out.filePath(QStringLiteral("joystick_disconnected.gif")), 0)
        && saveGif(radar, out.filePath(QStringLiteral("radar.gif")), 6)
        && save(stickPicture(18, 110), out.filePath(QStringLiteral("stick_forward.png")))
        && save(stickPicture(-18, 110), out.filePath(QStringLiteral("stick_backward.png")))
        && save(stickPicture(0, 111), out.filePath(QStringLiteral("stick_neutral.png")));
    // 0 when every file is written, 1 on a write failure, 2 on bad usage.
    return ok ? 0 : 1;
}
