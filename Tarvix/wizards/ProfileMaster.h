#pragma once

#include <QDialog>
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
};

extern TProfMasterForm *ProfMasterForm;
