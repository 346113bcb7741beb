#include "ProfileMaster.h"

#include "ui_ProfileMaster.h"

TProfMasterForm *ProfMasterForm = nullptr;

TProfMasterForm::TProfMasterForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TProfMasterForm>())
{
    ProfMasterForm = this;
    ui->setupUi(this);
}

TProfMasterForm::~TProfMasterForm() = default;

void TProfMasterForm::ShowStep()
{
    // The pages come with the wizard's step machine.
}
