#pragma once

#include "CanFrame.h"

#include <QString>
#include <array>
#include <optional>

// A time cell of a frame-list row (receive time, cycle time, minimum, maximum), kept as what it
// was made from so that an update compares numbers and a text is made only when it is shown.
struct FrameTimeCell
{
    enum Kind : quint8 { Text, Stamp, Cycle };

    static FrameTimeCell fromText(const QString &text);
    static FrameTimeCell fromStamp(const CanTimestamp &stamp);
    static FrameTimeCell fromCycle(qint64 hundredThousandths);

    bool isEmpty() const { return kind == Text && text.isEmpty(); }
    bool showsSameAs(const FrameTimeCell &other) const;
    // What the text reads as; nothing for a text that does not read as a finite number.
    std::optional<double> number() const;
    // A receive time as a whole number of 1/100000 ms; nothing for any other cell.
    std::optional<qint64> stampValue() const;
    QString toString() const;

    Kind kind = Text;
    qint64 value = 0; // Stamp: Millis << 16 | Micros; Cycle: the number in 1/100000
    QString text;     // Text: the text itself
    std::optional<double> textNumber;
};

// One row of the frame list: the last frame filed in it, its row in lstMessages and the numbers
// its cells show. Cell k belongs to column k + 1; column 0 holds the type text.
struct ListViewMessageStatus
{
    enum Cell { IdCell = 0, LengthCell, DataCell, CountCell, RcvTimeCell, CycleCell, MinCell, MaxCell, CellCount };

    CanFrame Frame;
    int Row = 0;
    int Cells = 0;        // cells the row has
    quint64 Revision = 0; // the list's revision when the row last changed
    int OlderRow = -1;    // the rows by their last change: the one changed before this one, or -1
    int NewerRow = -1;    // and the one changed after it
    qint64 Count = 0;
    std::array<FrameTimeCell, CellCount - RcvTimeCell> Times; // cells 4 to 7

    FrameTimeCell &time(int cell) { return Times[size_t(cell - RcvTimeCell)]; }
    const FrameTimeCell &time(int cell) const { return Times[size_t(cell - RcvTimeCell)]; }
    // Column 0's text and the cells'; a cell the row does not have is empty.
    QString columnText(int column) const;
    // The first column whose text differs once the row's last frame is after instead of before,
    // given that every later column changes with each frame (the count does).
    static int firstChangedColumn(const CanFrame &before, const CanFrame &after);
    // The columns whose texts differ between two states of a row, bit k for column k.
    static quint32 changedColumns(const ListViewMessageStatus &before, const ListViewMessageStatus &after);

    static QString typeText(const CanFrame &frame);
    static QString idText(const CanFrame &frame);
    static QString dataText(const CanFrame &frame);
};
