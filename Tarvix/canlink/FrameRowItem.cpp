#include "FrameRowItem.h"

FrameRowItem::FrameRowItem(const std::vector<ListViewMessageStatus> &rows, int row) : m_rows(&rows), m_row(row) {}

FrameRowItem::FrameRowItem(const ListViewMessageStatus &copy)
    : m_copy(std::make_unique<ListViewMessageStatus>(copy))
{
}

void FrameRowItem::setCopy(const ListViewMessageStatus &status)
{
    if (m_copy)
        *m_copy = status;
    else
        m_copy = std::make_unique<ListViewMessageStatus>(status);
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
