#include "TransmissionStend.h"

#include "ui_TransmissionStend.h"

TTransMain *TransMain = nullptr;

TTransMain::TTransMain(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TTransMain>())
{
    TransMain = this;
    ui->setupUi(this);
}

TTransMain::~TTransMain() = default;
