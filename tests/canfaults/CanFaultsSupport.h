#pragma once

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;
class TTransMain;

// Small helpers shared by the fault tests of the CAN window.
namespace CanFaults {

inline constexpr int IdColumn = 1;
inline constexpr int CountColumn = 4;

// The frame list's row whose identifier text contains idText; null when there is none.
QTreeWidgetItem *rowWithId(QTreeWidget *list, const QString &idText);
// The count shown in that row; 0 when there is no row.
int frameCount(QTreeWidget *list, const QString &idText);
// Chooses maker, hardware, baud rate and read mode as the user would before "Initialize".
void choose(TTransMain &window, int brand, int hardware, bool eventMode = false);
// Open descriptors and threads of this process.
int openDescriptors();
int threadCount();

} // namespace CanFaults
