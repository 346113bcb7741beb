#include "THTMLabel.h"

namespace {
QString withBreaks(QString html)
{
    return html.replace(QLatin1Char('\n'), QLatin1String("<BR>"));
}
} // namespace

THTMLabel::THTMLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void THTMLabel::setHTMLText(const QStringList &lines)
{
    m_lines = lines;
    render();
}

void THTMLabel::addHTMLLine(const QString &text)
{
    m_lines.append(text);
    render();
}

void THTMLabel::setCaption(const QString &caption)
{
    m_caption = caption;
    render();
}

void THTMLabel::render()
{
    QStringList parts;
    if (!m_caption.isEmpty())
        parts.append(withBreaks(m_caption.toHtmlEscaped()));
    for (const QString &line : m_lines)
        parts.append(withBreaks(line));
    setText(parts.join(QLatin1String("<BR>")));
}
