#pragma once

#include <QFont>
#include <QRawFont>
#include <QStyledItemDelegate>
#include <array>
#include <iterator>

class QGlyphRun;

// Draws a frame list's cells as the style would, but cheaply: the counts change many times a
// second, and their cells are what a quiet bus still repaints. A text of the characters numbers
// are written in is laid out from glyphs and kerning looked up once per font, which is what
// shaping gives when the font only kerns pairs of them (checked once); anything else goes to the
// style.
class FrameListDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // Numbers, hex bytes and identifiers ("7FFh"), receive and cycle times.
    static constexpr char16_t Tabled[] = u"0123456789ABCDEFh .-";
    static constexpr size_t TabledCount = std::size(Tabled) - 1;

    // Those characters' glyphs in one font.
    struct Glyphs
    {
        QFont font;
        QRawFont raw;
        std::array<qint8, 128> slot{}; // a character's place in the table, -1 when not in it
        std::array<quint32, TabledCount> index{};
        std::array<qreal, TabledCount> advance{};
        std::array<std::array<qreal, TabledCount>, TabledCount> kerning{}; // [left][right]
        qreal ascent = 0;
        int lineHeight = 0; // a laid-out line's, which is rounded up
        bool exact = false; // laying out from the table gives what shaping gives
        bool lookedUp = false;
    };

    const Glyphs &glyphsFor(const QFont &font) const;
    static Glyphs lookUpGlyphs(const QFont &font);
    static bool learnKerning(Glyphs &glyphs, const QString &tabled);
    static bool layOut(const Glyphs &glyphs, const QString &text, QGlyphRun &run, qreal &width);
    static bool paintsPlainly(const QStyleOptionViewItem &cell);
    const Glyphs *fits(const QStyleOptionViewItem &cell, const QRect &textRect, QGlyphRun &run) const;

    mutable Glyphs m_glyphs;
};
