/*
 * Builds the program's four windows in a temporary directory laid out like the program's own, runs
 * them in virtual time and carries frames between them and a WiredJoystick. setUp copies the
 * configuration file, links the test's wire library under the adapter library's name, points the
 * executable path into the directory, creates the windows, hands them to the virtual clock and
 * shows the main window. settle is the common step after any program code runs: posted events,
 * timer sync, draining the frames the program wrote to the joystick, then afterEach. runUntil
 * interleaves joystick deliveries and timers in time order up to a moment.
 */
#include "MonkeyWorld.h"

#include "CalibrationMaster.h"
#include "ExeInfo.h"
#include "MainForm.h"
#include "ProfileMaster.h"
#include "TarvixProgram.h"
#include "TransmissionStend.h"

#include <QCoreApplication>
#include <QFile>

#include <dlfcn.h>

using namespace SimProtocol;

namespace {

// The virtual clock starts at 100000.
constexpr quint32 StartTick = 100000;
constexpr int TakeAtOnce = 64;

using TakeFn = int (*)(CanFrame *out, int max);

} // namespace

MonkeyWorld::MonkeyWorld(const JoystickSettings &settings)
    : m_time(std::make_unique<VirtualTime>(StartTick)), m_joystick(settings)
{
    setUp();
}

MonkeyWorld::~MonkeyWorld()
{
    if (m_windows)
        DestroyWindows();
    // Clears the executable path, which pointed into the temporary directory that QTemporaryDir
    // removes with this object.
    ExeInfo::setExecutablePath({});
}

void MonkeyWorld::setUp()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    // Any failure here sets m_setupError and returns before the windows are created.
    if (!m_dir.isValid() || !QFile::copy(programDir + "/jconfig.ABS", m_dir.filePath("jconfig.ABS"))
        || !QFile::link(QStringLiteral(MONKEY_WIRE_LIBRARY), m_dir.filePath("PCAN_USB.so"))) {
        m_setupError = QStringLiteral("the program's directory could not be laid out");
        return;
    }
    ExeInfo::setExecutablePath(m_dir.filePath("Tarvix"));
    m_windows = CreateWindows();
    if (!m_windows) {
        m_setupError = QStringLiteral("the windows could not be created");
        return;
    }
    for (QObject *window : std::initializer_list<QObject *>{MForm, TransMain, MasterForm, ProfMasterForm})
        m_time->drive(window);
    if (m_joystick.device().settings().poweredAtStart)
        m_joystick.powerOn(now());
    // Shown, the main window activates itself and initialises the adapter the settings name.
    MForm->show();
    settle();
    // The main window's initialisation must have loaded and bound the linked library; otherwise
    // setup is reported as failed.
    if (!TransMain->Pcan->Bound)
        m_setupError = QStringLiteral("the adapter library was not bound");
}

void MonkeyWorld::settle()
{
    // Posted events are delivered first, so frames the program writes in reaction are present
    // before they are drained.
    QCoreApplication::sendPostedEvents();
    m_time->sync();
    carryWrittenFrames();
    if (afterEach)
        afterEach();
}

// Every frame the program wrote since the last look; requests go to the joystick.
void MonkeyWorld::carryWrittenFrames()
{
    for (;;) {
        // The take function is looked up on each pass in the module the program loaded; with no
        // module, nothing is drained.
        const auto take = reinterpret_cast<TakeFn>(TransMain->Pcan->Module
                                                       ? dlsym(TransMain->Pcan->Module, "WirePcan_Take")
                                                       : nullptr);
        if (!take)
            return;
        CanFrame frames[TakeAtOnce];
        const int n = take(frames, TakeAtOnce);
        for (int i = 0; i < n; ++i) {
            const CanFrame &frame = frames[i];
            // Only extended frames with the request ID and at least two data bytes count as
            // requests.
            if (frame.ID != RequestId || !(frame.MsgType & CanFrame::MsgExtended) || frame.Len < 2)
                continue;
            Request request;
            request.at = now();
            // Unsent bytes read 0xFF, e.g. a 3-byte frame leaves bytes 3 to 7 at 0xFF.
            request.data.fill(0xFF);
            std::copy_n(frame.Data, std::min<int>(frame.Len, 8), request.data.begin());
            request.heard = m_joystick.powered();
            // The selected sensor is read before hear, which may change it.
            request.selectedBefore = m_joystick.device().selectedSensor();
            // Without a replyDelay the joystick answers after 2.
            const int delay = replyDelay ? replyDelay(request.data) : 2;
            request.reply = m_joystick.hear(request.data, now(), delay);
            if (onRequest)
                onRequest(request);
        }
        // A full batch of 64 may mean more frames wait, so the loop takes again.
        if (n < TakeAtOnce)
            return;
    }
}

void MonkeyWorld::deliver(const WiredJoystick::Outgoing &out)
{
    CanFrame frame;
    frame.ID = frameId(out.code, m_joystick.node());
    frame.MsgType = CanFrame::MsgExtended;
    frame.Len = 8;
    std::copy(out.data.begin(), out.data.end(), frame.Data);
    TransMain->ProcessFrame(frame, CanTimestamp{});
    // Captured means the mailbox is in state 3 after processing and holds exactly these data
    // bytes.
    const bool captured = TransMain->RequestState == 3 && TransMain->RequestData == out.data;
    if (out.code == CODE_REPLY && onReply)
        onReply(out.data, captured);
}

void MonkeyWorld::runUntil(qint64 moment)
{
    while (true) {
        // With a timer due at 500, the joystick at 300 and the moment at 1000, the clock moves to
        // 300.
        const qint64 next = std::min({m_time->nextDue(), m_joystick.nextDue(), moment});
        m_time->advanceTo(next);
        // Each frame is followed by settle, so the program reacts to it before the next one
        // arrives.
        for (const WiredJoystick::Outgoing &out : m_joystick.takeDue(now())) {
            deliver(out);
            settle();
        }
        // Timers fire one at a time, each followed by settle.
        while (m_time->fireOneDue())
            settle();
        // Everything due exactly at the moment has run before returning.
        if (next >= moment)
            return;
    }
}
