#pragma once

#include "FrameListRow.h"

#include <QTreeWidgetItem>
#include <memory>
#include <vector>

// A row of a frame list that makes its texts from the row's numbers when it is drawn or read, so
// that filing a frame writes no text. It shows either an entry of the CAN window's list as it is
// now, or a copy of one taken by setCopy (the main window's list, brought up to date on its tick).
// Its owner repaints the view when rows change.
class FrameRowItem : public QTreeWidgetItem
{
public:
    FrameRowItem(const std::vector<ListViewMessageStatus> &rows, int row);
    explicit FrameRowItem(const ListViewMessageStatus &copy);

    void setCopy(const ListViewMessageStatus &status); // from now on shows this copy
    QVariant data(int column, int role) const override;

private:
    const ListViewMessageStatus &status() const;

    const std::vector<ListViewMessageStatus> *m_rows = nullptr;
    int m_row = 0;
    std::unique_ptr<ListViewMessageStatus> m_copy;
};
