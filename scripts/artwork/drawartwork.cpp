// Draws the main window's pictures: the banner, the joystick's travel area, the two gauge
// templates, the axis buttons' images and the CAN window button's image. Usage: drawartwork <output directory>
//
// The gauge templates are 24-bit bitmaps on the picture panel's colour: the rotation fills
// whatever falls outside them with that colour, so their background must match it.

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <cstdio>

namespace {

// Used as the background of the joystick picture and the gauge templates and as the middle stop of
// the banner's gradient.
const QColor PanelColour(51, 110, 180); // the colour of the picture panel
const QString FontFamily = QStringLiteral("DejaVu Sans");

QFont font(int pixelSize, bool bold)
{
    QFont f(FontFamily);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    // Without hinting the glyphs keep their outlines instead of being fitted to the pixel grid.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Angles run clockwise from the positive x axis because image y grows downwards: polar((450, 450),
// 426, -90) is (450, 24), straight above the centre.
QPointF polar(QPointF centre, double radius, double degrees)
{
    const double r = qDegreesToRadians(degrees);
    return centre + QPointF(std::cos(r) * radius, std::sin(r) * radius);
}

// ---- joystick picture: 900 x 900, a 50-unit margin around the 800-unit travel square

void drawScrew(QPainter &p, QPointF c)
{
    QRadialGradient g(c + QPointF(-5, -5), 20);
    g.setColorAt(0, QColor(235, 240, 245));
    g.setColorAt(1, QColor(110, 120, 135));
    p.setPen(QPen(QColor(30, 45, 70), 2));
    p.setBrush(g);
    p.drawEllipse(c, 15, 15);
    p.setPen(QPen(QColor(60, 70, 85), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-8, -8), c + QPointF(8, 8));
    p.drawLine(c + QPointF(-8, 8), c + QPointF(8, -8));
}

void drawPlate(QPainter &p)
{
    // An 880-pixel plate 10 pixels inside the 900-pixel image; a lighter outer line and a darker
    // one 5 pixels inside it give it a raised edge.
    const QRectF plate(10, 10, 880, 880);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(PanelColour.lighter(135), 4));
    p.drawRoundedRect(plate, 44, 44);
    p.setPen(QPen(PanelColour.darker(140), 3));
    p.drawRoundedRect(plate.adjusted(5, 5, -5, -5), 40, 40);
    for (QPointF c : {QPointF(58, 58), QPointF(842, 58), QPointF(58, 842), QPointF(842, 842)})
        drawScrew(p, c);
}

// The rotation scale: 270 degrees around the travel area, open at the bottom, outside the ring
// on which the gauges move.
void drawRotationScale(QPainter &p, QPointF centre)
{
    const QColor tick(225, 238, 252);
    // 31 ticks 9 degrees apart from -225 to 45; the 90 degrees left open are centred on 90,
    // straight down.
    for (int a = -225; a <= 45; a += 9) {
        // Every fifth tick, 45 degrees apart, is longer and thicker: 7 in all.
        const bool major = (a + 225) % 45 == 0;
        p.setPen(QPen(tick, major ? 5 : 2.5, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(polar(centre, 426, a), polar(centre, major ? 448 : 438, a));
    }
    p.setPen(QPen(QColor(225, 238, 252, 150), 2));
    p.setBrush(Qt::NoBrush);
    const double r = 423;
    // QPainter's arcs take sixteenths of a degree counting counter-clockwise, so starting at -45
    // and sweeping 270 covers the same span as the ticks, just inside their inner end at 426.
    p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -45 * 16, 270 * 16);

    p.setPen(QColor(225, 238, 252));
    p.setFont(font(22, true));
    p.drawText(QRectF(350, 838, 200, 40), Qt::AlignCenter, QStringLiteral("ROTATION"));
}

void drawGaiter(QPainter &p, QPointF centre)
{
    // The boot's outer radius of 338 keeps it inside the scale that starts at 423.
    const double outer = 338;
    QRadialGradient body(centre, outer);
    body.setColorAt(0.0, QColor(58, 64, 74));
    body.setColorAt(0.85, QColor(34, 38, 46));
    body.setColorAt(1.0, QColor(22, 25, 30));
    p.setPen(QPen(QColor(170, 182, 198), 6));
    p.setBrush(body);
    p.drawEllipse(centre, outer, outer);
    p.setPen(QPen(QColor(90, 98, 112), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, outer - 7, outer - 7);

    // The rubber boot's folds: a light crest and a dark valley each.
    for (double r = 305; r > 70; r -= 29) {
        p.setPen(QPen(QColor(95, 103, 116), 3));
        p.drawEllipse(centre, r, r);
        p.setPen(QPen(QColor(16, 18, 22), 4));
        p.drawEllipse(centre, r - 8, r - 8);
    }

    // Faint guides of the travel: diagonals and a fine grid.
    p.setPen(QPen(QColor(120, 130, 145, 70), 1.5, Qt::DashLine));
    for (int a = 45; a < 360; a += 90)
        p.drawLine(polar(centre, 60, a), polar(centre, 330, a));

    // The collar the stick rises from.
    QRadialGradient collar(centre + QPointF(-12, -12), 64);
    collar.setColorAt(0, QColor(120, 128, 140));
    collar.setColorAt(0.7, QColor(45, 50, 58));
    collar.setColorAt(1, QColor(20, 22, 26));
    p.setPen(QPen(QColor(150, 160, 175), 3));
    p.setBrush(collar);
    p.drawEllipse(centre, 54, 54);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(8, 9, 11));
    p.drawEllipse(centre, 24, 24);
}

void drawAxisLabels(QPainter &p, QPointF centre)
{
    p.setPen(QColor(200, 215, 232));
    p.setFont(font(24, true));
    const QSizeF box(80, 36);
    auto label = [&](QPointF at, const QString &text) {
        p.drawText(QRectF(at - QPointF(box.width() / 2, box.height() / 2), box), Qt::AlignCenter, text);
    };
    // Above the centre is +Y because image y grows downwards; the minus labels use the Unicode
    // minus sign rather than a hyphen.
    label(centre + QPointF(0, -318), QStringLiteral("+Y"));
    label(centre + QPointF(0, 318), QStringLiteral("\u2212Y"));
    label(centre + QPointF(318, 0), QStringLiteral("+X"));
    label(centre + QPointF(-318, 0), QStringLiteral("\u2212X"));
}

QImage joystickPicture()
{
    // No alpha channel; the panel colour is filled first so antialiased edges blend into it.
    QImage img(900, 900, QImage::Format_RGB888);
    img.fill(PanelColour);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(450, 450);
    drawPlate(p);
    drawRotationScale(p, centre);
    drawGaiter(p, centre);
    // The axis labels lie 318 pixels out, on the boot of radius 338, so they are drawn after it.
    drawAxisLabels(p, centre);
    return img;
}

// ---- banner: 1130 x 192, twice the size of its place above the picture

void drawBannerIcon(QPainter &p, QRectF box)
{
    const QPointF c = box.center();
    QLinearGradient base(box.topLeft(), box.bottomLeft());
    base.setColorAt(0, QColor(210, 222, 238));
    base.setColorAt(1, QColor(120, 140, 170));
    p.setPen(QPen(QColor(15, 30, 60), 3));
    p.setBrush(base);
    QPainterPath housing;
    // The base is a trapezoid, 116 pixels wide at 14 above the box's bottom and 88 wide 32 pixels
    // higher.
    housing.moveTo(c.x() - 58, box.bottom() - 14);
    housing.lineTo(c.x() + 58, box.bottom() - 14);
    housing.lineTo(c.x() + 44, box.bottom() - 46);
    housing.lineTo(c.x() - 44, box.bottom() - 46);
    housing.closeSubpath();
    p.drawPath(housing);

    p.setPen(QPen(QColor(20, 24, 30), 11, Qt::SolidLine, Qt::RoundCap));
    // The stick leans right from the top of the base and ends inside the knob, which covers its
    // end.
    p.drawLine(QPointF(c.x(), box.bottom() - 46), QPointF(c.x() + 16, box.top() + 50));
    QRadialGradient knob(QPointF(c.x() + 8, box.top() + 30), 34);
    knob.setColorAt(0, QColor(255, 150, 120));
    knob.setColorAt(1, QColor(170, 30, 20));
    p.setPen(QPen(QColor(70, 10, 5), 3));
    p.setBrush(knob);
    p.drawEllipse(QPointF(c.x() + 18, box.top() + 40), 24, 24);
}

// The two lines of a CAN bus carrying a few dominant and recessive bits.
void drawBusSignal(QPainter &p, QRectF area)
{
    // Each '0' is drawn at the dominant level and any other character at the recessive one; sizeof
    // counts the closing null, hence the - 1.
    static const char bits[] = "1001101011100101101001110";
    const int count = int(sizeof bits) - 1;
    // For the 340-pixel area and 25 bits, 13.6 pixels per bit.
    const double step = area.width() / count;
    for (int line = 0; line < 2; ++line) {
        QPainterPath path;
        const double recessive = area.center().y();
        // Both lines rest in the middle when recessive and part when dominant, the first up to the
        // top, the second down to the bottom.
        const double dominant = line == 0 ? area.top() : area.bottom();
        for (int i = 0; i < count; ++i) {
            const double y = bits[i] == '0' ? dominant : recessive;
            const QPointF from(area.left() + i * step, y);
            if (i == 0)
                path.moveTo(from);
            else
                path.lineTo(from);
            // Each bit is a jump to its level from where the previous bit ended, then a flat run
            // one step long.
            path.lineTo(from + QPointF(step, 0));
        }
        p.setPen(QPen(line == 0 ? QColor(120, 230, 255, 150) : QColor(255, 220, 120, 120), 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

QImage banner()
{
    QImage img(1130, 192, QImage::Format_RGB888);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient bg(0, 0, 1130, 0);
    bg.setColorAt(0, QColor(14, 32, 64));
    bg.setColorAt(0.55, PanelColour);
    bg.setColorAt(1, QColor(24, 56, 104));
    p.fillRect(img.rect(), bg);
    // White at 40 alpha fading to clear halfway down, a sheen on the upper half.
    QLinearGradient sheen(0, 0, 0, 192);
    sheen.setColorAt(0, QColor(255, 255, 255, 40));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    p.fillRect(img.rect(), sheen);
    p.fillRect(QRectF(0, 184, 1130, 8), QColor(0, 196, 220));

    drawBannerIcon(p, QRectF(30, 14, 150, 164));
    drawBusSignal(p, QRectF(760, 70, 340, 56));

    p.setFont(font(86, true));
    // The shadow is drawn first, 5 pixels right and down in translucent black, then the white
    // title over it; these points are the text's baseline.
    p.setPen(QColor(0, 0, 0, 110));
    p.drawText(QPointF(213, 113), QStringLiteral("Tarvix"));
    p.setPen(Qt::white);
    p.drawText(QPointF(208, 108), QStringLiteral("Tarvix"));
    p.setFont(font(27, false));
    p.setPen(QColor(200, 226, 252));
    p.drawText(QPointF(212, 154), QStringLiteral("Joystick setup \u00b7 calibration \u00b7 test"));
    return img;
}

// ---- gauge templates: 64 x 64, pointing left (to the centre when the gauge stands at 0 degrees)

QImage gaugeTemplate(const QPainterPath &shape, QColor light, QColor dark, QColor outline)
{
    QImage img(64, 64, QImage::Format_RGB888);
    img.fill(PanelColour);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient spans y 16 to 48, which covers both shapes: the needle's 19 to 45 and the
    // marker's 17 to 47.
    QLinearGradient g(0, 16, 0, 48);
    g.setColorAt(0, light);
    g.setColorAt(1, dark);
    p.setPen(QPen(outline, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(g);
    p.drawPath(shape);
    return img;
}

QImage needleTemplate()
{
    QPainterPath needle;
    // Tip at the left middle (6, 32); a quadratic curve with its control point at x 50 bends the
    // back edge inwards from x 56.
    needle.moveTo(6, 32);
    needle.lineTo(56, 19);
    needle.quadTo(50, 32, 56, 45);
    needle.closeSubpath();
    QImage img = gaugeTemplate(needle, QColor(255, 226, 90), QColor(232, 118, 0), QColor(70, 32, 0));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 250, 220, 200), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 31), QPointF(48, 26));
    return img;
}

QImage sideMarkerTemplate()
{
    QPainterPath marker;
    // A pentagon pointing left at (9, 32) with a square body from x 24 to 54 and y 17 to 47.
    marker.moveTo(9, 32);
    marker.lineTo(24, 17);
    marker.lineTo(54, 17);
    marker.lineTo(54, 47);
    marker.lineTo(24, 47);
    marker.closeSubpath();
    QImage img = gaugeTemplate(marker, QColor(170, 255, 140), QColor(30, 150, 40), QColor(10, 60, 15));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(10, 60, 15), 3, Qt::SolidLine, Qt::RoundCap));
    for (int x : {32, 40, 48})
        p.drawLine(QPointF(x, 24), QPointF(x, 40));
    return img;
}

// ---- axis buttons: 32 x 32, normal, highlighted (the chosen axis) and disabled

struct ButtonStyle
{
    QColor top, bottom, border, glyph;
};

const ButtonStyle Normal{QColor(240, 245, 252), QColor(196, 210, 230), QColor(80, 104, 140), QColor(24, 58, 112)};
const ButtonStyle Highlighted{QColor(255, 222, 130), QColor(244, 150, 30), QColor(150, 80, 0), QColor(70, 28, 0)};
const ButtonStyle Disabled{QColor(236, 236, 236), QColor(212, 212, 212), QColor(170, 170, 170), QColor(160, 160, 160)};

// The 32 x 32 rounded face every bar button shares; its glyph is drawn on top.
QImage buttonFace(const ButtonStyle &style)
{
    // Unlike the gauge templates this one has an alpha channel and starts transparent, so the
    // rounded corners show what lies behind the button.
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 2, 0, 30);
    g.setColorAt(0, style.top);
    g.setColorAt(1, style.bottom);
    p.setPen(QPen(style.border, 1.5));
    p.setBrush(g);
    // Inset 1.5 so the 1.5-pixel border, centred on the path, stays inside the 32 pixels.
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    return img;
}

void drawArrowHead(QPainter &p, QPointF tip, double degrees)
{
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(polar(tip, 6, degrees + 150));
    head.lineTo(polar(tip, 6, degrees - 150));
    head.closeSubpath();
    // Two sides of 6 pixels at 150 degrees either side of the direction, so the head points along
    // it; filled in the pen's colour.
    p.fillPath(head, p.pen().color());
}

void drawDoubleArrow(QPainter &p, QPointF from, QPointF to)
{
    p.drawLine(from, to);
    // Direction from the first point to the second, e.g. 0 for (6, 10) to (26, 10); the head at
    // the first point faces the opposite way.
    const double degrees = qRadiansToDegrees(std::atan2(to.y() - from.y(), to.x() - from.x()));
    drawArrowHead(p, to, degrees);
    drawArrowHead(p, from, degrees + 180);
}

QImage axisButton(char axis, const ButtonStyle &style)
{
    QImage img = buttonFace(style);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(QPen(style.glyph, 2.2, Qt::SolidLine, Qt::FlatCap));
    p.setFont(font(13, true));
    switch (axis) {
    // X: a horizontal arrow above the letter; Y: a vertical arrow at the left with the letter to
    // its right.
    case 'X':
        drawDoubleArrow(p, QPointF(6, 10), QPointF(26, 10));
        p.drawText(QRectF(0, 14, 32, 16), Qt::AlignCenter, QStringLiteral("X"));
        break;
    case 'Y':
        drawDoubleArrow(p, QPointF(10, 26), QPointF(10, 6));
        p.drawText(QRectF(14, 0, 16, 32), Qt::AlignCenter, QStringLiteral("Y"));
        break;
    default:
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(5, 5, 22, 22), 120 * 16, 300 * 16);
        // The head sits on the arc's start: drawArc counts angles counter-clockwise and polar
        // clockwise, so 120 in one is -120 in the other, both the point (10.5, 6.5).
        drawArrowHead(p, polar(QPointF(16, 16), 11, -120), -30);
        p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("Z"));
        break;
    }
    return img;
}

// ---- the CAN window's button: 32 x 32, an adapter on the two lines of a bus carrying bits

QImage canWindowButton()
{
    const ButtonStyle &style = Normal;
    QImage img = buttonFace(style);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // The adapter, with its lamp, and its stub down to the bus.
    p.setPen(QPen(style.glyph, 1.5));
    p.setBrush(QColor(60, 100, 160));
    p.drawRoundedRect(QRectF(9.5, 5.5, 13, 8), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 220, 90));
    p.drawEllipse(QPointF(19, 9.5), 1.6, 1.6);
    p.setPen(QPen(style.glyph, 1.5));
    // The stub runs from the adapter's bottom at 13.5 to 18, just above the high line's dominant
    // level of 18.5.
    p.drawLine(QPointF(16, 13.5), QPointF(16, 18));

    // CAN high above CAN low, both stepping out a few bits.
    static const char bits[] = "10110";
    const int count = int(sizeof bits) - 1;
    const double left = 5, step = 22.0 / count;
    for (int line = 0; line < 2; ++line) {
        // Recessive is 22.5 for both; the high line goes up to 18.5 and the low line down to 26.5
        // when dominant.
        const double recessive = 22.5, dominant = line == 0 ? 18.5 : 26.5;
        QPainterPath path;
        for (int i = 0; i < count; ++i) {
            const QPointF from(left + i * step, bits[i] == '0' ? dominant : recessive);
            if (i == 0)
                path.moveTo(from);
            else
                path.lineTo(from);
            path.lineTo(from + QPointF(step, 0));
        }
        p.setPen(QPen(line == 0 ? QColor(200, 60, 20) : style.glyph, 1.6, Qt::SolidLine, Qt::FlatCap,
                      Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    return img;
}

bool save(const QImage &img, const QDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    // QImage picks the format from the name's suffix: PNG or BMP here.
    if (!img.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Created before the argument check, as fonts and text drawing need a GUI application.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawartwork <output directory>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath creates the directory and any missing parents and also succeeds when it exists.
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // A font file that cannot be loaded is passed over; FontFamily is then matched against the
    // fonts Qt already knows.
    for (const char *file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));

    // The && chain stops at the first failed save; later pictures are not written.
    bool ok = save(joystickPicture(), dir, QStringLiteral("joystick.png"))
        && save(banner(), dir, QStringLiteral("banner.png"))
        && save(needleTemplate(), dir, QStringLiteral("dirneedle.bmp"))
        && save(sideMarkerTemplate(), dir, QStringLiteral("sidemarker.bmp"))
        && save(canWindowButton(), dir, QStringLiteral("can_window.png"));
    // Three looks times three axes: nine files, from axis_x.png to axis_z_disabled.png.
    const struct { const ButtonStyle *style; const char *suffix; } looks[] = {
        {&Normal, ""}, {&Highlighted, "_active"}, {&Disabled, "_disabled"}};
    for (const auto &look : looks)
        for (char axis : {'X', 'Y', 'Z'})
            ok = ok && save(axisButton(axis, *look.style), dir,
                            QStringLiteral("axis_%1%2.png").arg(QChar(axis).toLower()).arg(QLatin1String(look.suffix)));
    // Exit 0 when every file was written, 1 on a failed write or directory, 2 on wrong usage.
    return ok ? 0 : 1;
}
