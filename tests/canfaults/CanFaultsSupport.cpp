/*
 * Reads the CAN window's frame list by a substring of the identifier column, sets the window's
 * selectors with their change handlers called directly, and counts this process's descriptors and
 * threads from /proc.
 */
#include "CanFaultsSupport.h"

#include "TransmissionStend.h"
#include "ui_TransmissionStend.h"

#include <QDir>
#include <QTreeWidget>

namespace CanFaults {

QTreeWidgetItem *rowWithId(QTreeWidget *list, const QString &idText)
{
    // Substring match: the first top-level row containing idText is returned, so a short id can
    // match a longer one.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(IdColumn).contains(idText))
            return list->topLevelItem(i);
    return nullptr;
}

int frameCount(QTreeWidget *list, const QString &idText)
{
    const QTreeWidgetItem *row = rowWithId(list, idText);
    // A count text that is not a number also gives 0.
    return row ? row->text(CountColumn).toInt() : 0;
}

void choose(TTransMain &window, int brand, int hardware, bool eventMode)
{
    window.ui->BrandCB->setCurrentIndex(brand);
    window.BrandCBChange(nullptr);
    window.ui->cbbHws->setCurrentIndex(hardware);
    window.cbbHwsChange(nullptr);
    window.ui->cbbBaudrates->setCurrentIndex(2);
    window.cbbBaudratesChange(nullptr);
    window.ui->cbbMsgType->setCurrentIndex(1);
    (eventMode ? window.ui->rdbEvent : window.ui->rdbTimer)->setChecked(true);
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace CanFaults
