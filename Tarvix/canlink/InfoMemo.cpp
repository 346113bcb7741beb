/*
 * Keeps the text as it was given for text() and shows it read-only, with CR LF and lone CR turned
 * into line feeds.
 */
#include "InfoMemo.h"

InfoMemo::InfoMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
}

void InfoMemo::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setPlainText(shown);
}

void InfoMemo::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}
