#include "FrameRowItem.h"

#include <QHeaderView>
#include <QTreeWidget>

FrameRowItem::FrameRowItem(const std::vector<ListViewMessageStatus> &rows, int row) : m_rows(&rows), m_row(row) {}

FrameRowItem::FrameRowItem(const ListViewMessageStatus &copy)
    : m_copy(std::make_unique<ListViewMessageStatus>(copy))
{
}

int FrameRowItem::setCopy(const ListViewMessageStatus &status)
{
    if (!m_copy) {
        m_copy = std::make_unique<ListViewMessageStatus>(status);
        return 0;
    }
    const int column = ListViewMessageStatus::firstChangedColumn(m_copy->Frame, status.Frame);
    *m_copy = status;
    return column;
}

const ListViewMessageStatus &FrameRowItem::status() const
{
    return m_copy ? *m_copy : (*m_rows)[size_t(m_row)];
}

QVariant FrameRowItem::data(int column, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QTreeWidgetItem::data(column, role);
    if (!m_copy && size_t(m_row) >= m_rows->size())
        return {};
    const ListViewMessageStatus &row = status();
    if (column < 0 || column > row.Cells)
        return {};
    return row.columnText(column);
}

void FrameListDamage::add(int row, int column)
{
    firstRow = std::min(firstRow, row);
    lastRow = std::max(lastRow, row);
    firstColumn = std::min(firstColumn, column);
}

void FrameListDamage::repaint(QTreeWidget *list)
{
    QTreeWidgetItem *top = list->topLevelItem(firstRow);
    QTreeWidgetItem *bottom = list->topLevelItem(lastRow);
    if (top && bottom && list->isVisible()) {
        const QRect rows = list->visualItemRect(top).united(list->visualItemRect(bottom));
        const int left = firstColumn < list->columnCount() ? list->header()->sectionViewportPosition(firstColumn) : 0;
        list->viewport()->update(QRect(left, rows.top(), list->viewport()->width() - left, rows.height()));
    }
    *this = {};
}
