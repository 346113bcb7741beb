#pragma once

#include "FrameListRow.h"

#include <QTreeWidgetItem>
#include <limits>
#include <memory>
#include <vector>

class QTreeWidget;

// A row of a frame list that makes its texts from the row's numbers when it is drawn or read, so
// that filing a frame writes no text. It shows either an entry of the CAN window's list as it is
// now, or a copy of one taken by setCopy (the main window's list, brought up to date on its tick).
// Its owner repaints the view when rows change.
class FrameRowItem : public QTreeWidgetItem
{
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 1;

    FrameRowItem(const std::vector<ListViewMessageStatus> &rows, int row);
    explicit FrameRowItem(const ListViewMessageStatus &copy);

    // From now on shows this copy; returns the columns whose texts it changed, bit k for column k.
    quint32 setCopy(const ListViewMessageStatus &status);
    QVariant data(int column, int role) const override;

private:
    const ListViewMessageStatus &status() const;

    const std::vector<ListViewMessageStatus> *m_rows = nullptr;
    int m_row = 0;
    std::unique_ptr<ListViewMessageStatus> m_copy;
};

// What changed in a list of such rows since it was last repainted: some columns of a range of
// rows. Repainting only that spares drawing the texts that stayed.
struct FrameListDamage
{
    int firstRow = std::numeric_limits<int>::max();
    int lastRow = -1;
    quint32 columns = 0; // bit k for column k

    void add(int row, int column); // that column and every later one
    void addColumns(int row, quint32 changed);
    // Repaints what changed of the list's visible rows and forgets it.
    void repaint(QTreeWidget *list);
};
