#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class TProfMasterForm;
}

class TProfMasterForm : public QDialog
{
    Q_OBJECT
public:
    explicit TProfMasterForm(QWidget *parent = nullptr);
    ~TProfMasterForm() override;

    std::unique_ptr<Ui::TProfMasterForm> ui;

    // Builds the page whose number is in Tag.
    void ShowStep();

    // The page number and the profile transfer's fields, which the CAN link's replies write.
    int Tag = 0;
    QString ErrorText;
    qint32 SubStep = 0;
    qint32 SessionState = 0; // 0 closed, 1 reading, 2 writing, 3 no profile, 255 access denied
    quint32 EntryCount = 0;
    quint32 NextIndex = 0;
};

extern TProfMasterForm *ProfMasterForm;
