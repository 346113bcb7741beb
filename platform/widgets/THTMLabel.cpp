#include "THTMLabel.h"

#include <QEvent>
#include <algorithm>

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
    m_captionLine = 0;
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
    m_captionLine = std::max<qsizetype>(0, m_lines.size() - 1);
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

// The lines from firstLine on. The caption stands in a column of its own to the right of its
// line, so that both keep the label's height; with its line it goes out of view.
QString THTMLabel::html(qsizetype firstLine) const
{
    const auto lines = [this](qsizetype from, qsizetype to) {
        QStringList html;
        for (qsizetype i = from; i < to; ++i)
            html.append(withBreaks(m_lines[i]));
        return html.join(QLatin1String("<BR>"));
    };
    const qsizetype end = m_lines.size();
    if (m_caption.isEmpty() || m_captionLine < firstLine)
        return lines(firstLine, end);
    const QString caption = withBreaks(m_caption.toHtmlEscaped());
    if (firstLine >= end)
        return caption;
    const auto row = [](const QString &left, const QString &right) {
        return QStringLiteral("<tr><td valign=\"top\">%1</td><td width=\"24\"></td><td valign=\"top\">%2</td></tr>")
            .arg(left, right);
    };
    QString rows;
    if (m_captionLine > firstLine)
        rows += row(lines(firstLine, m_captionLine), QString());
    rows += row(lines(m_captionLine, m_captionLine + 1), caption);
    if (m_captionLine + 1 < end)
        rows += row(lines(m_captionLine + 1, end), QString());
    return QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\">%1</table>").arg(rows);
}

bool THTMLabel::fitsHeight()
{
    return heightForWidth(width()) <= height();
}

// The list only grows, so the lines that fit are counted back from the newest: the cost is that
// of what is drawn, not of everything kept.
void THTMLabel::render()
{
    qsizetype first = 0;
    if (m_keepNewestInView && !m_lines.isEmpty()) {
        // Measured in the font the label is drawn with, its style sheet's included.
        ensurePolished();
        first = m_lines.size() - 1;
        while (first > 0) {
            setText(html(first - 1));
            if (!fitsHeight())
                break;
            --first;
        }
    }
    setText(html(first));
    m_shownLines = int(m_lines.size() - first);
}
