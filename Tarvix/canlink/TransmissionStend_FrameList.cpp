// The frame list: one row per (identifier, message type) with count, receive time and cycle
// times, the time-stamp column switch, clearing, and the copy the main window shows.
#include "TransmissionStend.h"

#include "ui_TransmissionStend.h"

#include <QHeaderView>
#include <QMouseEvent>

#include <cmath>
#include <optional>

namespace {

// Cells are positional: cell k is column k + 1; column 0 holds the type text.
enum Cell { IdCell = 0, LengthCell, DataCell, CountCell, RcvTimeCell, CycleCell, MinCell, MaxCell, CellCount };

constexpr int designWidths[] = {0, 73, 45, 138, 49, 0, 90, 90, 90};
constexpr int timeColumnWidth = 90;
const char *const copiedRevision = "tarvixFrameListRevision";

quint64 rowKey(const CanFrame &frame)
{
    return (quint64(frame.ID) << 8) | frame.MsgType;
}

QString typeText(const CanFrame &frame)
{
    QString text = (frame.MsgType & CanFrame::MsgExtended) ? QStringLiteral("EXTENDED") : QStringLiteral("STANDARD");
    if (frame.MsgType & CanFrame::MsgRemote)
        text += QStringLiteral("/RTR");
    return text;
}

QString idText(const CanFrame &frame)
{
    const int digits = (frame.MsgType & CanFrame::MsgExtended) ? 8 : 3;
    return QString::number(frame.ID, 16).toUpper().rightJustified(digits, QLatin1Char('0')) + QLatin1Char('h');
}

QString dataText(const CanFrame &frame)
{
    if (frame.MsgType & CanFrame::MsgRemote)
        return QStringLiteral("Remote Request");
    QString text;
    const int len = std::min<int>(frame.Len, 8);
    for (int i = 0; i < len; ++i)
        text += QString::number(frame.Data[i], 16).toUpper().rightJustified(2, QLatin1Char('0')) + QLatin1Char(' ');
    return text;
}

QString rcvTimeText(const CanTimestamp &stamp)
{
    return QString::number(stamp.Millis) + QLatin1Char('.')
           + QString::number(stamp.Micros).rightJustified(3, QLatin1Char('0'));
}

// The pattern "0.#####": up to five decimals, no trailing zeros, no point for a whole number.
QString cycleText(double value)
{
    QString text = QString::number(value, 'f', 5);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// The cells and limit edits are free text; what does not read as a finite number has no value.
std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void setCell(QTreeWidgetItem *item, int cell, const QString &text)
{
    if (item->text(cell + 1) != text)
        item->setText(cell + 1, text);
}

} // namespace

void TTransMain::connectFrameListControls()
{
    QHeaderView *header = ui->lstMessages->header();
    header->setMinimumSectionSize(0);
    header->setStretchLastSection(false);
    for (int column = 0; column < int(std::size(designWidths)); ++column)
        header->resizeSection(column, designWidths[column]);
    ui->lstMessages->viewport()->installEventFilter(this);

    connect(ui->chbTimeStamp, &QCheckBox::clicked, this, [this] { chbTimeStampClick(ui->chbTimeStamp); });
    connect(ui->Button1, &QPushButton::clicked, this, [this] { Button1Click(ui->Button1); });
    connect(ui->Button2, &QPushButton::clicked, this, [this] { Button2Click(ui->Button2); });
    connect(ui->txtInfo, &InfoMemo::doubleClicked, this, [this] { txtInfoDblClick(ui->txtInfo); });
}

bool TTransMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lstMessages->viewport() && event->type() == QEvent::MouseButtonDblClick)
        lstMessagesDblClick(ui->lstMessages);
    return TForm::eventFilter(watched, event);
}

void TTransMain::FileFrame(const CanFrame &frame, const CanTimestamp &stamp)
{
    const auto row = m_frameRows.constFind(rowKey(frame));
    if (row == m_frameRows.cend())
        AddFrameRow(frame, stamp);
    else
        UpdateFrameRow(FrameStatusList[size_t(*row)], frame, stamp);
}

void TTransMain::AddFrameRow(CanFrame frame, CanTimestamp stamp)
{
    auto *item = new QTreeWidgetItem;
    item->setText(0, typeText(frame));
    setCell(item, IdCell, idText(frame));
    setCell(item, LengthCell, QString::number(frame.Len));
    setCell(item, DataCell, dataText(frame));
    setCell(item, CountCell, QStringLiteral("1"));
    int cells = RcvTimeCell;
    if (ui->chbTimeStamp->isChecked()) {
        const QString rcvTime = rcvTimeText(stamp);
        setCell(item, RcvTimeCell, rcvTime);
        cells = CycleCell;
        if (ui->chbTimeStampMode->isChecked()) {
            setCell(item, CycleCell, rcvTime);
            cells = MinCell;
        }
    }
    const int row = ui->lstMessages->topLevelItemCount();
    ui->lstMessages->addTopLevelItem(item);
    FrameStatusList.push_back({frame, row, cells, ++FrameListRevision});
    m_frameRows.insert(rowKey(frame), row);
}

void TTransMain::UpdateFrameRow(ListViewMessageStatus status, CanFrame frame, CanTimestamp stamp)
{
    QTreeWidgetItem *item = ui->lstMessages->topLevelItem(status.Row);
    if (!item || status.Row < 0 || size_t(status.Row) >= FrameStatusList.size())
        return;
    int cells = status.Cells;
    // A cell the row lacks is appended with its start value, after every missing one before it.
    auto ensure = [&](int cell) {
        for (; cells <= cell; ++cells) {
            switch (cells) {
            case RcvTimeCell: setCell(item, cells, QString()); break;
            case CycleCell: setCell(item, cells, QStringLiteral("0")); break;
            case MinCell: setCell(item, cells, ui->EditTimeStampModeMax->text()); break;
            case MaxCell: setCell(item, cells, ui->EditTimeStampModeMin->text()); break;
            default: break;
            }
        }
    };

    const int count = item->text(CountCell + 1).toInt() + 1;
    const QString data = dataText(frame);
    if (frame.Len != status.Frame.Len)
        setCell(item, LengthCell, QString::number(frame.Len));
    if (data != item->text(DataCell + 1))
        setCell(item, DataCell, data);
    setCell(item, CountCell, QString::number(count));

    if (ui->chbTimeStamp->isChecked()) {
        ensure(RcvTimeCell);
        const QString previous = item->text(RcvTimeCell + 1);
        const QString rcvTime = rcvTimeText(stamp);
        setCell(item, RcvTimeCell, rcvTime);

        QString cycle;
        std::optional<double> cycleValue;
        if (ui->chbTimeStampMode->isChecked()) {
            ensure(CycleCell);
            const auto before = number(previous);
            if (!previous.isEmpty() && before) {
                cycle = cycleText(*number(rcvTime) - *before);
                cycleValue = number(cycle);
            }
            setCell(item, CycleCell, cycle);
        }
        // An unreadable limit does not limit; an unreadable minimum or maximum is no value yet.
        const auto low = number(ui->EditTimeStampModeMin->text());
        const auto high = number(ui->EditTimeStampModeMax->text());
        const bool within = cycleValue && (!low || *low <= *cycleValue) && (!high || *high >= *cycleValue);
        if (ui->chbTimeStampModeMin->isChecked()) {
            ensure(MinCell);
            const QString minimum = item->text(MinCell + 1);
            const auto minValue = number(minimum);
            if (within && !minimum.isEmpty() && (!minValue || *minValue > *cycleValue))
                setCell(item, MinCell, cycle);
        }
        if (ui->chbTimeStampModeMax->isChecked()) {
            ensure(MaxCell);
            const QString maximum = item->text(MaxCell + 1);
            const auto maxValue = number(maximum);
            if (within && !maximum.isEmpty() && (!maxValue || *maxValue < *cycleValue))
                setCell(item, MaxCell, cycle);
        }
    }
    FrameStatusList[size_t(status.Row)] = {frame, status.Row, cells, ++FrameListRevision};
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
    ++FrameListRevision;
}

void TTransMain::clearFrameList()
{
    ui->lstMessages->clear();
    FrameStatusList.clear();
    m_frameRows.clear();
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

bool TTransMain::CopyFrameList(QTreeWidget *target) const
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
            target->header()->setMinimumSectionSize(0);
            target->header()->resizeSection(column, width);
            changed = true;
        }
    }

    quint64 copied = target->property(copiedRevision).toULongLong();
    if (copied > FrameListRevision)
        copied = 0; // copied from another list
    const int rows = int(FrameStatusList.size());
    if (copied == FrameListRevision && target->topLevelItemCount() == rows)
        return changed;

    if (rows == 0) {
        target->clear();
    } else {
        while (target->topLevelItemCount() > rows)
            delete target->takeTopLevelItem(target->topLevelItemCount() - 1);
    }
    const int kept = target->topLevelItemCount();
    for (int row = 0; row < kept; ++row) {
        if (FrameStatusList[size_t(row)].Revision <= copied)
            continue;
        const QTreeWidgetItem *from = source->topLevelItem(row);
        QTreeWidgetItem *to = target->topLevelItem(row);
        for (int column = 0; column <= CellCount; ++column) {
            if (to->text(column) != from->text(column))
                to->setText(column, from->text(column));
        }
    }
    QList<QTreeWidgetItem *> added;
    for (int row = kept; row < rows; ++row)
        added.append(source->topLevelItem(row)->clone());
    target->addTopLevelItems(added);
    target->setProperty(copiedRevision, FrameListRevision);
    return true;
}
