#include "TransmissionStend.h"

#include "ActivationWatch.h"
#include "CalibrationMaster.h"
#include "MainForm.h"
#include "ProfileMaster.h"
#include "ui_TransmissionStend.h"

#include <QEvent>

TTransMain *TransMain = nullptr;

TTransMain::TTransMain(QWidget *parent) : TForm(parent), ui(std::make_unique<Ui::TTransMain>())
{
    TransMain = this;
    ui->setupUi(this);
    connectConnectionControls();
    connectFrameListControls();
    connectManualSendControls();
    connectSupervision();
    watchActivation();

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

// FormActivate runs when the window becomes the program's active form: when it is opened, or
// reached from another of the program's windows; not when it gets the activation back from its
// own message boxes or from another program.
void TTransMain::watchActivation()
{
    m_activationWatch = std::make_unique<ActivationWatch>(this, [](const QWidget *previous) {
        return previous == MForm || previous == ProfMasterForm || previous == MasterForm;
    });
    connect(m_activationWatch.get(), &ActivationWatch::activated, this, [this] { FormActivate(this); });
}

void TTransMain::changeEvent(QEvent *event)
{
    TForm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        FormDeactivate(this);
}
