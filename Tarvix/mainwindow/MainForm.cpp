#include "MainForm.h"

#include "ActivationWatch.h"
#include "ui_MainForm.h"

#include <QCloseEvent>
#include <QSqlQuery>

TMForm *MForm = nullptr;

TMForm::TMForm(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::TMForm>())
{
    MForm = this;
    ui->setupUi(this);
}

TMForm::~TMForm() = default;

void TMForm::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Closing the main window ends the program, even while a wizard is still open.
    if (event->isAccepted())
        QCoreApplication::exit(0);
}
