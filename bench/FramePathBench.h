#pragma once

#include "BareReceiver.h"
#include "BenchResults.h"
#include "BusSender.h"
#include "GuiProbe.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

class MessageRecorder;

// The frame path against the bare bus receiver: bursts from another process (framesender), taken
// at the same time by the program (the PCAN-Light stand-in, the CAN window's drain in timer or
// event mode, ProcessFrame, the frame list and the main window's 20 ms copy of it) and by
// barereceiver; the program idle beside the simulated joystick; and ProcessFrame fed directly.
class FramePathBench : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QStringList modes{QStringLiteral("timer"), QStringLiteral("event")};
        QList<qint64> rates{8000};
        QList<int> ids{500};
        double seconds = 2;    // per paced burst
        qint64 floodFrames = 0; // 0: no flood
        int floodIds = 500;
        double idleSeconds = 0; // 0: no idle run
        bool idleWander = false; // the simulated stick moves during the idle run
        qint64 directFrames = 20000;
        int settleMs = 3000; // a burst has ended when nothing new came for this long
    };

    explicit FramePathBench(const Options &options, QObject *parent = nullptr);
    ~FramePathBench() override;

    bool setUp(QString *error);
    void run();

    const QList<BurstResult> &bursts() const { return m_bursts; }
    const QList<IdleResult> &idle() const { return m_idle; }
    const QList<DirectResult> &direct() const { return m_direct; }

private:
    bool connectProgram(bool eventMode, QString *error);
    BurstResult runBurst(const QString &mode, qint64 rate, int ids, qint64 frames);
    void waitForBurst(BurstResult &result, qint64 frames);
    void measureDrains(BurstResult &result);
    IdleResult runIdle(const QString &mode);
    DirectResult runDirect(int ids);

    Options m_options;
    BusSender m_sender;
    BareReceiver m_bare;
    GuiProbe m_probe;
    QTemporaryDir m_dir;
    std::unique_ptr<MessageRecorder> m_boxes;
    std::vector<qint64> m_drainNs; // drains of the running burst that filed a frame
    qint64 m_drainFrames = 0;
    int m_drainCalls = 0; // all drains, those that found nothing included
    QList<BurstResult> m_bursts;
    QList<IdleResult> m_idle;
    QList<DirectResult> m_direct;
};
