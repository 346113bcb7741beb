#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TMasterForm;
}

class TMasterForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMasterForm(QWidget *parent = nullptr);
    ~TMasterForm() override;

    std::unique_ptr<Ui::TMasterForm> ui;
};

extern TMasterForm *MasterForm;
