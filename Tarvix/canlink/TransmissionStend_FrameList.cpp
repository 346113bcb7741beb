// The frame list: one row per (identifier, message type) with count, receive time and cycle
// times, the time-stamp column switch, clearing, and the copy the main window shows.
#include "TransmissionStend.h"

#include "FrameListDelegate.h"
#include "FrameRowItem.h"
#include "RepaintPacer.h"
#include "ui_TransmissionStend.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>

namespace {

using Row = ListViewMessageStatus;

// Starting widths for the nine columns, applied by index; columns 0 and 5 get width 0, which only
// holds because the header's minimum section size is set to 0 first.
constexpr int designWidths[] = {0, 73, 45, 138, 49, 0, 90, 90, 90};
// Width given to the step, minimum and maximum time columns when the time-stamp switch adds them;
// the receive-time column is added with width 0.
constexpr int timeColumnWidth = 90;
constexpr int RepaintIntervalMs = 20;
// What a copy of the list already holds, kept on the copy itself (as its child) so that any
// window can tell. The last one found is remembered: one copy is asked for on every tick.
class CopiedState : public QObject
{
public:
    // A copy draws its cells as the CAN window's list does.
    explicit CopiedState(QTreeWidget *target) : QObject(target)
    {
        target->setItemDelegate(new FrameListDelegate(target));
    }

    // Returns the cached state if it hangs under this target, otherwise searches the target's
    // children, otherwise creates one; because each state is a child of its target, it is deleted
    // with that tree and the QPointer cache then reads as null.
    static CopiedState *of(QTreeWidget *target)
    {
        static QPointer<CopiedState> last;
        if (last && last->parent() == target)
            return last;
        for (QObject *child : target->children()) {
            if (auto *state = dynamic_cast<CopiedState *>(child))
                return last = state;
        }
        // A new state has revision 0 and no column revision, so the first copy into a tree takes
        // all columns and all rows.
        return last = new CopiedState(target);
    }

    // FrameListRevision of the source list at the end of the last row copy into this tree.
    quint64 revision = 0;
    // m_columnsRevision at the last column copy; empty until the first copy, so it never matches
    // at the start.
    std::optional<quint64> columns;
};

quint64 rowKey(const CanFrame &frame)
{
    // One key per identifier and message type: ID 0x123 with MsgType 1 gives 0x12301, and the same
    // ID with MsgType 0 gives 0x12300, a separate row.
    return (quint64(frame.ID) << 8) | frame.MsgType;
}

} // namespace

void TTransMain::connectFrameListControls()
{
    QHeaderView *header = ui->lstMessages->header();
    header->setMinimumSectionSize(0);
    // Without stretching, the last section keeps its set width, so the widths copied into other
    // trees match exactly.
    header->setStretchLastSection(false);
    // Any column resize bumps the column revision, so the next CopyFrameList call copies the
    // headers again.
    connect(header, &QHeaderView::sectionResized, this, [this] { ++m_columnsRevision; });
    for (int column = 0; column < int(std::size(designWidths)); ++column)
        header->resizeSection(column, designWidths[column]);
    // Double clicks arrive at the viewport, not the tree itself, so the filter sits there;
    // eventFilter turns them into a clear.
    ui->lstMessages->viewport()->installEventFilter(this);
    ui->lstMessages->setItemDelegate(new FrameListDelegate(ui->lstMessages));
    new RepaintPacer(this, RepaintIntervalMs); // drains repaint the list at most this often

    // The limits are read when they change, not at every frame.
    m_limitLow = FrameTimeCell::fromText(ui->EditTimeStampModeMin->text());
    // The limits are parsed once here and then kept current by the textChanged handlers, so
    // updateRow reads ready values.
    m_limitHigh = FrameTimeCell::fromText(ui->EditTimeStampModeMax->text());
    connect(ui->EditTimeStampModeMin, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_limitLow = FrameTimeCell::fromText(text); });
    connect(ui->EditTimeStampModeMax, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_limitHigh = FrameTimeCell::fromText(text); });
    connect(ui->chbTimeStamp, &QCheckBox::clicked, this, [this] { chbTimeStampClick(ui->chbTimeStamp); });
    connect(ui->Button1, &QPushButton::clicked, this, [this] { Button1Click(ui->Button1); });
    connect(ui->Button2, &QPushButton::clicked, this, [this] { Button2Click(ui->Button2); });
    connect(ui->txtInfo, &InfoMemo::doubleClicked, this, [this] { txtInfoDblClick(ui->txtInfo); });
}

bool TTransMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lstMessages->viewport() && event->type() == QEvent::MouseButtonDblClick)
        lstMessagesDblClick(ui->lstMessages);
    // The double click is not consumed; the base filter still sees it.
    return TForm::eventFilter(watched, event);
}

void TTransMain::FileFrame(const CanFrame &frame, const CanTimestamp &stamp)
{
    // m_frameRows maps a row key to its index in FrameStatusList.
    const auto row = m_frameRows.constFind(rowKey(frame));
    if (row == m_frameRows.cend()) {
        AddFrameRow(frame, stamp);
        // A new row is always the last entry, so its damage is marked at the last index from
        // column 0.
        frameListChanged(int(FrameStatusList.size()) - 1, 0);
        return;
    }
    UpdateFrameRow(FrameStatusList[size_t(*row)], frame, stamp);
}

void TTransMain::AddFrameRow(CanFrame frame, CanTimestamp stamp)
{
    const int index = int(FrameStatusList.size());
    Row row;
    row.Frame = frame;
    row.Row = index;
    row.Count = 1;
    // Cells is the index of the first time cell not yet filled, so RcvTimeCell means none is
    // filled; with both switches on, the cycle cell starts as a copy of the receive time, and the
    // minimum and maximum stay unfilled until ensureCell adds them.
    row.Cells = Row::RcvTimeCell;
    if (ui->chbTimeStamp->isChecked()) {
        row.time(Row::RcvTimeCell) = FrameTimeCell::fromStamp(stamp);
        row.Cells = Row::CycleCell;
        if (ui->chbTimeStampMode->isChecked()) {
            row.time(Row::CycleCell) = row.time(Row::RcvTimeCell);
            row.Cells = Row::MinCell;
        }
    }
    // Each revision bump is paired with markRowNewest, which keeps the recency chain in falling
    // revision order for CopyFrameList's walk.
    row.Revision = ++FrameListRevision;
    FrameStatusList.push_back(row);
    // Runs after push_back because it writes neighbouring entries through FrameStatusList.
    markRowNewest(FrameStatusList.back());
    m_frameRows.insert(rowKey(frame), index);
    // The item is given the list and an index rather than a copy of the row.
    ui->lstMessages->addTopLevelItem(new FrameRowItem(FrameStatusList, index));
}

void TTransMain::UpdateFrameRow(const ListViewMessageStatus &status, CanFrame frame, CanTimestamp stamp)
{
    if (status.Row < 0 || size_t(status.Row) >= FrameStatusList.size())
        return;
    const int rowIndex = status.Row; // status may be the entry itself
    ListViewMessageStatus &row = FrameStatusList[size_t(rowIndex)];
    // Taken before updateRow overwrites row.Frame, because it compares the old frame with the new
    // one.
    const int column = Row::firstChangedColumn(row.Frame, frame);
    updateRow(row, frame, stamp);
    frameListChanged(rowIndex, column);
}

// A cell the row lacks is appended with its start value, after every missing one before it.
void TTransMain::ensureCell(ListViewMessageStatus &row, int cell) const
{
    // Fills each missing cell in order up to cell. Example: with Cells at CycleCell,
    // ensureCell(row, MaxCell) writes the cycle as "0", the minimum as the high limit and the
    // maximum as the low limit, leaving Cells one past MaxCell.
    for (; row.Cells <= cell; ++row.Cells) {
        switch (row.Cells) {
        case Row::RcvTimeCell: row.time(row.Cells) = FrameTimeCell::fromText(QString()); break;
        case Row::CycleCell: row.time(row.Cells) = FrameTimeCell::fromText(QStringLiteral("0")); break;
        case Row::MinCell: row.time(row.Cells) = m_limitHigh; break;
        case Row::MaxCell: row.time(row.Cells) = m_limitLow; break;
        default: break;
        }
    }
}

// The length and data cells show the row's last frame, so they change exactly when it does.
void TTransMain::updateRow(ListViewMessageStatus &row, const CanFrame &frame, const CanTimestamp &stamp)
{
    // The count and revision change even when time stamps are off; the time cells are then left as
    // they are.
    ++row.Count;
    row.Frame = frame;
    row.Revision = ++FrameListRevision;
    markRowNewest(row);
    if (!ui->chbTimeStamp->isChecked())
        return;

    ensureCell(row, Row::RcvTimeCell);
    // The old receive stamp is read before it is overwritten; the cycle is the difference, e.g.
    // 1250 - 1000 = 250.
    const std::optional<qint64> previous = row.time(Row::RcvTimeCell).stampValue();
    row.time(Row::RcvTimeCell) = FrameTimeCell::fromStamp(stamp);

    std::optional<qint64> cycle;
    if (ui->chbTimeStampMode->isChecked()) {
        ensureCell(row, Row::CycleCell);
        if (previous)
            cycle = *row.time(Row::RcvTimeCell).stampValue() - *previous;
        row.time(Row::CycleCell) = cycle ? FrameTimeCell::fromCycle(*cycle) : FrameTimeCell::fromText(QString());
    }
    // An unreadable limit does not limit; an unreadable minimum or maximum is no value yet.
    const std::optional<double> cycleValue = cycle ? FrameTimeCell::fromCycle(*cycle).number() : std::nullopt;
    const auto low = m_limitLow.number();
    const auto high = m_limitHigh.number();
    // Example: with limits 10 and 100, a cycle of 250 is outside and changes neither the minimum
    // nor the maximum; a cycle of 40 is inside.
    const bool within = cycleValue && (!low || *low <= *cycleValue) && (!high || *high >= *cycleValue);
    if (ui->chbTimeStampModeMin->isChecked()) {
        ensureCell(row, Row::MinCell);
        FrameTimeCell &minimum = row.time(Row::MinCell);
        const auto value = minimum.number();
        // An empty minimum cell is never replaced; an unreadable one takes the first cycle inside
        // the limits, and after that only smaller ones.
        if (within && !minimum.isEmpty() && (!value || *value > *cycleValue))
            minimum = FrameTimeCell::fromCycle(*cycle);
    }
    if (ui->chbTimeStampModeMax->isChecked()) {
        ensureCell(row, Row::MaxCell);
        FrameTimeCell &maximum = row.time(Row::MaxCell);
        const auto value = maximum.number();
        // Mirrors the minimum: only a larger cycle inside the limits replaces a readable maximum.
        if (within && !maximum.isEmpty() && (!value || *value < *cycleValue))
            maximum = FrameTimeCell::fromCycle(*cycle);
    }
}

// Keeps a doubly linked chain of rows through NewerRow/OlderRow with m_newestRow at its head: the
// row is unlinked from its neighbours and pushed in front of the old head.
void TTransMain::markRowNewest(ListViewMessageStatus &row)
{
    if (m_newestRow == row.Row)
        return;
    if (row.NewerRow >= 0)
        FrameStatusList[size_t(row.NewerRow)].OlderRow = row.OlderRow;
    if (row.OlderRow >= 0)
        FrameStatusList[size_t(row.OlderRow)].NewerRow = row.NewerRow;
    row.NewerRow = -1;
    row.OlderRow = m_newestRow;
    if (m_newestRow >= 0)
        FrameStatusList[size_t(m_newestRow)].NewerRow = row.Row;
    m_newestRow = row.Row;
}

void TTransMain::frameListChanged(int row, int column)
{
    m_listDamage.add(row, column);
    // During a drain only a flag is set; DrainQueue then repaints once after its last frame.
    if (m_draining)
        m_drainFiled = true;
    else
        m_listDamage.repaint(ui->lstMessages);
}

void TTransMain::chbTimeStampClick(QObject *)
{
    QTreeWidget *list = ui->lstMessages;
    auto addColumn = [list](const QString &caption, int width) {
        const int column = list->columnCount();
        list->setColumnCount(column + 1);
        list->headerItem()->setText(column, caption);
        list->header()->resizeSection(column, width);
    };
    // Columns 5 to 8 hold receive time, step, minimum and maximum, and each is only added when the
    // count equals its position. Example: from 5 columns with all switches on, the count goes 6,
    // 7, 8, 9; with the step mode off, the count stops at 6 and the minimum and maximum are not
    // added either.
    const bool on = ui->chbTimeStamp->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(ui->chbTimeStampMode), static_cast<QWidget *>(ui->chbTimeStampModeMin),
                       static_cast<QWidget *>(ui->chbTimeStampModeMax), static_cast<QWidget *>(ui->EditTimeStampModeMin),
                       static_cast<QWidget *>(ui->EditTimeStampModeMax), static_cast<QWidget *>(ui->LabelCycleTime)})
        w->setEnabled(on);
    if (on) {
        if (list->columnCount() == 5)
            addColumn(QStringLiteral("Rcv Time"), 0);
        if (ui->chbTimeStampMode->isChecked() && list->columnCount() == 6)
            addColumn(QStringLiteral("Rcv Step Time"), timeColumnWidth);
        else if (!ui->chbTimeStampMode->isChecked() && list->columnCount() == 7)
            list->setColumnCount(6);
        if (ui->chbTimeStampModeMin->isChecked() && list->columnCount() == 7)
            addColumn(QStringLiteral("Rcv Step Min Time"), timeColumnWidth);
        else if (!ui->chbTimeStampModeMin->isChecked() && list->columnCount() == 8)
            list->setColumnCount(7);
        // The maximum's column comes back too, so that its cell stays visible.
        if (ui->chbTimeStampModeMax->isChecked() && list->columnCount() == 8)
            addColumn(QStringLiteral("Rcv Step Max Time"), timeColumnWidth);
        else if (!ui->chbTimeStampModeMax->isChecked() && list->columnCount() == 9)
            list->setColumnCount(8);
    } else if (list->columnCount() > 5) {
        list->setColumnCount(5);
    }
    // Both revisions change, so every copy takes the new columns and revisits its rows.
    ++FrameListRevision;
    ++m_columnsRevision;
}

void TTransMain::clearFrameList()
{
    ui->lstMessages->clear();
    FrameStatusList.clear();
    m_newestRow = -1;
    m_frameRows.clear();
    // The revision keeps counting rather than restarting, so a copy's stored revision never passes
    // it; CopyFrameList sees zero rows and empties the copy.
    ++FrameListRevision;
}

void TTransMain::Button1Click(QObject *)
{
    clearFrameList();
}

void TTransMain::lstMessagesDblClick(QObject *)
{
    clearFrameList();
}

void TTransMain::txtInfoDblClick(QObject *)
{
    ui->txtInfo->setText(QString());
}

void TTransMain::Button2Click(QObject *)
{
    close();
}

bool TTransMain::copyColumns(QTreeWidget *target) const
{
    const QTreeWidget *source = ui->lstMessages;
    bool changed = false;
    const int columns = source->columnCount();
    if (target->columnCount() != columns) {
        target->setColumnCount(columns);
        changed = true;
    }
    for (int column = 0; column < columns; ++column) {
        const QString caption = source->headerItem()->text(column);
        if (target->headerItem()->text(column) != caption) {
            target->headerItem()->setText(column, caption);
            changed = true;
        }
        const int width = source->header()->sectionSize(column);
        if (target->header()->sectionSize(column) != width) {
            // Lets a width of 0 be copied as 0.
            target->header()->setMinimumSectionSize(0);
            target->header()->resizeSection(column, width);
            changed = true;
        }
    }
    return changed;
}

// The columns are copied when the CAN window's change (the time-stamp switch, a column resized),
// the rows changed since the last copy on every call.
bool TTransMain::CopyFrameList(QTreeWidget *target) const
{
    bool changed = false;
    CopiedState *state = CopiedState::of(target);
    if (state->columns != m_columnsRevision) {
        changed = copyColumns(target);
        state->columns = m_columnsRevision;
    }

    quint64 copied = state->revision;
    // A stored revision above this window's counter cannot have come from this list, so every row
    // is revisited.
    if (copied > FrameListRevision)
        copied = 0; // copied from another list
    const int rows = int(FrameStatusList.size());
    // Nothing changed since the last copy and the row counts agree: only the column result is
    // returned.
    if (copied == FrameListRevision && target->topLevelItemCount() == rows)
        return changed;

    if (rows == 0) {
        target->clear();
    } else {
        while (target->topLevelItemCount() > rows)
            delete target->takeTopLevelItem(target->topLevelItemCount() - 1);
    }
    // The copy's rows keep numbers of their own; what changed shows at the repaint below. Only
    // the rows changed since the last copy are visited, newest first.
    const int kept = target->topLevelItemCount();
    FrameListDamage damage;
    // The walk follows the recency chain from the newest row and stops at the first row not newer
    // than the last copy, so unchanged rows are not visited.
    for (int row = m_newestRow; row >= 0 && FrameStatusList[size_t(row)].Revision > copied;
         row = FrameStatusList[size_t(row)].OlderRow) {
        // Rows beyond the kept ones are appended below as new items.
        if (row >= kept)
            continue;
        const Row &status = FrameStatusList[size_t(row)];
        QTreeWidgetItem *item = target->topLevelItem(row);
        // An item of the row type is updated in place and reports the columns that changed; any
        // other item is replaced by a row item.
        if (item->type() == FrameRowItem::Type) {
            damage.addColumns(row, static_cast<FrameRowItem *>(item)->setCopy(status));
        } else {
            delete target->takeTopLevelItem(row);
            target->insertTopLevelItem(row, new FrameRowItem(status));
        }
    }
    QList<QTreeWidgetItem *> added;
    for (int row = kept; row < rows; ++row)
        added.append(new FrameRowItem(FrameStatusList[size_t(row)]));
    target->addTopLevelItems(added);
    damage.repaint(target);
    state->revision = FrameListRevision;
    // True whenever rows were revisited, even when no cell changed.
    return true;
}
