#include "BusSender.h"

#include "EventWait.h"

BusSender::BusSender(QObject *parent) : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &BusSender::readLines);
}

BusSender::~BusSender()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.write("quit\n");
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
}

bool BusSender::start(const QString &program)
{
    m_process.start(program, {});
    return m_process.waitForStarted() && EventWait::until([this] { return m_ready || !running(); }, 10000)
           && m_ready;
}

void BusSender::burst(qint64 count, qint64 rate, int ids)
{
    m_going = false;
    m_sentCount = -1;
    m_sendSeconds = 0;
    m_process.write(QByteArray("burst ") + QByteArray::number(count) + ' ' + QByteArray::number(rate) + ' '
                    + QByteArray::number(ids) + '\n');
}

void BusSender::readLines()
{
    m_pending += m_process.readAllStandardOutput();
    for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0; m_pending.remove(0, end + 1)) {
        const QList<QByteArray> words = m_pending.left(end).simplified().split(' ');
        if (words.value(0) == "ready") {
            m_ready = true;
        } else if (words.value(0) == "go") {
            m_going = true;
        } else if (words.value(0) == "sent" && words.size() == 3) {
            m_sendSeconds = words[2].toDouble();
            m_sentCount = words[1].toLongLong();
        }
    }
}
