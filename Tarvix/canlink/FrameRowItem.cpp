/*
 * Gives a tree item whose display texts are built from a ListViewMessageStatus each time they are
 * read. The status is either an entry looked up by index in an outside vector or an owned copy,
 * which setCopy replaces while reporting the changed columns. FrameListDamage collects such
 * columns and a range of rows, then turns them into one viewport update and resets itself.
 */
#include "FrameRowItem.h"

#include <QHeaderView>
#include <QTreeWidget>

// The item holds the vector by address, so the vector must outlive it; data() checks the index
// against the vector's size on each read.
FrameRowItem::FrameRowItem(const std::vector<ListViewMessageStatus> &rows, int row)
    : QTreeWidgetItem(Type), m_rows(&rows), m_row(row)
{
}

FrameRowItem::FrameRowItem(const ListViewMessageStatus &copy)
    : QTreeWidgetItem(Type), m_copy(std::make_unique<ListViewMessageStatus>(copy))
{
}

quint32 FrameRowItem::setCopy(const ListViewMessageStatus &status)
{
    if (!m_copy) {
        m_copy = std::make_unique<ListViewMessageStatus>(status);
        // A first copy has nothing to compare with, so every column counts as changed.
        return ~0u;
    }
    const quint32 columns = ListViewMessageStatus::changedColumns(*m_copy, status);
    *m_copy = status;
    return columns;
}

const ListViewMessageStatus &FrameRowItem::status() const
{
    // Once a copy is set, it takes precedence over the vector entry.
    return m_copy ? *m_copy : (*m_rows)[size_t(m_row)];
}

QVariant FrameRowItem::data(int column, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QTreeWidgetItem::data(column, role);
    // If the vector has shrunk below this item's index, the item shows empty cells instead of
    // reading past the end.
    if (!m_copy && size_t(m_row) >= m_rows->size())
        return {};
    const ListViewMessageStatus &row = status();
    // Column Cells is still valid: it holds the last cell, since cell k is shown in column k + 1.
    if (column < 0 || column > row.Cells)
        return {};
    return row.columnText(column);
}

void FrameListDamage::add(int row, int column)
{
    // Example: column 3 gives ~0u << 3, marking columns 3 to 31. Column 0 or below marks all of
    // them, and 32 or more marks none, so that row is not recorded.
    addColumns(row, column <= 0 ? ~0u : column < 32 ? ~0u << column : 0u);
}

void FrameListDamage::addColumns(int row, quint32 changed)
{
    if (changed == 0)
        return;
    firstRow = std::min(firstRow, row);
    lastRow = std::max(lastRow, row);
    columns |= changed;
}

// The last column's damage reaches to the viewport's edge, as the list's own repaint would.
void FrameListDamage::repaint(QTreeWidget *list)
{
    QTreeWidgetItem *top = list->topLevelItem(firstRow);
    QTreeWidgetItem *bottom = list->topLevelItem(lastRow);
    // A hidden list, or a row without an item, skips the update, but the damage is still reset
    // below.
    if (top && bottom && list->isVisible()) {
        QRect rows = list->visualItemRect(top);
        if (lastRow > firstRow) {
            // With uniform heights, the range is the first row's rectangle grown by the number of
            // rows, which avoids looking up the bottom row's rectangle.
            if (list->uniformRowHeights())
                rows.setHeight(rows.height() * (lastRow - firstRow + 1));
            else
                rows |= list->visualItemRect(bottom);
        }
        const QHeaderView *header = list->header();
        QWidget *viewport = list->viewport();
        // Columns are bits of a 32-bit mask, so columns from 32 on can never be marked.
        const int count = std::min(list->columnCount(), 32);
        QRegion cells;
        for (int column = 0; column < count; ++column) {
            if (!(columns >> column & 1u) || header->isSectionHidden(column))
                continue;
            const int left = header->sectionViewportPosition(column);
            const bool last = header->visualIndex(column) == count - 1;
            const int width = last ? viewport->width() - left : header->sectionSize(column);
            if (width > 0)
                cells += QRect(left, rows.top(), width, rows.height());
        }
        viewport->update(cells);
    }
    *this = {};
}
