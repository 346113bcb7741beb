/*
 * Keeps a frame-list row's values as numbers and writes their texts only when asked. A time cell
 * keeps what it was made from: a free text with the number it parses to, a receive stamp packed
 * into one integer, or a cycle time in 1/100000 ms. number() and stampValue() bring stamps and
 * cycles to that one scale for comparing, and toString() writes them. Row texts come from the
 * stored frame and count, column by column, and changedColumns compares two row states to find the
 * columns that need a repaint.
 */
#include "FrameListRow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 Scale = 100000; // time numbers are kept in 1/100000 ms, the finest a text shows
constexpr char16_t HexDigits[] = u"0123456789ABCDEF";

// The micros of a receive time are written with at least three digits: 5 reads as .005 and
// 12345 as .12345.
qint64 microsScale(quint16 micros)
{
    // Example: micros 1234 reads as .1234, so it scales by 10 to 12340 hundred-thousandths, and
    // 123 reads as .123 and scales by 100 to 12300.
    if (micros >= 10000)
        return 1;
    if (micros >= 1000)
        return 10;
    return 100;
}

} // namespace

FrameTimeCell FrameTimeCell::fromText(const QString &text)
{
    FrameTimeCell cell;
    cell.text = text;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // A text that does not parse, such as an empty one, or one that reads as infinity or NaN,
    // leaves textNumber empty, so number() gives nothing for it.
    if (ok && std::isfinite(value))
        cell.textNumber = value;
    return cell;
}

FrameTimeCell FrameTimeCell::fromStamp(const CanTimestamp &stamp)
{
    FrameTimeCell cell;
    cell.kind = Stamp;
    // Micros takes the low 16 bits and Millis the bits above them; stampValue and toString read
    // the two back from those places.
    cell.value = qint64(stamp.Millis) << 16 | stamp.Micros;
    return cell;
}

FrameTimeCell FrameTimeCell::fromCycle(qint64 hundredThousandths)
{
    FrameTimeCell cell;
    cell.kind = Cycle;
    cell.value = hundredThousandths;
    return cell;
}

std::optional<qint64> FrameTimeCell::stampValue() const
{
    if (kind != Stamp)
        return std::nullopt;
    const quint16 micros = quint16(value & 0xFFFF);
    // Example: Millis 12 and Micros 5 give 12 * 100000 + 5 * 100 = 1200500, which is 12.005 ms.
    return (value >> 16) * Scale + micros * microsScale(micros);
}

// Both divisions are exact or correctly rounded, so the number equals what the text reads as.
std::optional<double> FrameTimeCell::number() const
{
    switch (kind) {
    case Text: return textNumber;
    case Stamp: return double(*stampValue()) / double(Scale);
    case Cycle: return double(value) / double(Scale);
    }
    return std::nullopt;
}

// The same kind and number show the same text; so does the same text.
bool FrameTimeCell::showsSameAs(const FrameTimeCell &other) const
{
    // Stamps and cycles compare their stored value rather than their number, so two cells match
    // exactly when their texts match.
    return kind == other.kind && (kind == Text ? text == other.text : value == other.value);
}

QString FrameTimeCell::toString() const
{
    switch (kind) {
    case Text:
        return text;
    case Stamp:
        // Micros is padded to three digits, so Millis 12 and Micros 5 show "12.005".
        return QString::number(value >> 16) + QLatin1Char('.')
               + QString::number(value & 0xFFFF).rightJustified(3, QLatin1Char('0'));
    case Cycle: {
        // The pattern "0.#####": up to five decimals, no trailing zeros, no point for a whole number.
        const qint64 magnitude = value < 0 ? -value : value;
        QString out = QString::number(magnitude / Scale);
        qint64 fraction = magnitude % Scale;
        if (fraction != 0) {
            int digits = 5;
            while (fraction % 10 == 0) {
                fraction /= 10;
                --digits;
            }
            out += QLatin1Char('.') + QString::number(fraction).rightJustified(digits, QLatin1Char('0'));
        }
        return value < 0 ? QLatin1Char('-') + out : out;
    }
    }
    return {};
}

QString ListViewMessageStatus::typeText(const CanFrame &frame)
{
    QString text = (frame.MsgType & CanFrame::MsgExtended) ? QStringLiteral("EXTENDED") : QStringLiteral("STANDARD");
    if (frame.MsgType & CanFrame::MsgRemote)
        text += QStringLiteral("/RTR");
    return text;
}

QString ListViewMessageStatus::idText(const CanFrame &frame)
{
    const int digits = (frame.MsgType & CanFrame::MsgExtended) ? 8 : 3;
    // IDs are padded but never cut: 0x12 shows "012h" as a standard ID and "00000012h" as an
    // extended one.
    return QString::number(frame.ID, 16).toUpper().rightJustified(digits, QLatin1Char('0')) + QLatin1Char('h');
}

QString ListViewMessageStatus::dataText(const CanFrame &frame)
{
    if (frame.MsgType & CanFrame::MsgRemote)
        return QStringLiteral("Remote Request");
    // At most eight bytes are written, each as two digits and a space, so 0x1A, 0x02 give "1A 02 "
    // with a trailing space; a length of 0 gives an empty text.
    const int len = std::min<int>(frame.Len, 8);
    char16_t text[8 * 3];
    for (int i = 0; i < len; ++i) {
        text[3 * i] = HexDigits[frame.Data[i] >> 4];
        text[3 * i + 1] = HexDigits[frame.Data[i] & 0xF];
        text[3 * i + 2] = u' ';
    }
    return QString(reinterpret_cast<const QChar *>(text), 3 * len);
}

int ListViewMessageStatus::firstChangedColumn(const CanFrame &before, const CanFrame &after)
{
    if (before.Len != after.Len)
        return LengthCell + 1;
    // A remote frame shows no bytes, so its data counts as unchanged. Only after.Len bytes are
    // compared, which equals before.Len at this point.
    const bool sameData = (after.MsgType & CanFrame::MsgRemote)
                          || std::equal(before.Data, before.Data + std::min<int>(after.Len, 8), after.Data);
    return sameData ? CountCell + 1 : DataCell + 1;
}

quint32 ListViewMessageStatus::changedColumns(const ListViewMessageStatus &before, const ListViewMessageStatus &after)
{
    // Column 0 and the ID column depend on MsgType and ID, and Cells decides which columns exist,
    // so a change to any of them marks every column.
    if (before.Cells != after.Cells || before.Frame.MsgType != after.Frame.MsgType || before.Frame.ID != after.Frame.ID)
        return ~0u;
    quint32 columns = 0;
    const auto mark = [&columns](int cell) { columns |= 1u << (cell + 1); };
    if (before.Frame.Len != after.Frame.Len)
        mark(LengthCell);
    // This is true when either the length or the bytes changed, and either one changes the data
    // text.
    if (firstChangedColumn(before.Frame, after.Frame) <= DataCell + 1)
        mark(DataCell);
    if (before.Count != after.Count)
        mark(CountCell);
    // Only the time cells the new state has are compared, and never past the last cell.
    for (int cell = RcvTimeCell; cell < std::min<int>(after.Cells, CellCount); ++cell) {
        if (!before.time(cell).showsSameAs(after.time(cell)))
            mark(cell);
    }
    return columns;
}

QString ListViewMessageStatus::columnText(int column) const
{
    const int cell = column - 1;
    if (column == 0)
        return typeText(Frame);
    // Column 0 is handled above, so cell is at least 0 here; a cell past the row's count gives an
    // empty text.
    if (cell < 0 || cell >= Cells)
        return {};
    switch (cell) {
    case IdCell: return idText(Frame);
    case LengthCell: return QString::number(Frame.Len);
    case DataCell: return dataText(Frame);
    case CountCell: return QString::number(Count);
    default: return time(cell).toString();
    }
}
