#pragma once

#include <QObject>
#include <QProcess>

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
    ~BareReceiver() override;

    bool start(const QString &program); // returns once the receiver is on the bus
    bool arm(qint64 count);              // returns once it listens for the burst
    void stop() { m_process.write("stop\n"); }
    bool done() const { return m_done; }
    const Report &report() const { return m_report; }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    void readLines();

    QProcess m_process;
    QByteArray m_pending;
    bool m_ready = false;
    bool m_armed = false;
    bool m_done = false;
    Report m_report;
};
