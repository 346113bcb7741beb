// Re-layout of the main window: the square joystick picture and what is drawn over it, the
// curve dots over the chart's points, and the deferred re-layout after resizes.

#include "MainForm.h"

#include "TShape.h"
#include "TTimer.h"
#include "ui_MainForm.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QSplitter>
#include <QStyleOptionButton>
#include <QXYSeries>
#include <cmath>
#include <functional>

namespace {

// Runs a function whenever a widget has been resized (the framework's OnResize).
class ResizeWatch : public QObject
{
public:
    ResizeWatch(QWidget *watched, std::function<void()> onResize)
        : QObject(watched), m_onResize(std::move(onResize))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object == parent() && event->type() == QEvent::Resize)
            m_onResize();
        return false;
    }

private:
    std::function<void()> m_onResize;
};

// Truncates toward zero into a pixel coordinate; a curve from the library may hold values far
// beyond the chart, which must not overflow the conversion.
int pixel(double value)
{
    constexpr double Limit = 1e7;
    if (!(value > -Limit))
        return int(-Limit);
    if (value > Limit)
        return int(Limit);
    return int(std::trunc(value));
}

void setTop(QWidget *w, int top) { w->move(w->x(), top); }
void setLeft(QWidget *w, int left) { w->move(left, w->y()); }

// A picture stretched proportionally into its label and centred; the margins repeat its edges,
// so that the picture seems to go on instead of ending in the window's grey.
void fitPicture(QLabel *label, const QPixmap &picture)
{
    const QSize size = label->size();
    if (picture.isNull() || size.isEmpty())
        return;
    const QPixmap scaled = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QRect at(QPoint((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2),
                   scaled.size());
    QPixmap framed(size);
    QPainter painter(&framed);
    if (at.left() > 0) {
        painter.drawPixmap(QRect(0, 0, at.left(), size.height()), scaled, QRect(0, 0, 1, scaled.height()));
        painter.drawPixmap(QRect(at.right() + 1, 0, size.width() - at.right() - 1, size.height()), scaled,
                           QRect(scaled.width() - 1, 0, 1, scaled.height()));
    }
    if (at.top() > 0) {
        painter.drawPixmap(QRect(0, 0, size.width(), at.top()), scaled, QRect(0, 0, scaled.width(), 1));
        painter.drawPixmap(QRect(0, at.bottom() + 1, size.width(), size.height() - at.bottom() - 1), scaled,
                           QRect(0, scaled.height() - 1, scaled.width(), 1));
    }
    painter.drawPixmap(at, scaled);
    painter.end();
    label->setPixmap(framed);
}

void watchPicture(QLabel *label, const QString &resource)
{
    const QPixmap picture(resource);
    label->setAlignment(Qt::AlignCenter);
    label->setScaledContents(false);
    fitPicture(label, picture);
    new ResizeWatch(label, [label, picture] { fitPicture(label, picture); });
}

// The joystick picture fills its panel, as a client-aligned control does.
void fillPicturePanel(Ui::TMForm &ui)
{
    ui.Image1->setGeometry(ui.Panel1->contentsRect());
}

// The status strip below the splitter keeps its height when the window grows or shrinks, as a
// bottom-aligned panel does; the chart above takes the rest.
void keepStatusStripHeight(Ui::TMForm &ui)
{
    constexpr int DesignChartHeight = 283, DesignStripHeight = 334;
    ui.Splitter1->setStretchFactor(0, 1);
    ui.Splitter1->setStretchFactor(1, 0);
    ui.Splitter1->setSizes({DesignChartHeight, DesignStripHeight});
    // The right-hand panel takes the width the square picture leaves, even when its bars want
    // more: on a low, narrow screen they are cut at the right instead of pushing the window
    // off the screen.
    ui.Panel2->setMinimumWidth(1);
}

// The curve list takes the room the profile bar has left; where that is less than the chosen
// name needs (its buttons come first), the tooltip gives the name whole.
void nameCurveInToolTip(QComboBox *list)
{
    QObject::connect(list, &QComboBox::currentTextChanged, list, &QWidget::setToolTip);
    list->setToolTip(list->currentText());
}

// RadioButton0 alone among the sensor choices has a caption. After its indicator it would stand
// against the second choice's; it stands before its own instead, in room taken from the row's
// indent, so that every indicator stays under its number in the heading.
void captionBeforeFirstChoice(Ui::TMForm &ui)
{
    QRadioButton *first = ui.RadioButton0;
    auto *row = static_cast<QGridLayout *>(ui.SensorChoice->layout());
    QStyleOptionButton option;
    option.initFrom(first);
    const int indicator = first->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, first);
    const int wanted = first->sizeHint().width();
    const int caption = wanted - indicator;
    const int pitch = first->maximumWidth();
    first->setLayoutDirection(Qt::RightToLeft);
    first->setFixedWidth(wanted);
    row->setAlignment(first, Qt::AlignLeft | Qt::AlignAbsolute);
    row->setColumnMinimumWidth(0, caption);
    row->setColumnMinimumWidth(1, pitch);
    QMargins margins = row->contentsMargins();
    margins.setLeft(margins.left() - caption);
    row->setContentsMargins(margins);
}

} // namespace

void TMForm::ConnectLayoutHandlers()
{
    keepStatusStripHeight(*ui);
    nameCurveInToolTip(ui->ProfComboBox);
    captionBeforeFirstChoice(*ui);
    watchPicture(ui->Image1, QStringLiteral(":/pictures/joystick.png"));
    watchPicture(ui->Image2, QStringLiteral(":/pictures/banner.png"));
    new ResizeWatch(ui->Panel1, [this] { fillPicturePanel(*ui); });
    new ResizeWatch(this, [this] { FormResize(this); });
    new ResizeWatch(ui->Panel4, [this] { Panel4Resize(ui->Panel4); });
    new ResizeWatch(ui->Panel2, [this] { Panel2Resize(ui->Panel2); });
    connect(RefreshTimer, &TTimer::OnTimer, this, [this] { RefreshTimerTimer(RefreshTimer); });
    connect(ui->Button2, &QPushButton::clicked, this, [this] { Button2Click(ui->Button2); });
}

void TMForm::FormResize(QObject *)
{
    RefreshTimer->setEnabled(true);
}

void TMForm::Panel4Resize(QObject *)
{
    RefreshTimer->setEnabled(true);
}

void TMForm::RefreshTimerTimer(QObject *)
{
    RefreshTimer->setEnabled(false);
    Panel2Resize(this);
}

void TMForm::Panel2Resize(QObject *)
{
    ui->Panel12->setFixedWidth(std::max(0, ui->Panel12->height() - ui->Panel13->height()));
    fillPicturePanel(*ui);
    Button2Click(this);
}

void TMForm::Button2Click(QObject *)
{
    if (Series1) {
        while (Series1->count() < CurvePoints)
            Series1->append(0, 0);
    }
    ui->Dot1->resize(DotSize, DotSize);

    if (Series1) {
        for (int i = 0; i < CurvePoints; ++i)
            setLeft(CurveDot(i), DotLeft(Series1->at(i).x()));
        for (int i = 0; i < CurvePoints; ++i)
            setTop(CurveDot(i), DotTop(Series1->at(i).y()));
    }
    setLeft(ui->JDot1, DotLeft(AxisValue[1]));

    const QLabel *image = ui->Image1;
    const float s = float(image->height()) / 900;
    const double k = s * 800 * (1.0 / 560);
    const double margin = 50 * s;
    struct Circle
    {
        TShape *shape;
        int offset, size;
    };
    for (const Circle c : {Circle{ui->Circle2, 25, 510}, Circle{ui->Circle1, 153, 254}, Circle{ui->Circle0, 240, 80}}) {
        const int top = pixel(image->y() + margin + k * c.offset);
        const int left = pixel(image->x() + margin + k * c.offset);
        const int size = pixel(k * c.size);
        c.shape->setGeometry(left, top, size, size);
    }

    const QRect c2 = ui->Circle2->geometry();
    ui->VertLine->setGeometry(c2.x() + c2.width() / 2, c2.y(), ui->VertLine->width(), c2.height());
    ui->HorLine->setGeometry(c2.x(), c2.y() + c2.height() / 2, c2.width(), ui->HorLine->height());

    TShape *dot = ui->JDot;
    dot->move(pixel(image->x() - dot->width() / 2 + margin + k * (280 - AxisValue[0])),
              pixel(image->y() - dot->height() / 2 + margin + k * (280 - AxisValue[1])));

    const int needle = pixel(45 * s);
    const int marker = pixel(50 * s);
    ui->DirNeedle->resize(needle, needle);
    ui->LSideMarker->resize(marker, marker);
    ui->RSideMarker->resize(marker, marker);
    const int c = ui->Circle2->height();
    const int n = ui->DirNeedle->height();
    const double radii[3] = {c / 2 + n / 2 - n * 0.25, c / 2 + n / 2 - n * 0.0625, double(c / 2 + n / 2)};
    for (int g = 0; g < 3; ++g) {
        Gauges[g].CentreX = quint32(std::max(0, image->width() / 2));
        Gauges[g].CentreY = quint32(std::max(0, image->height() / 2));
        Gauges[g].Radius = quint32(std::max(0, pixel(radii[g])));
    }
    for (int g = 0; g < 3; ++g)
        SetGaugeValue(g, AxisValue[2]);
}
