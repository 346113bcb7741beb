#pragma once

#include "AnswerProcess.h"

#include <QObject>

// Drives the barereceiver process: a plain Qt bus client on the same bus, counting the same
// bursts in the same run as the program, so that both are measured under the same conditions.
class BareReceiver : public QObject
{
    Q_OBJECT
public:
    struct Report
    {
        qint64 received = 0;
        double cpuSeconds = 0;
        double longestGapMs = 0;
        double seconds = 0;
    };

    explicit BareReceiver(QObject *parent = nullptr);

    bool start(const QString &program) { return m_process.start(program); } // once on the bus
    bool arm(qint64 count); // returns once it listens for the burst
    void stop() { m_process.say("stop"); }
    bool done() const { return m_done; }
    const Report &report() const { return m_report; }
    bool running() const { return m_process.running(); }

private:
    void answered(const QList<QByteArray> &words);

    AnswerProcess m_process;
    bool m_armed = false;
    bool m_done = false;
    Report m_report;
};
