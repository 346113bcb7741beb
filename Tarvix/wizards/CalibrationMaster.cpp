#include "CalibrationMaster.h"

#include "ui_CalibrationMaster.h"

TMasterForm *MasterForm = nullptr;

TMasterForm::TMasterForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TMasterForm>())
{
    MasterForm = this;
    ui->setupUi(this);
}

TMasterForm::~TMasterForm() = default;

void TMasterForm::ShowStep()
{
    // The pages come with the wizard's step machine.
}
