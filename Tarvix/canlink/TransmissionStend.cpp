#include "TransmissionStend.h"

#include "ui_TransmissionStend.h"

#include <QEvent>

TTransMain *TransMain = nullptr;

TTransMain::TTransMain(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TTransMain>())
{
    TransMain = this;
    ui->setupUi(this);
    connectConnectionControls();
    connectFrameListControls();
    connectManualSendControls();
    connectSupervision();

    ui->cbbHws->setCurrentIndex(6);
    ui->cbbBaudrates->setCurrentIndex(2);
    cbbHwsChange(this);
    cbbBaudratesChange(this);
    ui->cbbIO->setCurrentIndex(18);
    ui->cbbInterrupt->setCurrentIndex(3);
    ui->cbbMsgType->setCurrentIndex(0);
    ui->BrandCB->setCurrentIndex(0);
    BrandCBChange(this);
}

TTransMain::~TTransMain() = default;

void TTransMain::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            FormActivate(this);
        else
            FormDeactivate(this);
    }
}
