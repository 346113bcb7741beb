#include "MainForm.h"

#include "ui_MainForm.h"

TMForm *MForm = nullptr;

TMForm::TMForm(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::TMForm>())
{
    MForm = this;
    ui->setupUi(this);
}

TMForm::~TMForm() = default;
