// The CAN window's supervision: a watchdog that notices when frames stop, the reconnection after
// a driver error and the auto-detection that tries one hardware and baud rate per tick.
#include "TransmissionStend.h"

#include "MainForm.h"
#include "ui_TransmissionStend.h"

namespace {

constexpr int ListEnd = 9;          // hardware and baud-rate positions from here on end a detection
constexpr int LastBaudrate = 8;     // "5 KBit/sec"
constexpr int LaterTickMs = 1000;   // every detection tick after the very first

enum AdapterState { NotDetected = 0, Detecting = 1 };

const QString &spinnerText(int phase)
{
    static const QString texts[] = {QStringLiteral("Detecting \\"), QStringLiteral("Detecting /"),
                                    QStringLiteral("Detecting -")};
    return texts[phase];
}

void setAdapterState(int state)
{
    if (MForm)
        MForm->Nodes[0].State = state;
}

} // namespace

void TTransMain::connectSupervision()
{
    connect(ConnectionTimer, &TTimer::OnTimer, this, [this] { ConnectionTimerTimer(ConnectionTimer); });
    connect(ReconTimer, &TTimer::OnTimer, this, [this] { ReconTimerTimer(ReconTimer); });
    connect(IniTimer, &TTimer::OnTimer, this, [this] { IniTimerTimer(IniTimer); });
    connect(ui->AutodetectButton, &QPushButton::clicked, this,
            [this] { AutodetectButtonClick(ui->AutodetectButton); });
}

// 2000 ms after the last processed frame.
void TTransMain::ConnectionTimerTimer(QObject *)
{
    ConnectionTimer->setEnabled(false);
    if (FrameSeen != 0) {
        ReconTimer->setEnabled(true);
        return;
    }
    btnInitTag = 0;
    IniTimer->setEnabled(true);
}

void TTransMain::ReconTimerTimer(QObject *)
{
    if (ReconTimer->Tag != 1)
        return;
    ReconTimer->Tag = 0; // before the initialisation, whose box may let this timer tick again
    if (ui->btnRelease->isEnabled())
        btnReleaseClick(this);
    if (ui->btnInit->isEnabled())
        btnInitClick(this);
}

void TTransMain::AutodetectButtonClick(QObject *)
{
    cbbBaudratesTag = 0;
    btnInitTag = 0;
    cbbHwsTag = 0;
    ui->cbbHws->setCurrentIndex(0);
    ui->cbbBaudrates->setCurrentIndex(0);
    cbbHwsChange(this);
    cbbBaudratesChange(this);
    IniTimer->setEnabled(true);
    FrameSeen = 0;
}

// One detection step. A step moves either the hardware or the baud rate to the position held in
// its tag, so a scan tries every baud rate of the first hardware and then the other hardware at
// the last baud rate.
void TTransMain::IniTimerTimer(QObject *)
{
    IniTimer->setEnabled(false);
    IniTimer->setInterval(LaterTickMs);
    IniTimer->Tag = IniTimer->Tag >= 2 || IniTimer->Tag < 0 ? 0 : IniTimer->Tag + 1;

    if (btnInitTag == 0) {
        if (ui->cbbHws->currentIndex() >= ListEnd || ui->cbbBaudrates->currentIndex() >= ListEnd) {
            ui->ControllerStatus->setText(QStringLiteral("Not detected"));
            ui->AutodetectButton->setEnabled(true);
            setAdapterState(NotDetected);
            return;
        }
        setAdapterState(Detecting);
        if (ui->cbbHws->currentIndex() != cbbHwsTag)
            ui->cbbHws->setCurrentIndex(cbbHwsTag);
        else if (ui->cbbBaudrates->currentIndex() != cbbBaudratesTag)
            ui->cbbBaudrates->setCurrentIndex(cbbBaudratesTag);
        cbbHwsChange(this);
        cbbBaudratesChange(this);
        btnInitClick(this);

        ++cbbBaudratesTag;
        if (cbbBaudratesTag > LastBaudrate && cbbHwsTag < ListEnd) {
            cbbBaudratesTag = 0;
            ++cbbHwsTag;
        }
        IniTimer->setEnabled(true);
    }
    ui->ControllerStatus->setText(spinnerText(IniTimer->Tag));
}
