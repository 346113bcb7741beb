#pragma once

#include <QObject>
#include <QProcess>

// Drives the framesender process: the bus's server and the source of every burst.
class BusSender : public QObject
{
    Q_OBJECT
public:
    explicit BusSender(QObject *parent = nullptr);
    ~BusSender() override;

    bool start(const QString &program); // returns once the sender's bus stands
    void burst(qint64 count, qint64 rate, int ids);

    bool ready() const { return m_ready; }
    bool going() const { return m_going; } // the sender has heard the receiver and sends
    bool finished() const { return m_sentCount >= 0; }
    qint64 sentCount() const { return m_sentCount; }
    double sendSeconds() const { return m_sendSeconds; }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    void readLines();

    QProcess m_process;
    QByteArray m_pending;
    bool m_ready = false;
    bool m_going = false;
    qint64 m_sentCount = -1;
    double m_sendSeconds = 0;
};
