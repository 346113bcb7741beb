#include "THTMLabel.h"

#include <QEvent>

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

void THTMLabel::setKeepNewestInView(bool keep)
{
    m_keepNewestInView = keep;
    render();
}

// What fits depends on the font and the size.
void THTMLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (m_keepNewestInView && event->type() == QEvent::FontChange)
        render();
}

void THTMLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (m_keepNewestInView)
        render();
}

// The lines from firstLine on. A caption stands in a column of its own to the right of the
// newest line, so that both keep the label's height.
QString THTMLabel::html(qsizetype firstLine) const
{
    QStringList lines;
    for (qsizetype i = firstLine; i < m_lines.size(); ++i)
        lines.append(withBreaks(m_lines[i]));
    const QString caption = withBreaks(m_caption.toHtmlEscaped());
    if (m_caption.isEmpty())
        return lines.join(QLatin1String("<BR>"));
    if (lines.isEmpty())
        return caption;
    const QString newest = lines.takeLast();
    const QString earlier = lines.isEmpty()
        ? QString()
        : QStringLiteral("<tr><td valign=\"top\">%1</td><td></td><td></td></tr>").arg(lines.join(QLatin1String("<BR>")));
    return QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\">%1<tr><td valign=\"top\">%2</td>"
                          "<td width=\"24\"></td><td valign=\"top\">%3</td></tr></table>")
        .arg(earlier, newest, caption);
}

bool THTMLabel::fitsHeight()
{
    return heightForWidth(width()) <= height();
}

void THTMLabel::render()
{
    qsizetype first = 0;
    setText(html(first));
    if (m_keepNewestInView) {
        // Measured in the font the label is drawn with, its style sheet's included.
        ensurePolished();
        while (first + 1 < m_lines.size() && !fitsHeight())
            setText(html(++first));
    }
    m_shownLines = int(m_lines.size() - first);
}
