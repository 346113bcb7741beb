/*
 * Runs the frame path benchmark against two helper processes. setUp gives the program a private
 * directory, starts framesender (which serves the bus) and then barereceiver, builds the windows
 * and hooks the CAN window's DrainWatch so every drain is recorded. For each read mode, run
 * connects the program and runs the paced bursts, then an optional flood and idle run; it ends by
 * feeding ProcessFrame directly for each distinct identifier count. A burst arms the bare
 * receiver, asks for the burst and writes ready frames until the sender answers go. It then waits
 * while both receivers take the frames, reading CPU, drains, gaps, heap and paints.
 */
#include "FramePathBench.h"

#include "EventWait.h"
#include "ExeInfo.h"
#include "MainForm.h"
#include "MessageRecorder.h"
#include "PaintCensus.h"
#include "TarvixProgram.h"
#include "TrafficPlan.h"
#include "TransmissionStend.h"
#include "ui_MainForm.h"
#include "ui_TransmissionStend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <malloc.h>

namespace {

constexpr int CountColumn = 4;
// The ready frame repeats at this interval until the sender answers go.
constexpr int ReadyEveryMs = 10;
constexpr int GoTimeoutMs = 20000;
// How long the main window's copy may take to match the list after a burst.
constexpr int CopyTimeoutMs = 2000;
constexpr int UsbHardware = 6; // "USB 1-CH": PCAN_USB
constexpr int OneMbit = 0;
constexpr int ExtendedAccepted = 1;
// runDirect averages SteadyTicks copy ticks and times IdleTicks whole main-window ticks.
constexpr int SteadyTicks = 10;
constexpr int IdleTicks = 1000;
constexpr int CheckEveryMs = 20;
constexpr int JoystickSettleMs = 3000; // the joystick found and identified before an idle run

// CPU time of the whole process across all threads, so a reader thread's work is included.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// glibc's mallinfo2: bytes allocated from the arenas plus bytes in mmapped blocks.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

CanFrame planFrame(qint64 sequence, int ids)
{
    // Identifiers cycle through the planned ones: with ids 500, frame 1203 gets k = 203. The
    // payload comes from the sequence number.
    const int k = int(sequence % ids);
    CanFrame frame;
    frame.ID = TrafficPlan::identifier(k);
    frame.MsgType = TrafficPlan::isExtended(k) ? CanFrame::MsgExtended : 0;
    frame.Len = 8;
    const QByteArray data = TrafficPlan::payload(quint32(sequence));
    std::copy(data.begin(), data.end(), std::begin(frame.Data));
    return frame;
}

// 8,000 frames a second: one every 125 µs.
CanTimestamp planStamp(qint64 sequence)
{
    // Sequence 13 gives Millis 13/8 = 1 and Micros 13%8*125 = 625, which is 1.625 ms.
    CanTimestamp stamp{};
    stamp.Millis = quint32(sequence / 8);
    stamp.Micros = quint16(sequence % 8 * 125);
    return stamp;
}

bool isPlanned(const CanFrame &frame, int ids)
{
    // The set lives in statics and is rebuilt only when ids changes, so repeated calls with the
    // same ids cost one lookup each.
    static QSet<quint32> planned;
    static int plannedIds = 0;
    if (plannedIds != ids) {
        planned.clear();
        for (int k = 0; k < ids; ++k)
            planned.insert(TrafficPlan::identifier(k));
        plannedIds = ids;
    }
    return planned.contains(frame.ID);
}

// Frames of the burst in a list, from its count cells: the program's own requests get rows too
// and are left out. Row i of either list belongs to entry i of the CAN window's FrameStatusList.
qint64 countSum(const QTreeWidget *list, int ids)
{
    qint64 sum = 0;
    const auto &rows = TransMain->FrameStatusList;
    // The loop stops at the shorter of the list and FrameStatusList, so rows without a matching
    // entry are not summed.
    for (int row = 0; row < list->topLevelItemCount() && size_t(row) < rows.size(); ++row) {
        if (isPlanned(rows[size_t(row)].Frame, ids))
            sum += list->topLevelItem(row)->text(CountColumn).toLongLong();
    }
    return sum;
}

double percentileMs(std::vector<qint64> values, double p)
{
    if (values.empty())
        return 0;
    // The index is p*n, clamped to the last element: with 200 drains, p 0.99 gives k 198 and p
    // 0.50 gives 100. The vector is taken by value, so nth_element reorders only this copy.
    const size_t k = std::min(values.size() - 1, size_t(p * double(values.size())));
    std::nth_element(values.begin(), values.begin() + qptrdiff(k), values.end());
    return double(values[k]) / 1e6;
}

} // namespace

FramePathBench::FramePathBench(const Options &options, QObject *parent)
    : QObject(parent), m_options(options)
{
}

FramePathBench::~FramePathBench()
{
    // DrainWatch captures this, so it is cleared before reading stops and the windows are
    // destroyed. The executable path is reset last.
    if (TransMain) {
        TransMain->DrainWatch = nullptr;
        TransMain->StopReading();
    }
    DestroyWindows();
    m_boxes.reset();
    ExeInfo::setExecutablePath({});
}

bool FramePathBench::setUp(QString *error)
{
    const QString bin = QCoreApplication::applicationDirPath();
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary directory");
        return false;
    }
    // The program's directory of its own: the database and the one stand-in library it loads.
    ExeInfo::setExecutablePath(m_dir.filePath(QStringLiteral("Tarvix")));
    // The configuration is copied and the library is linked into the temporary directory. If
    // either step fails, setUp fails.
    if (!QFile::copy(bin + QStringLiteral("/jconfig.ABS"), m_dir.filePath(QStringLiteral("jconfig.ABS")))
        || !QFile::link(bin + QStringLiteral("/PCAN_USB.so"), m_dir.filePath(QStringLiteral("PCAN_USB.so")))) {
        *error = QStringLiteral("jconfig.ABS or PCAN_USB.so missing in ") + bin;
        return false;
    }
    // The sender comes first on the bus, so that the bus is not served by either receiver.
    if (!m_sender.start(bin + QStringLiteral("/framesender"))) {
        *error = QStringLiteral("framesender does not start its bus");
        return false;
    }
    if (!m_bare.start(bin + QStringLiteral("/barereceiver"))) {
        *error = QStringLiteral("barereceiver does not come on the bus");
        return false;
    }
    // m_boxes exists before CreateWindows, and connectProgram puts its texts into the error when
    // binding fails.
    m_boxes = std::make_unique<MessageRecorder>();
    if (!CreateWindows()) {
        *error = QStringLiteral("the windows were not created");
        return false;
    }
    MForm->show();
    EventWait::runFor(200); // its activation and first ticks
    // Every drain increments m_drainCalls. Only drains that filed frames add their duration and
    // frame count, so the percentiles leave out empty drains.
    TransMain->DrainWatch = [this](qint64 ns, int frames) {
        ++m_drainCalls;
        if (frames == 0)
            return;
        m_drainNs.push_back(ns);
        m_drainFrames += frames;
    };
    return true;
}

void FramePathBench::run()
{
    for (const QString &mode : m_options.modes) {
        QString error;
        // A mode that fails to connect gets a single BurstResult that holds the error. Its bursts,
        // flood and idle run are skipped.
        if (!connectProgram(mode == QLatin1String("event"), &error)) {
            BurstResult failed;
            failed.mode = mode;
            failed.failure = error;
            m_bursts.append(failed);
            continue;
        }
        for (qint64 rate : m_options.rates) {
            // A paced burst has rate × seconds frames, at least 1: 8000 frames/s for 2 s gives
            // 16000 frames.
            for (int ids : m_options.ids)
                m_bursts.append(runBurst(mode, rate, ids, std::max<qint64>(1, qint64(double(rate) * m_options.seconds))));
        }
        // A flood is passed rate 0, with its own frame and identifier counts.
        if (m_options.floodFrames > 0)
            m_bursts.append(runBurst(mode, 0, m_options.floodIds, m_options.floodFrames));
        if (m_options.idleSeconds > 0)
            m_idle.append(runIdle(mode));
    }
    // Reading stops before the direct runs, so only the frames fed by hand reach ProcessFrame.
    TransMain->StopReading();

    QList<int> directIds = m_options.ids;
    std::sort(directIds.begin(), directIds.end());
    // Sorted and deduplicated, so ids 500, 100, 500 produce direct runs for 100 and 500 only.
    directIds.erase(std::unique(directIds.begin(), directIds.end()), directIds.end());
    for (int ids : directIds)
        m_direct.append(runDirect(ids));
}

bool FramePathBench::connectProgram(bool eventMode, QString *error)
{
    TTransMain &window = *TransMain;
    // Reading stops before the settings change. The brand's change handler runs before the
    // hardware, baud rate and message type are chosen.
    window.StopReading();
    window.ui->BrandCB->setCurrentIndex(0);
    window.BrandCBChange(nullptr);
    window.ui->cbbHws->setCurrentIndex(UsbHardware);
    window.ui->cbbBaudrates->setCurrentIndex(OneMbit);
    window.ui->cbbMsgType->setCurrentIndex(ExtendedAccepted);
    (eventMode ? window.ui->rdbEvent : window.ui->rdbTimer)->setChecked(true);
    window.ui->chbTimeStamp->setChecked(true);
    window.ui->chbTimeStampMode->setChecked(true);
    window.btnInitClick(nullptr);
    // If binding fails, the error carries every text the recorder holds.
    if (!window.Pcan->Bound) {
        *error = QStringLiteral("PCAN_USB not bound: ") + m_boxes->texts().join(QLatin1Char(' '));
        return false;
    }
    window.ApplyReadMode();
    // ApplyReadMode must leave a reader thread in event mode and none in timer mode; a mismatch
    // fails the mode.
    if (eventMode != (window.ReaderThread != nullptr)) {
        *error = QStringLiteral("read mode not applied");
        return false;
    }
    return true;
}

BurstResult FramePathBench::runBurst(const QString &mode, qint64 rate, int ids, qint64 frames)
{
    BurstResult result;
    result.mode = mode;
    result.rate = rate;
    result.ids = ids;
    MForm->ui->PageControl1->setCurrentWidget(MForm->ui->TabSheet1); // the copied list in view
    // Button1Click empties the CAN window's list before each burst, and the 50 ms lets the copy
    // follow.
    TransMain->Button1Click(nullptr);
    EventWait::runFor(50); // the main window's copy empties too
    // The bare receiver is armed before the sender is asked, so it counts from the first frame.
    if (!m_bare.arm(frames)) {
        result.failure = QStringLiteral("the bare receiver does not answer");
        return result;
    }
    // Counted from here: in event mode the first frames are filed before "go" is read.
    m_drainNs.clear();
    // One slot per frame keeps the vector from reallocating inside DrainWatch during the burst.
    m_drainNs.reserve(size_t(frames));
    m_drainFrames = 0;
    m_drainCalls = 0;
    m_sender.burst(frames, rate, ids);
    CanFrame ready;
    ready.ID = TrafficPlan::ReadyId;
    ready.Len = 1;
    QTimer readyTimer;
    // The ready frame goes out through the program's own device and repeats until the sender has
    // heard it.
    connect(&readyTimer, &QTimer::timeout, this, [&ready] { TransMain->Pcan->Write(&ready); });
    readyTimer.start(ReadyEveryMs);
    // The wait also ends if the sender process exits. In that case going() is still false and the
    // burst fails without waiting the full 20 s.
    if (!EventWait::until([this] { return m_sender.going() || !m_sender.running(); }, GoTimeoutMs)
        || !m_sender.going()) {
        result.failure = QStringLiteral("the sender did not start");
        return result;
    }
    // The ready frames stop before measuring starts, so they are not counted in the burst.
    readyTimer.stop();
    waitForBurst(result, frames);

    // The main window's copy must show what the list shows after its next ticks (a loaded
    // machine may hold those ticks back a while).
    const QTreeWidget *list = TransMain->ui->lstMessages;
    const QTreeWidget *copy = MForm->ui->lstMessages;
    const auto copyMatches = [&] {
        return copy->topLevelItemCount() == list->topLevelItemCount()
               && countSum(copy, ids) == countSum(list, ids);
    };
    EventWait::runFor(60);
    // The copy is checked once after 60 ms, then polled for up to 2 s. copyMatches is false only
    // if the copy still differs after that.
    result.copyMatches = copyMatches() || EventWait::until(copyMatches, CopyTimeoutMs);
    result.filed = countSum(list, ids);
    return result;
}

// Done when both receivers have every frame, or when the sender has finished and nothing more
// arrives.
void FramePathBench::waitForBurst(BurstResult &result, qint64 frames)
{
    QElapsedTimer clock;
    clock.start();
    // The census and the probe start before the first frame is counted, so paints and gaps cover
    // the whole burst.
    auto census = std::make_unique<PaintCensus>();
    const double cpu0 = processCpuSeconds();
    m_probe.start();

    qint64 last = 0;
    qint64 lastChangeNs = 0;
    // Stays -1 until a quarter of the frames are drained. With 16000 frames, it is set at the
    // first check that sees 4000 or more.
    qint64 heapAtQuarter = -1;
    const qint64 settleNs = qint64(m_options.settleMs) * 1000000;
    // The timeout is frames/50 + 120000 ms: 16000 frames give 120320 ms. The condition is checked
    // every 20 ms.
    EventWait::until([&] {
        const qint64 t = clock.nsecsElapsed();
        // lastChangeNs marks the last check at which the drained count grew; settling is measured
        // from it.
        if (m_drainFrames != last) {
            last = m_drainFrames;
            lastChangeNs = t;
        }
        if (heapAtQuarter < 0 && m_drainFrames >= frames / 4)
            heapAtQuarter = heapInUse();
        const bool taken = m_drainFrames >= frames;
        if (taken && result.cpuUs == 0) { // the program's measurement ends with its last frame
            m_probe.stop();
            // CPU per frame in µs: 0.8 s of CPU over 16000 frames gives 50 µs.
            result.cpuUs = (processCpuSeconds() - cpu0) * 1e6 / double(frames);
            result.seconds = double(t) / 1e9;
            result.heapGrowthKb = double(heapInUse() - heapAtQuarter) / 1024;
            result.paintsPerSecond = census->total() / result.seconds;
            result.mostPainted = census->top(3).join(QLatin1Char(' '));
        }
        // Settled requires the sender to have finished and no new frame for settleMs (3000 by
        // default).
        const bool settled = m_sender.finished() && t - lastChangeNs > settleNs;
        // The wait ends when both receivers are complete, when the sender process is gone, or when
        // the burst has settled.
        return (taken && m_bare.done()) || !m_sender.running() || settled;
    }, int(frames / 50) + 120000, CheckEveryMs);

    // The program never took every frame. CPU is spread over the frames it did drain (at least 1,
    // so nothing divides by zero), and the time ends at its last new frame.
    if (result.cpuUs == 0) {
        m_probe.stop();
        result.cpuUs = (processCpuSeconds() - cpu0) * 1e6 / double(std::max<qint64>(1, m_drainFrames));
        result.seconds = double(lastChangeNs) / 1e9;
    }
    // An incomplete bare receiver is told to stop so it sends its done report; the wait for that
    // report lasts up to 5 s.
    if (!m_bare.done()) {
        m_bare.stop();
        EventWait::until([this] { return m_bare.done(); }, 5000);
    }
    const BareReceiver::Report &bare = m_bare.report();
    result.bareReceived = bare.received;
    result.bareCpuUs = bare.received ? bare.cpuSeconds * 1e6 / double(bare.received) : 0;
    result.bareGapMs = bare.longestGapMs;
    result.gapMs = m_probe.longestGapMs();
    measureDrains(result);
    // The sender's sent line can come after the receivers are done, so it gets up to 30 s.
    if (!EventWait::until([this] { return m_sender.finished() || !m_sender.running(); }, 30000)
        || !m_sender.finished())
        result.failure = QStringLiteral("the sender did not finish");
    result.sent = m_sender.sentCount();
    // A bare-receiver loss fails only a burst that has no earlier failure. The program's own
    // losses appear through lost().
    if (result.failure.isEmpty() && bare.received != result.sent)
        result.failure = QStringLiteral("the bare receiver lost frames");
}

void FramePathBench::measureDrains(BurstResult &result)
{
    result.drains = m_drainCalls;
    result.drainP50Ms = percentileMs(m_drainNs, 0.50);
    result.drainP99Ms = percentileMs(m_drainNs, 0.99);
    result.drainMaxMs = m_drainNs.empty() ? 0 : double(*std::max_element(m_drainNs.begin(), m_drainNs.end())) / 1e6;
}

// The simulated joystick broadcasting on the bus, the main window showing it, nothing else.
IdleResult FramePathBench::runIdle(const QString &mode)
{
    IdleResult result;
    result.mode = mode;
    result.seconds = m_options.idleSeconds;
    QProcess joystick;
    joystick.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // At rest unless asked to wander: what the window draws then is the frame list's counts.
    joystick.start(QCoreApplication::applicationDirPath() + QStringLiteral("/joystick-sim"),
                   m_options.idleWander ? QStringList() : QStringList{QStringLiteral("--still")});
    if (!joystick.waitForStarted()) {
        result.failure = QStringLiteral("joystick-sim does not start");
        return result;
    }
    MForm->ui->PageControl1->setCurrentIndex(0);
    // The joystick gets 3 s to appear. A Nodes[1] state other than 1 records a failure, but the
    // idle run still measures.
    EventWait::runFor(JoystickSettleMs);
    if (MForm->Nodes[1].State != 1)
        result.failure = QStringLiteral("the joystick was not found");
    // With arm(0) the bare receiver listens without a frame count until it is stopped after the
    // idle time.
    if (!m_bare.arm(0))
        result.failure = QStringLiteral("the bare receiver does not answer");
    auto census = std::make_unique<PaintCensus>();
    const double cpu0 = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    // idleSeconds in ms: 2.5 s gives 2500.
    EventWait::runFor(int(m_options.idleSeconds * 1000));
    const double cpu = processCpuSeconds() - cpu0;
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // Rates use the measured elapsed time rather than idleSeconds, because the nested loop can
    // overrun.
    result.paintsPerSecond = census->total() / seconds;
    result.mostPainted = census->top(12).join(QLatin1Char(' '));
    // The census ends before the wait for the bare receiver's report, so that wait adds no paints.
    census.reset();
    m_bare.stop();
    EventWait::until([this] { return m_bare.done(); }, 5000);
    // CPU as a percentage of one core: 0.3 s of CPU over 10 s is 3 %.
    result.cpuPercent = cpu / seconds * 100;
    result.bareCpuPercent = m_bare.report().cpuSeconds / seconds * 100;
    joystick.kill();
    joystick.waitForFinished();
    return result;
}

DirectResult FramePathBench::runDirect(int ids)
{
    DirectResult result;
    result.ids = ids;
    // At least one frame per identifier: directFrames 20000 with ids 50000 gives 50000.
    result.frames = std::max<qint64>(m_options.directFrames, ids);
    TTransMain &window = *TransMain;
    // The list and its copy are emptied and synced before heap0, so the growth measured below is
    // the new rows in both windows.
    window.Button1Click(nullptr);
    MForm->CopyMessages();
    const qint64 heap0 = heapInUse();

    QElapsedTimer clock;
    clock.start();
    // First pass: frames 0 to ids-1 each add one row per identifier.
    for (qint64 i = 0; i < ids; ++i)
        window.ProcessFrame(planFrame(i, ids), planStamp(i));
    result.addRowUs = double(clock.nsecsElapsed()) / 1e3 / ids;
    MForm->CopyMessages();
    result.bytesPerId = double(heapInUse() - heap0) / ids;

    clock.restart();
    // The sequence continues from ids, so every frame here lands on an existing row.
    for (qint64 i = ids; i < ids + result.frames; ++i)
        window.ProcessFrame(planFrame(i, ids), planStamp(i));
    result.processUs = double(clock.nsecsElapsed()) / 1e3 / double(result.frames);

    // The main window's tick while every row keeps changing.
    qint64 next = ids + result.frames;
    qint64 copyNs = 0;
    // Each tick changes every row with ids frames before one CopyMessages is timed.
    for (int tick = 0; tick < SteadyTicks; ++tick) {
        for (int k = 0; k < ids; ++k, ++next)
            window.ProcessFrame(planFrame(next, ids), planStamp(next));
        clock.restart();
        MForm->CopyMessages();
        copyNs += clock.nsecsElapsed();
    }
    result.copyChangedMs = double(copyNs) / 1e6 / SteadyTicks;
    // Another copy right after the last one finds nothing new.
    clock.restart();
    MForm->CopyMessages();
    result.copyUnchangedMs = double(clock.nsecsElapsed()) / 1e6;

    clock.restart();
    // Timer1Timer is the main window's whole tick; 1000 ticks with nothing new are timed and
    // averaged in µs.
    for (int tick = 0; tick < IdleTicks; ++tick)
        MForm->Timer1Timer();
    result.idleTickUs = double(clock.nsecsElapsed()) / 1e3 / IdleTicks;
    return result;
}
