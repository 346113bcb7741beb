/*
 * Paints item-view cells whose text it can lay out itself from a per-font table of glyph indexes,
 * advances and pair kernings for the characters in Tabled, and leaves every other cell to
 * QStyledItemDelegate. lookUpGlyphs builds the table, and learnKerning fills in kerning and marks
 * the table exact only when its layout matches Qt's own shaping. glyphsFor keeps one table, for
 * the most recent font, in m_glyphs. paint uses the glyph run only when the cell is plain, the
 * table is exact and the text fits without eliding.
 */
#include "FrameListDelegate.h"

#include <QApplication>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace {

QColor textColour(const QStyleOptionViewItem &option)
{
    // A disabled cell uses the Disabled group, an enabled cell in an inactive window uses
    // Inactive, and selection switches the role to HighlightedText.
    QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
        group = QPalette::Inactive;
    return option.palette.color(group, option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                              : QPalette::Text);
}

} // namespace

void FrameListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget *widget = cell.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    // The style's margin beside the text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = cell.rect.adjusted(margin, 0, -margin, 0);
    QGlyphRun run;
    // Any unplain cell, inexact table, untabled character or overlong text gives null and falls
    // back to the base paint.
    const Glyphs *glyphs = paintsPlainly(cell) ? fits(cell, textRect, run) : nullptr;
    if (!glyphs) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    // The clip keeps glyphs that reach past the cell from drawing over its neighbours.
    painter->setClipRect(cell.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, widget);
    if (!cell.text.isEmpty()) {
        // Centred as the style centres a line of text.
        const QSize line(textRect.width(), glyphs->lineHeight);
        // Only the vertical placement is taken from alignedRect; x stays at textRect.left because
        // the cell is left-aligned.
        const QRect placed = QStyle::alignedRect(cell.direction, cell.displayAlignment, line, textRect);
        painter->setPen(textColour(cell));
        // The glyph positions are relative to the baseline, so the baseline sits one ascent below
        // the top of the line.
        painter->drawGlyphRun(QPointF(textRect.left(), placed.top() + glyphs->ascent), run);
    }
    painter->restore();
}

// No focus frame, icon, check box or wrapping, and left-aligned.
bool FrameListDelegate::paintsPlainly(const QStyleOptionViewItem &cell)
{
    constexpr auto Extras = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration
                          | QStyleOptionViewItem::WrapText;
    return !(cell.features & Extras) && !(cell.state & QStyle::State_HasFocus)
        && QStyle::visualAlignment(cell.direction, cell.displayAlignment) & Qt::AlignLeft;
}

// The text laid out from the table and whole within the cell (an elided text goes to the style):
// the table it was laid out from, or null.
const FrameListDelegate::Glyphs *FrameListDelegate::fits(const QStyleOptionViewItem &cell, const QRect &textRect,
                                                         QGlyphRun &run) const
{
    const Glyphs &glyphs = glyphsFor(cell.font);
    qreal width = 0;
    return glyphs.exact && layOut(glyphs, cell.text, run, width) && width <= textRect.width() ? &glyphs : nullptr;
}

const FrameListDelegate::Glyphs &FrameListDelegate::glyphsFor(const QFont &font) const
{
    // Only one font is cached, so cells that alternate fonts rebuild the table each time.
    if (!m_glyphs.lookedUp || m_glyphs.font != font)
        m_glyphs = lookUpGlyphs(font);
    return m_glyphs;
}

FrameListDelegate::Glyphs FrameListDelegate::lookUpGlyphs(const QFont &font)
{
    Glyphs glyphs;
    glyphs.font = font;
    glyphs.lookedUp = true;
    // -1 in slot marks a character that is not in the table.
    glyphs.slot.fill(-1);
    const QFontMetricsF metrics(font);
    glyphs.ascent = metrics.ascent();
    // Ascent 11.2 plus descent 3.1 gives a line height of 15.
    glyphs.lineHeight = int(std::ceil(metrics.ascent() + metrics.descent()));
    glyphs.raw = QRawFont::fromFont(font);
    const QString tabled = QString::fromUtf16(Tabled, qsizetype(TabledCount));
    const QList<quint32> index = glyphs.raw.glyphIndexesForString(tabled);
    const QList<QPointF> advance = glyphs.raw.advancesForGlyphIndexes(index);
    // A missing glyph (index 0) or a count mismatch returns the table with exact still false,
    // which sends every cell in this font to the style.
    if (!glyphs.raw.isValid() || index.size() != tabled.size() || advance.size() != tabled.size() || index.contains(0u))
        return glyphs;
    for (size_t k = 0; k < TabledCount; ++k) {
        // slot is indexed by UTF-16 code unit and holds the character's position in the table.
        glyphs.slot[Tabled[k]] = qint8(k);
        glyphs.index[k] = index[qsizetype(k)];
        glyphs.advance[k] = advance[qsizetype(k)].x();
    }
    glyphs.exact = learnKerning(glyphs, tabled);
    return glyphs;
}

// Every pair of the characters once, shaped: the kerning of each pair is read off it, and the
// table is exact when laying the same text out from it gives the same glyphs at the same places.
bool FrameListDelegate::learnKerning(Glyphs &glyphs, const QString &tabled)
{
    QString pairs;
    // n characters give n² ordered pairs in one string, for example 16 characters become 512
    // characters.
    for (QChar a : tabled) {
        for (QChar b : tabled)
            pairs.append(a).append(b);
    }
    QTextLayout layout(pairs, glyphs.font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> shaped = layout.glyphRuns();
    // Exactly one run with one glyph per character is needed to match glyphs to characters by
    // position.
    if (shaped.size() != 1 || shaped.front().positions().size() != pairs.size())
        return false;
    const QList<QPointF> shapedAt = shaped.front().positions();
    for (qsizetype i = 0; i < pairs.size(); i += 2) {
        const auto left = size_t(glyphs.slot[pairs[i].unicode()]);
        const auto right = size_t(glyphs.slot[pairs[i + 1].unicode()]);
        // Kerning is the shaped gap minus the left glyph's advance: right at 7.5, left at 0 and
        // advance 7 give 0.5.
        glyphs.kerning[left][right] = shapedAt[i + 1].x() - shapedAt[i].x() - glyphs.advance[left];
    }
    QGlyphRun ours;
    qreal width = 0;
    // Laying out the whole string also uses the pairs that cross pair boundaries, which are in the
    // table too, so this checks every entry in context.
    if (!layOut(glyphs, pairs, ours, width) || shaped.front().glyphIndexes() != ours.glyphIndexes())
        return false;
    const QList<QPointF> oursAt = ours.positions();
    for (qsizetype i = 0; i < shapedAt.size(); ++i) {
        // Qt's positions are shifted to start at 0 to match ours, and any drift of 0.01 or more
        // rejects the table.
        if (std::abs(shapedAt[i].x() - shapedAt.front().x() - oursAt[i].x()) >= 0.01)
            return false;
    }
    return true;
}

bool FrameListDelegate::layOut(const Glyphs &glyphs, const QString &text, QGlyphRun &run, qreal &width)
{
    QList<quint32> index;
    QList<QPointF> at;
    index.reserve(text.size());
    at.reserve(text.size());
    qreal x = 0;
    int previous = -1;
    for (QChar c : text) {
        // A character outside the slot range or not in the table stops the layout, so the caller
        // falls back.
        const int k = c.unicode() < glyphs.slot.size() ? glyphs.slot[c.unicode()] : -1;
        if (k < 0)
            return false;
        // Each glyph starts at the previous glyph's start plus its advance plus the pair's
        // kerning, so advance 7 and kerning -0.5 place the next glyph 6.5 further on.
        if (previous >= 0)
            x += glyphs.advance[size_t(previous)] + glyphs.kerning[size_t(previous)][size_t(k)];
        index.append(glyphs.index[size_t(k)]);
        at.append(QPointF(x, 0));
        previous = k;
    }
    // The width adds the last glyph's advance; empty text gives width 0 and an empty run.
    if (previous >= 0)
        x += glyphs.advance[size_t(previous)];
    run.setRawFont(glyphs.raw);
    run.setGlyphIndexes(index);
    run.setPositions(at);
    width = x;
    return true;
}
