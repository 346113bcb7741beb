/*
 * Draws a lamp circle with its caption below and blinks it through the widget's own TTimer, whose
 * tick flips m_lowPhase and repaints; lampColor then picks the low or high colour of the selected
 * pair. Blink is the timer's enabled state itself, and setBlink resets the phase, so the lamp
 * starts and stops on its lit colour.
 */
#include "TVrBlinkLed.h"

#include <QPainter>

TVrBlinkLed::TVrBlinkLed(QWidget *parent) : QWidget(parent)
{
    // Pairs 1..4 by default: each dark phase is black, the lit phases grey, red, yellow and green.
    m_palettes = {ColorPair{Qt::black, QColor(0x80, 0x80, 0x80)}, ColorPair{Qt::black, Qt::red},
                  ColorPair{Qt::black, Qt::yellow}, ColorPair{Qt::black, Qt::green}};
    connect(&m_blinkTimer, &TTimer::OnTimer, this, [this] {
        m_lowPhase = !m_lowPhase;
        update();
    });
}

void TVrBlinkLed::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    // The size hint depends on the caption's width.
    updateGeometry();
    update();
}

void TVrBlinkLed::setColorIndex(int index)
{
    if (index == m_colorIndex)
        return;
    m_colorIndex = index;
    update();
}

void TVrBlinkLed::setBlink(bool blink)
{
    if (blink == Blink())
        return;
    m_blinkTimer.setEnabled(blink);
    m_lowPhase = false;
    update();
}

void TVrBlinkLed::setFontColor(const QColor &color)
{
    if (color == m_fontColor)
        return;
    m_fontColor = color;
    update();
}

TVrBlinkLed::ColorPair TVrBlinkLed::Palette(int index) const
{
    // Indexes are 1-based; an out-of-range index reads back as a pair of invalid colours.
    if (index < 1 || index > PaletteCount)
        return {};
    return m_palettes[index - 1];
}

void TVrBlinkLed::setPaletteColors(int index, const QColor &low, const QColor &high)
{
    if (index < 1 || index > PaletteCount)
        return;
    ColorPair &pair = m_palettes[index - 1];
    if (pair.Low == low && pair.High == high)
        return;
    pair = {low, high};
    update();
}

void TVrBlinkLed::setPaletteHigh(int index, const QColor &high)
{
    if (index < 1 || index > PaletteCount)
        return;
    if (m_palettes[index - 1].High == high)
        return;
    m_palettes[index - 1].High = high;
    update();
}

QColor TVrBlinkLed::lampColor() const
{
    if (m_colorIndex < 1 || m_colorIndex > PaletteCount)
        return Qt::black;
    const ColorPair &pair = m_palettes[m_colorIndex - 1];
    return m_lowPhase ? pair.Low : pair.High;
}

QSize TVrBlinkLed::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {qMax(40, metrics.horizontalAdvance(m_caption) + 4), 20 + metrics.height()};
}

QRect TVrBlinkLed::lampRect() const
{
    // For a 40 x 35 widget with a 15-pixel font line: min(40, 20) - 4 gives a 16-pixel lamp at
    // (12, 1); it never shrinks below 6.
    const int lampSize = qMax(6, qMin(width(), height() - fontMetrics().height()) - 4);
    return {(width() - lampSize) / 2, 1, lampSize, lampSize};
}

QRect TVrBlinkLed::captionRect() const
{
    // QRect::bottom is top + height - 1, so with the 16-pixel lamp the caption starts at y 18.
    return {0, lampRect().bottom() + 2, width(), fontMetrics().height()};
}

void TVrBlinkLed::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(lampColor());
    painter.drawEllipse(lampRect());
    painter.setPen(m_fontColor);
    painter.drawText(captionRect(), Qt::AlignHCenter | Qt::AlignTop, m_caption);
}
