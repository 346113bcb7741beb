/*
 * Builds the program's four windows in a temporary directory that holds a copy of jconfig.ABS from
 * beside the test binary, with the executable path pointed there and the clock fixed at StartTick
 * and 10:20:30.400. m_ready becomes true only when every step succeeds, so each test checks
 * ready() first. With the windows' timers stopped, tests feed frames through receive(), which
 * hands a built frame straight to ProcessFrame, and advance the request engine with engineTick().
 */
#include "ProtocolFixture.h"

#include "Clock.h"
#include "ExeInfo.h"
#include "MainForm.h"
#include "TShape.h"
#include "TarvixProgram.h"
#include "TransmissionStend.h"
#include "ui_TransmissionStend.h"

#include <QCoreApplication>
#include <QFile>

namespace {
constexpr int UsbHardware = 6; // "PCAN_USB" in the binding's hardware list
}

ProtocolFixture::ProtocolFixture()
{
    const QString database = QCoreApplication::applicationDirPath() + QStringLiteral("/jconfig.ABS");
    // An invalid directory or a failed copy returns with m_ready still false, and the later steps
    // never run.
    if (!dir.isValid() || !QFile::copy(database, dir.filePath(QStringLiteral("jconfig.ABS"))))
        return;
    ExeInfo::setExecutablePath(dir.filePath(QStringLiteral("Tarvix")));
    Clock::setTickCount(StartTick);
    Clock::setTimeOfDay(QTime(10, 20, 30, 400));
    if (!CreateWindows())
        return;
    MForm->Timer1->setEnabled(false);
    MForm->RefreshTimer->setEnabled(false);
    MForm->ParamRefreshTimer->setEnabled(false);
    // Sensors that already have an LED keep it; the first six that lack one get an indicator the
    // fixture owns.
    for (size_t s = 0; s < m_indicators.size(); ++s) {
        if (!MForm->Sensors[s].Led) {
            m_indicators[s] = std::make_unique<TShape>();
            MForm->Sensors[s].Led = m_indicators[s].get();
        }
    }
    m_ready = true;
}

ProtocolFixture::~ProtocolFixture()
{
    // The windows go before the owned indicators, whose raw pointers the model's Sensors hold
    // until then.
    DestroyWindows();
    for (auto &indicator : m_indicators)
        indicator.reset();
    Clock::useSystemClock();
    ExeInfo::setExecutablePath({});
}

bool ProtocolFixture::useSucceedingAdapter()
{
    const QString target = dir.filePath(QStringLiteral("PCAN_USB.so"));
    // An existing copy is reused, because QFile::copy will not overwrite a file.
    if (!QFile::exists(target) && !QFile::copy(QStringLiteral(FAKE_PCAN_PNP), target))
        return false;
    can().ui->BrandCB->setCurrentIndex(0);
    return can().Pcan->Open(UsbHardware);
}

CanFrame ProtocolFixture::frame(quint32 id, const Bytes &data, quint8 msgType)
{
    CanFrame f;
    f.ID = id;
    f.MsgType = msgType;
    f.Len = 8;
    // All eight bytes are copied and Len is always 8, whatever the message type.
    std::copy(data.begin(), data.end(), f.Data);
    return f;
}

void ProtocolFixture::receive(quint32 id, const Bytes &data, quint8 msgType)
{
    can().ProcessFrame(frame(id, data, msgType), CanTimestamp{});
}

void ProtocolFixture::engineTick()
{
    // Fires only while the engine has armed its timer, so a tick with no request pending does
    // nothing.
    if (can().ReadDeviceParametrsNumberTimer->Enabled())
        can().ReadDeviceParametrsNumberTimer->fire();
}

TMForm &ProtocolFixture::model()
{
    return *MForm;
}

TTransMain &ProtocolFixture::can()
{
    return *TransMain;
}
