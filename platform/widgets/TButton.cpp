/*
 * A push button that paints its own wrapped caption when WordWrap is on and it has no icon;
 * otherwise it paints as a normal QPushButton.
 */
#include "TButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

TButton::TButton(QWidget *parent) : QPushButton(parent) {}

void TButton::setWordWrap(bool wrap)
{
    m_wordWrap = wrap;
    updateGeometry();
    update();
}

int TButton::textFlags() const
{
    // TextShowMnemonic underlines the shortcut letter marked by '&' instead of showing the '&'.
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    if (m_wordWrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

void TButton::paintEvent(QPaintEvent *event)
{
    // The wrapped path draws no icon, so a button with an icon keeps the standard painting.
    if (!m_wordWrap || !icon().isNull()) {
        QPushButton::paintEvent(event);
        return;
    }
    // The frame and focus as the style draws them, the caption wrapped inside.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // With the text cleared, the style draws only the bevel and the focus, not a one-line caption.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // Moves the caption by the style's offset for a pressed button, as the standard painting does.
    if (isDown() || isChecked()) {
        room.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    painter.drawItemText(room, textFlags(), palette(), isEnabled(), caption, QPalette::ButtonText);
}
