/*
 * Stores minimum, maximum and value itself, clamping in every setter, and paints through the
 * current style's progress-bar control; only paintEvent widens an empty range, so the properties
 * still report what was set.
 */
#include "TProgressBar.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>
#include <algorithm>

TProgressBar::TProgressBar(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TProgressBar::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = std::max(minimum, maximum);
    // The value follows the range: setRange(50, 20) gives 50..50 and lifts a value of 0 to 50.
    m_value = std::clamp(m_value, m_minimum, m_maximum);
    update();
}

void TProgressBar::setValue(int value)
{
    value = std::clamp(value, m_minimum, m_maximum);
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void TProgressBar::setTextVisible(bool visible)
{
    m_textVisible = visible;
    update();
}

QSize TProgressBar::sizeHint() const
{
    return {150, fontMetrics().height() + 6};
}

void TProgressBar::paintEvent(QPaintEvent *)
{
    QStyleOptionProgressBar option;
    option.initFrom(this);
    option.state |= QStyle::State_Horizontal;
    // The style animates a bar whose range is empty; an empty range here is an empty bar.
    option.minimum = m_minimum;
    option.maximum = m_maximum > m_minimum ? m_maximum : m_minimum + 1;
    option.progress = m_value;
    option.textVisible = m_textVisible;
    const qint64 span = qint64(option.maximum) - option.minimum;
    // Percentage of the way through the range, in 64-bit so the span cannot overflow: range 0..200
    // at 50 reads 25%.
    option.text = QStringLiteral("%1%").arg((qint64(m_value) - m_minimum) * 100 / span);
    option.textAlignment = Qt::AlignCenter;
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_ProgressBar, option);
}
