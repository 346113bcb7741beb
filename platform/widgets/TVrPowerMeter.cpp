/*
 * Keeps MinValue <= Value <= MaxValue through every setter, a bound that crosses the other
 * dragging it along, and paints the bar linearly from zero, or the bound nearest to it, to Value,
 * then the scale marks and the text.
 */
#include "TVrPowerMeter.h"

#include <QPainter>
#include <algorithm>

TVrPowerMeter::TVrPowerMeter(QWidget *parent) : QWidget(parent) {}

void TVrPowerMeter::setMinValue(int value)
{
    if (value == m_min)
        return;
    m_min = value;
    if (m_max < m_min)
        m_max = m_min;
    clampValue();
}

void TVrPowerMeter::setMaxValue(int value)
{
    if (value == m_max)
        return;
    m_max = value;
    if (m_min > m_max)
        m_min = m_max;
    clampValue();
}

void TVrPowerMeter::setValue(int value)
{
    // Compared after clamping, so in a range of 0..100 at 100, setValue(150) does nothing.
    if (std::clamp(value, m_min, m_max) == m_value)
        return;
    m_value = value;
    clampValue();
}

void TVrPowerMeter::setIncrement(int increment)
{
    // A negative increment is stored as 0, which hides the scale.
    if (std::max(0, increment) == m_increment)
        return;
    m_increment = std::max(0, increment);
    update();
}

void TVrPowerMeter::setUnitsText(const QString &units)
{
    if (units == m_units)
        return;
    m_units = units;
    update();
}

void TVrPowerMeter::setOrientation(Qt::Orientation orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    update();
}

QString TVrPowerMeter::valueText() const
{
    QString text = m_units;
    // Each %s becomes the value; the default "%s " writes 42 as "42 ".
    return text.replace(QLatin1String("%s"), QString::number(m_value));
}

void TVrPowerMeter::clampValue()
{
    m_value = std::clamp(m_value, m_min, m_max);
    update();
}

void TVrPowerMeter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const qint64 span = qint64(m_max) - m_min;
    if (span <= 0)
        return;
    const bool vertical = m_orientation == Qt::Vertical;
    const int length = vertical ? height() : width();
    const auto pos = [&](qint64 v) { return int((v - m_min) * length / span); };
    const int zero = pos(std::clamp<qint64>(0, m_min, m_max));
    const int at = pos(m_value);
    // In -50..50 over 100 pixels, zero sits at 50 and a value of 20 at 70, so the bar covers
    // 50..70, measured from the bottom when vertical.
    const int from = std::min(zero, at), to = std::max(zero, at);
    const QRect bar = vertical ? QRect(2, height() - to, width() - 4, to - from)
                               : QRect(from, 2, to - from, height() - 4);
    p.fillRect(bar, QColor(0, 255, 0));
    // Marks start at MinValue, not at zero, and are skipped when the span holds more than 200
    // increments.
    if (m_increment > 0 && span / m_increment <= 200) {
        p.setPen(QColor(0x80, 0x80, 0x80));
        for (qint64 v = m_min; v <= m_max; v += m_increment) {
            const int q = pos(v);
            if (vertical)
                p.drawLine(0, height() - q, 3, height() - q);
            else
                p.drawLine(q, 0, q, 3);
        }
    }
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, valueText());
}
