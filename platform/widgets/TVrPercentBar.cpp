/*
 * Paints each segment as a slice of the bar whose length is its Value's share of the sum of all
 * Values; setters for a single segment skip indexes outside the vector, and every change repaints.
 */
#include "TVrPercentBar.h"

#include <QPainter>
#include <algorithm>

TVrPercentBar::TVrPercentBar(QWidget *parent) : QWidget(parent) {}

void TVrPercentBar::setSegmentCount(int count)
{
    // Between 0 and 256 segments; resizing keeps the existing ones and adds defaults of value 1.
    m_segments.resize(size_t(std::clamp(count, 0, 256)));
    update();
}

void TVrPercentBar::setOrientation(Qt::Orientation orientation)
{
    m_orientation = orientation;
    update();
}

int TVrPercentBar::SegmentValue(int index) const
{
    return valid(index) ? m_segments[size_t(index)].Value : 0;
}

void TVrPercentBar::setSegmentValue(int index, int value)
{
    if (!valid(index))
        return;
    m_segments[size_t(index)].Value = std::max(0, value);
    update();
}

QColor TVrPercentBar::SegmentColor(int index) const
{
    return valid(index) ? m_segments[size_t(index)].Color : QColor();
}

void TVrPercentBar::setSegmentColor(int index, const QColor &color)
{
    if (!valid(index))
        return;
    m_segments[size_t(index)].Color = color;
    update();
}

void TVrPercentBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    qint64 total = 0;
    for (const Segment &s : m_segments)
        total += s.Value;
    // With every value 0 only the black background is drawn.
    if (total <= 0)
        return;
    const bool vertical = m_orientation == Qt::Vertical;
    const int length = vertical ? height() : width();
    qint64 before = 0;
    p.setPen(Qt::black);
    for (const Segment &s : m_segments) {
        const int from = int(before * length / total);
        before += s.Value;
        // Both ends come from running totals, so rounding does not add up: three values of 1 over
        // 100 pixels give 0-33, 33-66 and 66-100.
        const int to = int(before * length / total);
        if (to <= from)
            continue;
        const QRect r = vertical ? QRect(0, height() - to, width(), to - from)
                                 : QRect(from, 0, to - from, height());
        p.setBrush(s.Color);
        p.drawRect(r.adjusted(1, 1, -2, -2));
    }
}
