// The profile wizard's window: its pages, the Exit button and closing.
#include "ProfileMaster.h"

#include "MainForm.h"
#include "TTimer.h"
#include "TransmissionStend.h"
#include "TVrHPTimer.h"
#include "ui_ProfileMaster.h"

#include <QCloseEvent>
#include <QScreen>

// Set by the constructor to the window being built.
TProfMasterForm *ProfMasterForm = nullptr;

namespace {

const QColor TitleGreen(0x00, 0x80, 0x00);
const QColor TitleRed(0xFF, 0x00, 0x00);
constexpr int ClosedRefreshInterval = 200;

// Bit flags combined in PageSpec::shown; each set bit makes one picture visible. For example,
// ShowJConnect alone shows only JConnect.
enum Shown { ShowNone = 0, ShowJDisconnect = 1, ShowJConnect = 2, ShowRadar = 4 };

// One page of the wizard. ShowStep looks up the row whose tag equals Tag and builds the page from
// it.
struct PageSpec
{
    int tag;
    // The number is filled in only when the title contains %1: tag 12 with "STEP %1 " becomes
    // "STEP 12 ".
    const char *title; // %1: the page number
    bool red;
    const char *text;
    int shown;
    // Only a value above zero sets the bar's maximum and shows the bar.
    int progress; // maximum; 0: no bar
    int rate;     // Hz; 0: the timer stays off
    // The ping pages reset ErrorText to NotResponding. A refusal reported during the ping may
    // replace it, and page 50 has no text of its own, so it shows whichever reason is left.
    bool setsErrorText;
};

const char NotResponding[] = "The Joystic not responding to the requests!";
const char WaitingForConnection[] = "Make sure that your Joystick is connected to the computer and turn "
                                    "ON the power. Waiting for connection  ...";

// A Tag with no row here, such as 1 or 11, makes ShowStep stop after hiding every picture, with
// the timer left off.
const PageSpec Pages[] = {
    {0, "Viderod Adivod ", false,
     "The Joystick is powered ON.\n To begin the reading of Profile Data, power OFF the Joystick.",
     ShowJDisconnect, 0, 10, false},
    {2, "Viderod Adivod - STEP %1", false, WaitingForConnection, ShowJConnect, 5000, 200, true},
    {3, "Viderod Adivod - STEP %1 ", false, "Read the configuration ...", ShowRadar, 2, 5, false},
    {4, "Viderod Adivod - STEP %1 ", false, "Reading of the current profile ...", ShowNone, 512, 20, false},
    {5, "Viderod Adivod - STEP %1 ", true, "Exception ...", ShowNone, 0, 1, false},
    {10, "STEP %1 ", false,
     "The Joystick is powered ON.\n To begin the writing of Profile Data, power OFF the Joystick.",
     ShowJDisconnect, 0, 5, false},
    {12, "STEP %1 ", false, WaitingForConnection, ShowJConnect, 5000, 200, true},
    {13, "STEP %1 ", false, "Reading the Joystick configuration ...", ShowRadar, 2, 200, false},
    {14, "STEP %1 ", false,
     "Writing the new profile to the Joystick! DO NOT turn OFF or disconnect Joyctick until the "
     "process will be completed!",
     ShowNone, 512, 50, false},
    {50, "Connection FAILED ! ", true, nullptr, ShowNone, 0, 0, false},
};

// A linear search that returns null for an unknown tag.
const PageSpec *pageOf(int tag)
{
    for (const PageSpec &page : Pages) {
        if (page.tag == tag)
            return &page;
    }
    return nullptr;
}

// Bold and italic are switched on or off together.
QFont pixelFont(int pixels, bool boldItalic = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(boldItalic);
    font.setItalic(boldItalic);
    return font;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

TProfMasterForm::TProfMasterForm(QWidget *parent)
    : TForm(parent), ui(std::make_unique<Ui::TProfMasterForm>()), CalibrationTimer(new TVrHPTimer(this))
{
    ProfMasterForm = this;
    ui->setupUi(this);
    // A dialog without border icons: it is left through Exit only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(pixelFont(11));
    ui->Label1->setFont(pixelFont(19, true));
    setTextColour(ui->Label1, TitleGreen);
    ui->Label2->setFont(pixelFont(16));

    // This is only a starting rate; each page built by ShowStep replaces it with its own rate
    // before the timer is enabled.
    CalibrationTimer->setFrequency(200);
    connect(CalibrationTimer, &TVrHPTimer::OnHighPrecisionTimer, this,
            &TProfMasterForm::CalibrationTimerHighPrecisionTimer);
    connect(ui->ExitButton, &QPushButton::clicked, this, &TProfMasterForm::ExitButtonClick);
}

TProfMasterForm::~TProfMasterForm() = default;

void TProfMasterForm::ShowStep()
{
    // The timer is stopped and the ping released first, so no tick of the old page runs after the
    // new page is built. SubStep returns to 0 so the new page starts from its first block.
    CalibrationTimer->setEnabled(false);
    releasePing();
    ui->ProgressBar->hide();
    ui->Radar->hide();
    ui->JDisconnect->hide();
    ui->JConnect->hide();
    ui->ExitButton->show();
    SubStep = 0;

    const PageSpec *page = pageOf(Tag);
    if (!page)
        return;
    const QString title = QString::fromLatin1(page->title);
    ui->Label1->setText(title.contains(QLatin1String("%1")) ? title.arg(Tag) : title);
    setTextColour(ui->Label1, page->red ? TitleRed : TitleGreen);
    if (page->setsErrorText)
        ErrorText = QString::fromLatin1(NotResponding);
    ui->Label2->setText(page->text ? QString::fromLatin1(page->text) : ErrorText);
    ui->JDisconnect->setVisible(page->shown & ShowJDisconnect);
    ui->JConnect->setVisible(page->shown & ShowJConnect);
    ui->Radar->setVisible(page->shown & ShowRadar);
    // The bar is reset even on pages that keep it hidden.
    ui->ProgressBar->setValue(0);
    if (page->progress > 0) {
        ui->ProgressBar->setMaximum(page->progress);
        ui->ProgressBar->setValue(0);
        ui->ProgressBar->show();
    }
    // A rate of 0, as on page 50, leaves the timer off, so that page stays until Exit is pressed.
    if (page->rate > 0) {
        CalibrationTimer->setFrequency(page->rate);
        CalibrationTimer->setEnabled(true);
    }
}

void TProfMasterForm::ExitButtonClick()
{
    CalibrationTimer->setEnabled(false);
    // close() leads to closeEvent, which runs FormClose.
    close();
}

void TProfMasterForm::FormClose()
{
    // Tag returns to 0, the first page. The main window's Timer1 is enabled again and its refresh
    // timer goes back to ClosedRefreshInterval, replacing the slower interval set while the
    // profile is read.
    Tag = 0;
    CalibrationTimer->setEnabled(false);
    releasePing();
    if (MForm) {
        MForm->Timer1->setEnabled(true);
        MForm->RefreshTimer->setInterval(ClosedRefreshInterval);
    }
}

// A page left, or the window closed, while the power-on ping waits: the mailbox is free again.
void TProfMasterForm::releasePing()
{
    if (TransMain)
        TransMain->ReleasePing(this);
}

// Hidden, not freed: the window is made once and opened again by the launchers.
void TProfMasterForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

// No close box and no Cancel button: the wizard is left through Exit only.
void TProfMasterForm::reject() {}

void TProfMasterForm::showEvent(QShowEvent *event)
{
    // Centring happens only on shows that the program requests, not on spontaneous ones that come
    // from the window system.
    if (MForm && !event->spontaneous())
        centreOver(MForm);
    QDialog::showEvent(event);
}
