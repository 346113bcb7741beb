#include "FramePathBench.h"

#include "BusChoice.h"
#include "EventWait.h"
#include "ExeInfo.h"
#include "MainForm.h"
#include "MessageRecorder.h"
#include "TarvixProgram.h"
#include "TrafficPlan.h"
#include "TransmissionStend.h"
#include "ui_MainForm.h"
#include "ui_TransmissionStend.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <ctime>
#include <vector>

namespace {

constexpr int CountColumn = 4;
constexpr int ReadyEveryMs = 10;
constexpr int GoTimeoutMs = 20000;
constexpr int UsbHardware = 6; // "USB 1-CH": PCAN_USB
constexpr int OneMbit = 0;
constexpr int ExtendedAccepted = 1;

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

CanFrame planFrame(qint64 sequence, int ids)
{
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
    CanTimestamp stamp{};
    stamp.Millis = quint32(sequence / 8);
    stamp.Micros = quint16(sequence % 8 * 125);
    return stamp;
}

constexpr int SteadyTicks = 10;

bool isPlanned(const CanFrame &frame, int ids)
{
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

// Frames of the burst in a list: the program's own requests get rows too and are left out.
// Row i of either list belongs to entry i of the CAN window's FrameStatusList.
qint64 countSum(const QTreeWidget *list, int ids)
{
    qint64 sum = 0;
    const auto &rows = TransMain->FrameStatusList;
    for (int row = 0; row < list->topLevelItemCount() && size_t(row) < rows.size(); ++row) {
        if (isPlanned(rows[size_t(row)].Frame, ids))
            sum += list->topLevelItem(row)->text(CountColumn).toLongLong();
    }
    return sum;
}

// How far the burst has come: one past the highest sequence number filed. Frames arrive in
// order, so it reaches the burst's size when the last frame is in; reads no text.
qint64 filedUpTo(int ids)
{
    qint64 upTo = 0;
    for (const ListViewMessageStatus &row : TransMain->FrameStatusList) {
        if (isPlanned(row.Frame, ids)) {
            const QByteArray data(reinterpret_cast<const char *>(row.Frame.Data), 4);
            upTo = std::max<qint64>(upTo, qint64(TrafficPlan::sequenceOf(data)) + 1);
        }
    }
    return upTo;
}

} // namespace

FramePathBench::FramePathBench(const Options &options, QObject *parent)
    : QObject(parent), m_options(options)
{
}

FramePathBench::~FramePathBench()
{
    if (TransMain)
        TransMain->StopReading();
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
    if (!QFile::copy(bin + QStringLiteral("/jconfig.ABS"), m_dir.filePath(QStringLiteral("jconfig.ABS")))
        || !QFile::link(bin + QStringLiteral("/PCAN_USB.so"), m_dir.filePath(QStringLiteral("PCAN_USB.so")))) {
        *error = QStringLiteral("jconfig.ABS or PCAN_USB.so missing in ") + bin;
        return false;
    }
    if (!m_sender.start(bin + QStringLiteral("/framesender"))) {
        *error = QStringLiteral("framesender does not start its bus");
        return false;
    }
    m_boxes = std::make_unique<MessageRecorder>();
    return true;
}

void FramePathBench::run()
{
    QList<qint64> rates{m_options.rate};
    if (m_options.flood)
        rates.append(0);
    for (qint64 rate : rates) {
        const QString suffix = rate ? QString() : QStringLiteral(", flood");
        m_bus.append(runBare(QStringLiteral("bare QCanBusDevice") + suffix, rate));
    }

    QString error;
    if (!CreateWindows()) {
        PathResult failed;
        failed.name = QStringLiteral("program");
        failed.failure = QStringLiteral("the windows were not created");
        m_bus.append(failed);
        return;
    }
    MForm->show();
    MForm->ui->PageControl1->setCurrentWidget(MForm->ui->TabSheet1); // the copied list in view
    EventWait::runFor(200);                                            // its activation and first ticks

    for (bool eventMode : {false, true}) {
        const QString mode = eventMode ? QStringLiteral("event mode") : QStringLiteral("timer mode");
        if (!connectProgram(eventMode, &error)) {
            PathResult failed;
            failed.name = QStringLiteral("program, ") + mode;
            failed.failure = error;
            m_bus.append(failed);
            continue;
        }
        for (qint64 rate : rates) {
            const QString suffix = rate ? QString() : QStringLiteral(", flood");
            m_bus.append(runProgram(QStringLiteral("program, ") + mode + suffix, rate));
        }
    }
    TransMain->StopReading();

    QList<int> directIds{1, m_options.ids, TrafficPlan::MaxIds};
    std::sort(directIds.begin(), directIds.end());
    directIds.erase(std::unique(directIds.begin(), directIds.end()), directIds.end());
    for (int ids : directIds)
        m_direct.append(runDirect(ids));
}

PathResult FramePathBench::runBare(const QString &name, qint64 rate)
{
    PathResult result;
    result.name = name;
    const BusChoice bus = BusChoice::fromEnvironment();
    std::unique_ptr<QCanBusDevice> device(QCanBus::instance()->createDevice(bus.plugin, bus.interface));
    if (!device || !device->connectDevice()) {
        result.failure = QStringLiteral("no bus device");
        return result;
    }
    std::vector<bool> seen(size_t(m_options.frames), false);
    qint64 received = 0;
    connect(device.get(), &QCanBusDevice::framesReceived, this, [&] {
        for (const QCanBusFrame &frame : device->readAllFrames()) {
            const quint32 sequence = TrafficPlan::sequenceOf(frame.payload());
            if (frame.frameId() != TrafficPlan::ReadyId && sequence < seen.size() && !seen[sequence]) {
                seen[sequence] = true;
                ++received;
            }
        }
    });
    const QCanBusFrame ready(TrafficPlan::ReadyId, QByteArray(1, '\0'));
    const auto count = [&] { return received; };
    receiveBurst(result, rate, [&] {
        if (device->state() == QCanBusDevice::ConnectedState)
            device->writeFrame(ready);
    }, count, count);
    device->disconnectDevice();
    return result;
}

bool FramePathBench::connectProgram(bool eventMode, QString *error)
{
    TTransMain &window = *TransMain;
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
    if (!window.Pcan->Bound) {
        *error = QStringLiteral("PCAN_USB not bound: ") + m_boxes->texts().join(QLatin1Char(' '));
        return false;
    }
    window.ApplyReadMode();
    if (eventMode != (window.ReaderThread != nullptr)) {
        *error = QStringLiteral("read mode not applied");
        return false;
    }
    return true;
}

qint64 FramePathBench::programReceived() const
{
    return countSum(TransMain->ui->lstMessages, m_options.ids);
}

PathResult FramePathBench::runProgram(const QString &name, qint64 rate)
{
    PathResult result;
    result.name = name;
    TransMain->Button1Click(nullptr);
    EventWait::runFor(50); // the main window's copy empties too
    CanFrame ready;
    ready.ID = TrafficPlan::ReadyId;
    ready.Len = 1;
    receiveBurst(result, rate, [&] { TransMain->Pcan->Write(&ready); }, [this] { return filedUpTo(m_options.ids); },
                 [this] { return programReceived(); });
    // Two more ticks of the main window, then its copy must show what the list shows.
    EventWait::runFor(60);
    const QTreeWidget *copy = MForm->ui->lstMessages;
    result.copyMatches = copy->topLevelItemCount() == TransMain->ui->lstMessages->topLevelItemCount()
                         && countSum(copy, m_options.ids) == result.received;
    return result;
}

void FramePathBench::receiveBurst(PathResult &result, qint64 rate, const std::function<void()> &sendReady,
                                  const std::function<qint64()> &progress, const std::function<qint64()> &received)
{
    result.paced = rate > 0;
    m_sender.burst(m_options.frames, rate, m_options.ids);
    QTimer readyTimer;
    connect(&readyTimer, &QTimer::timeout, this, sendReady);
    readyTimer.start(ReadyEveryMs);
    if (!EventWait::until([this] { return m_sender.going() || !m_sender.running(); }, GoTimeoutMs)
        || !m_sender.going()) {
        result.failure = QStringLiteral("the sender did not start");
        return;
    }
    readyTimer.stop();

    QElapsedTimer clock;
    clock.start();
    const double gui0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    m_probe.start();

    // Done when every frame is in, or when the sender has finished and nothing more arrives.
    qint64 last = 0;
    qint64 lastChangeNs = 0;
    qint64 doneNs = 0;
    const qint64 settleNs = qint64(m_options.settleMs) * 1000000;
    EventWait::until([&] {
        const qint64 now = progress();
        const qint64 t = clock.nsecsElapsed();
        if (now != last) {
            last = now;
            lastChangeNs = t;
        }
        doneNs = lastChangeNs;
        return now >= m_options.frames || !m_sender.running()
               || (m_sender.finished() && t - lastChangeNs > settleNs);
    }, int(m_options.frames / 100) + 120000);

    m_probe.stop();
    result.received = received();
    const qint64 frames = std::max<qint64>(result.received, 1);
    result.guiCpuUs = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - gui0) * 1e6 / double(frames);
    result.processCpuUs = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0) * 1e6 / double(frames);
    result.longestBlockMs = m_probe.longestGapMs();
    result.meanGapMs = m_probe.meanGapMs();
    result.longGaps = m_probe.longGaps();
    result.seconds = double(doneNs) / 1e9;
    if (!EventWait::until([this] { return m_sender.finished() || !m_sender.running(); }, 30000)
        || !m_sender.finished())
        result.failure = QStringLiteral("the sender did not finish");
    result.sent = m_sender.sentCount();
}

DirectResult FramePathBench::runDirect(int ids)
{
    DirectResult result;
    result.ids = ids;
    result.frames = std::max<qint64>(m_options.directFrames, ids);
    TTransMain &window = *TransMain;
    window.Button1Click(nullptr);
    MForm->CopyMessages();

    QElapsedTimer clock;
    clock.start();
    for (qint64 i = 0; i < ids; ++i)
        window.ProcessFrame(planFrame(i, ids), planStamp(i));
    result.addRowUs = double(clock.nsecsElapsed()) / 1e3 / ids;
    MForm->CopyMessages();

    clock.restart();
    for (qint64 i = ids; i < ids + result.frames; ++i)
        window.ProcessFrame(planFrame(i, ids), planStamp(i));
    result.processUs = double(clock.nsecsElapsed()) / 1e3 / double(result.frames);

    // The main window's tick while every row keeps changing: its copy, then the repaint it causes.
    qint64 next = ids + result.frames;
    qint64 copyNs = 0;
    qint64 paintNs = 0;
    for (int tick = 0; tick < SteadyTicks; ++tick) {
        for (int k = 0; k < ids; ++k, ++next)
            window.ProcessFrame(planFrame(next, ids), planStamp(next));
        clock.restart();
        MForm->CopyMessages();
        copyNs += clock.nsecsElapsed();
        clock.restart();
        MForm->ui->lstMessages->viewport()->repaint();
        paintNs += clock.nsecsElapsed();
    }
    result.copyChangedMs = double(copyNs) / 1e6 / SteadyTicks;
    result.paintMs = double(paintNs) / 1e6 / SteadyTicks;
    clock.restart();
    MForm->CopyMessages();
    result.copyUnchangedMs = double(clock.nsecsElapsed()) / 1e6;
    return result;
}
