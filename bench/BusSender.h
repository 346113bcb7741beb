#pragma once

#include "AnswerProcess.h"

#include <QObject>

// Drives the framesender process: the bus's server and the source of every burst.
class BusSender : public QObject
{
    Q_OBJECT
public:
    explicit BusSender(QObject *parent = nullptr);

    bool start(const QString &program) { return m_process.start(program); } // once the bus stands
    void burst(qint64 count, qint64 rate, int ids);

    bool going() const { return m_going; } // the sender has heard the receiver and sends
    bool finished() const { return m_sentCount >= 0; }
    qint64 sentCount() const { return m_sentCount; }
    double sendSeconds() const { return m_sendSeconds; }
    bool running() const { return m_process.running(); }

private:
    void answered(const QList<QByteArray> &words);

    AnswerProcess m_process;
    bool m_going = false;
    qint64 m_sentCount = -1;
    double m_sendSeconds = 0;
};
