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

// A caption with lines beside it stands in a column of its own to their right, so that both
// keep the label's height.
void THTMLabel::render()
{
    QStringList lines;
    for (const QString &line : m_lines)
        lines.append(withBreaks(line));
    const QString body = lines.join(QLatin1String("<BR>"));
    const QString caption = withBreaks(m_caption.toHtmlEscaped());
    if (m_caption.isEmpty())
        setText(body);
    else if (m_lines.isEmpty())
        setText(caption);
    else
        setText(QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"top\">%1</td>"
                               "<td width=\"24\"></td><td valign=\"top\">%2</td></tr></table>")
                    .arg(body, caption));
}
