/*
 * Builds the program's windows over a copy of the installation's database and a fixed clock, then
 * feeds the CAN window frames and answers for its request mailbox. If the directory, the copy or
 * the window creation fails, ready() stays false. The helpers fire the engine timer by hand
 * because the constructor stopped the windows' own timers. The destructor puts the clock and the
 * executable path back.
 */
#include "MainWindowFixture.h"

#include "Clock.h"
#include "ExeInfo.h"
#include "MainForm.h"
#include "TTimer.h"
#include "TarvixProgram.h"
#include "TransmissionStend.h"

#include <QCoreApplication>
#include <QFile>

MainWindowFixture::MainWindowFixture()
{
    const QString database = QCoreApplication::applicationDirPath() + QStringLiteral("/jconfig.ABS");
    if (!dir.isValid() || !QFile::copy(database, dir.filePath(QStringLiteral("jconfig.ABS"))))
        return;
    ExeInfo::setExecutablePath(dir.filePath(QStringLiteral("Tarvix")));
    Clock::setTickCount(StartTick);
    Clock::setTimeOfDay(startTime());
    if (!CreateWindows())
        return;
    MForm->Timer1->setEnabled(false);
    MForm->RefreshTimer->setEnabled(false);
    MForm->ParamRefreshTimer->setEnabled(false);
    m_ready = true;
}

MainWindowFixture::~MainWindowFixture()
{
    DestroyWindows();
    Clock::useSystemClock();
    ExeInfo::setExecutablePath({});
}

TMForm &MainWindowFixture::form()
{
    return *MForm;
}

TTransMain &MainWindowFixture::can()
{
    return *TransMain;
}

void MainWindowFixture::receive(quint16 code, const std::array<quint8, 8> &data)
{
    CanFrame frame;
    // The identifier carries the code in bits 8..23 and the node in the low byte, so code 0xFF10
    // gives 0x18FF1031.
    frame.ID = 0x18000000u | quint32(code) << 8 | Node;
    frame.MsgType = CanFrame::MsgExtended;
    frame.Len = 8;
    std::copy(data.begin(), data.end(), frame.Data);
    can().ProcessFrame(frame, CanTimestamp{});
}

// Sends the queued request (the send fails without an adapter, which leaves it out all the
// same), answers it and lets the engine decode the answer.
void MainWindowFixture::reply(const std::array<quint8, 8> &data)
{
    TTransMain &c = can();
    if (c.RequestState == 1)
        c.ReadDeviceParametrsNumberTimer->fire();
    receive(0xFFFF, data);
    c.ReadDeviceParametrsNumberTimer->fire();
}

void MainWindowFixture::answerRequest(quint8 status, quint8 extra, int value)
{
    // Bytes 4 and 5 carry value high byte first, so 0x1234 gives 0x12 then 0x34.
    reply({quint8(can().RequestCommand), quint8(can().RequestArg), 0, 0, quint8(value >> 8),
           quint8(value), status, extra});
}

void MainWindowFixture::dropRequest()
{
    // With RequestState back at 0, the next poll can queue its own request.
    can().RequestState = 0;
    can().ReadDeviceParametrsNumberTimer->setEnabled(false);
}
