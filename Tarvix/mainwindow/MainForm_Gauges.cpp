// The three gauges of the rotation axis and the turning of their templates.

#include "MainForm.h"

#include "ui_MainForm.h"

#include <QLabel>
#include <QPixmap>
#include <cmath>
#include <cstring>

namespace {

// The picture panel's colour, blue 180, green 110, red 51: what shows where a turned template
// leaves the square.
constexpr uchar FillRed = 51, FillGreen = 110, FillBlue = 180;

constexpr double Pi = 3.14159265358979323846;

QImage templateOf(const QLabel *label)
{
    return label->pixmap().toImage().convertToFormat(QImage::Format_RGB888);
}

// The gauges' template pictures and the picture panel's pictures, from the program's resources.
void loadPictures(Ui::TMForm &ui)
{
    ui.DirNeedleOn->setPixmap(QPixmap(QStringLiteral(":/pictures/dirneedle.bmp")));
    ui.SideMarkerOn->setPixmap(QPixmap(QStringLiteral(":/pictures/sidemarker.bmp")));
}

// Copies the pixels of a bitmap of the same size and format into target's own buffer, so that
// a target that already has one is not given a new one on every turn.
void copyPixels(const QImage &source, QImage &target)
{
    if (target.size() != source.size() || target.format() != source.format()) {
        target = source.copy();
        return;
    }
    const qsizetype rowBytes = qsizetype(source.width()) * 3;
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(target.scanLine(y), source.constScanLine(y), size_t(rowBytes));
}

} // namespace

void TMForm::SetupGauges()
{
    loadPictures(*ui);
    struct Setup
    {
        QLabel *image;
        const QLabel *templ;
        double start, end;
    };
    const Setup setups[3] = {{ui->DirNeedle, ui->DirNeedleOn, -135, -45},
                             {ui->LSideMarker, ui->SideMarkerOn, -225, -135},
                             {ui->RSideMarker, ui->SideMarkerOn, -45, 45}};
    for (int g = 0; g < 3; ++g) {
        TGauge &gauge = Gauges[g];
        gauge.StartAngle = setups[g].start;
        gauge.EndAngle = setups[g].end;
        gauge.LowValue = -255;
        gauge.HighValue = 255;
        gauge.LastValue = 0;
        gauge.Image = setups[g].image;
        gauge.Image->setScaledContents(true);
        gauge.Template = templateOf(setups[g].templ);
        gauge.Target = gauge.Template.copy();
    }
}

void TMForm::CreateWorkBitmap()
{
    WorkBitmap = QImage(Gauges[0].Template.size(), QImage::Format_RGB888);
}

void TMForm::SetGaugeValue(int gauge, int value)
{
    if (gauge < 0 || gauge >= int(Gauges.size()))
        return;
    TGauge &g = Gauges[gauge];
    int angle;
    if (g.LowValue <= value && value <= g.HighValue)
        angle = int(std::trunc(g.StartAngle
                               + (value - g.LowValue) / ((g.HighValue - g.LowValue) / (g.EndAngle - g.StartAngle))));
    else if (value < g.LowValue)
        angle = int(std::trunc(g.StartAngle));
    else
        angle = int(std::trunc(g.EndAngle));
    g.LastValue = value;
    PlaceGauge(gauge, angle);
}

void TMForm::PlaceGauge(int gauge, int angle)
{
    if (gauge < 0 || gauge >= int(Gauges.size()))
        return;
    TGauge &g = Gauges[gauge];
    if (!g.Image) // not set up yet: nothing to place
        return;
    const float r = float(angle * Pi / 180);
    QLabel *image = g.Image;
    const int top = int(std::trunc(std::sin(double(r)) * g.Radius + g.CentreY - image->height() / 2));
    const int left = int(std::trunc(std::cos(double(r)) * g.Radius + g.CentreX - image->width() / 2));
    image->move(left, top);
    RotateBitmap(angle, g.Template, g.Target);
    image->setPixmap(QPixmap::fromImage(g.Target));
}

void TMForm::RotateBitmap(int angle, const QImage &source, QImage &target)
{
    // Three bytes per pixel are read below: anything else is brought to that layout first.
    const QImage s = source.format() == QImage::Format_RGB888
        ? source : source.convertToFormat(QImage::Format_RGB888);
    const int width = s.width(), height = s.height();
    if (WorkBitmap.size() != s.size() || WorkBitmap.format() != QImage::Format_RGB888)
        WorkBitmap = QImage(width, height, QImage::Format_RGB888);

    const int cx = width / 2, cy = height / 2;
    const double theta = -angle * Pi / 180;
    double sn = std::sin(theta), cs = std::cos(theta);
    if (sn == 1 || sn == -1)
        cs = 0;
    if (cs == 1 || cs == -1)
        sn = 0;

    for (int y = height - 1; y >= 0; --y) {
        uchar *row = WorkBitmap.scanLine(y);
        const int ty = 2 * (y - cy) + 1;
        for (int x = width - 1; x >= 0; --x) {
            const int tx = 2 * (x - cx) + 1;
            const int u = int(std::trunc(tx * cs - ty * sn));
            const int v = int(std::trunc(tx * sn + ty * cs));
            const int sx = (u - 1) / 2 + cx;
            const int sy = (v - 1) / 2 + cy;
            uchar *to = row + 3 * x;
            if (0 <= sx && sx <= width - 1 && 0 <= sy && sy <= height - 1) {
                const uchar *from = s.constScanLine(sy) + 3 * sx;
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
            } else {
                to[0] = FillRed;
                to[1] = FillGreen;
                to[2] = FillBlue;
            }
        }
    }
    copyPixels(WorkBitmap, target);
}
