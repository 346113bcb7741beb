// Frame reception: the drain of the receive queue, by timer or by the reader thread.
#include "TransmissionStend.h"

#include "ui_TransmissionStend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <utility>

bool TTransMain::wireReception()
{
    connect(tmrRead, &TTimer::OnTimer, this, [this] { tmrReadTimer(this); });
    // No hand-over may reach the window while the program ends.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TTransMain::StopReader);
    return true;
}

void TTransMain::tmrReadTimer(QObject *)
{
    ReadFrames();
}

void TTransMain::ReadFrames()
{
    if (!DrainWatch) {
        DrainQueue();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const int frames = DrainQueue();
    DrainWatch(clock.nsecsElapsed(), frames);
}

// The frames of one drain are filed back to back, with no timer event between them: the watchdog
// is restarted and the list repainted once, after the last of them.
int TTransMain::DrainQueue()
{
    const bool nested = std::exchange(m_draining, true);
    int frames = 0;
    CanFrame frame;
    CanTimestamp stamp{};
    // A driver that keeps failing must not hold the GUI thread: the drain gives up after a run of
    // errors and the next tick or signal tries again.
    for (int errors = 0; errors < MaxDrainErrors;) {
        const int result = ui->chbTimeStamp->isChecked() ? Pcan->ReadEx(&frame, &stamp) : Pcan->Read(&frame);
        if (result == 0) {
            errors = 0;
            ++frames;
            ProcessFrame(frame, stamp);
        } else if (result & 0x20) {
            break;
        } else {
            ++errors;
        }
    }
    m_draining = nested;
    if (!nested && std::exchange(m_drainFiled, false)) {
        ConnectionTimer->setEnabled(false);
        ConnectionTimer->setEnabled(true);
        m_listDamage.repaint(ui->lstMessages);
    }
    return frames;
}

void TTransMain::ApplyReadMode()
{
    if (ui->rdbTimer->isChecked()) {
        StopReader();
        tmrRead->setEnabled(true);
        return;
    }
    tmrRead->setEnabled(false);
    if (!ReaderThread)
        ReaderThread = std::make_unique<TCANReadThread>(Pcan.get(), [this] { ReadFrames(); });
    else
        ReaderThread->RegisterAgain(); // the initialisation has loaded the library anew
}

void TTransMain::StopReading()
{
    tmrRead->setEnabled(false);
    StopReader();
}

void TTransMain::StopReader()
{
    if (!ReaderThread)
        return;
    ReaderThread->Terminate();
    if (ReaderThread->Serving()) {
        // Stopped from inside its own hand-over: it cannot end before that returns.
        ReaderThread.release()->DisposeWhenServed();
        return;
    }
    ReaderThread->WaitFor();
    ReaderThread.reset();
}
