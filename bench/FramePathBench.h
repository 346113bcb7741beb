#pragma once

#include "BusSender.h"
#include "GuiProbe.h"
#include "PathResult.h"

#include <QList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class MessageRecorder;

// One run of the frame path against the bare bus receiver: the same bursts from another
// process, first into a plain QCanBusDevice, then through the PCAN-Light stand-in, the CAN
// window's drain (timer and event mode), ProcessFrame, the frame list and the main window's
// 20 ms copy of it; and ProcessFrame with the list fed directly, without a bus.
class FramePathBench : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        qint64 frames = 40000;
        qint64 rate = 8000;
        int ids = 300;
        qint64 directFrames = 100000;
        bool flood = false;
        int settleMs = 3000; // a burst has ended when nothing new came for this long
    };

    explicit FramePathBench(const Options &options, QObject *parent = nullptr);
    ~FramePathBench() override;

    bool setUp(QString *error);
    void run();

    const QList<PathResult> &busResults() const { return m_bus; }
    const QList<DirectResult> &directResults() const { return m_direct; }

private:
    PathResult runBare(const QString &name, qint64 rate);
    PathResult runProgram(const QString &name, qint64 rate);
    bool connectProgram(bool eventMode, QString *error);
    DirectResult runDirect(int ids);
    // Sends the ready frame until the sender goes, then waits for the burst to be taken:
    // progress() reaches the burst's size with its last frame, received() counts the frames in.
    void receiveBurst(PathResult &result, qint64 rate, const std::function<void()> &sendReady,
                      const std::function<qint64()> &progress, const std::function<qint64()> &received);
    qint64 programReceived() const;

    Options m_options;
    BusSender m_sender;
    GuiProbe m_probe;
    QTemporaryDir m_dir;
    std::unique_ptr<MessageRecorder> m_boxes;
    QList<PathResult> m_bus;
    QList<DirectResult> m_direct;
};
