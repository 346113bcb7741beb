#include "BareReceiver.h"

#include "EventWait.h"

namespace {
constexpr int AnswerTimeoutMs = 10000;
}

BareReceiver::BareReceiver(QObject *parent) : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &BareReceiver::readLines);
}

BareReceiver::~BareReceiver()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.write("quit\n");
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
}

bool BareReceiver::start(const QString &program)
{
    m_process.start(program, {});
    return m_process.waitForStarted()
           && EventWait::until([this] { return m_ready || !running(); }, AnswerTimeoutMs) && m_ready;
}

bool BareReceiver::arm(qint64 count)
{
    m_armed = m_done = false;
    m_report = {};
    m_process.write("arm " + QByteArray::number(count) + '\n');
    return EventWait::until([this] { return m_armed || !running(); }, AnswerTimeoutMs) && m_armed;
}

void BareReceiver::readLines()
{
    m_pending += m_process.readAllStandardOutput();
    for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0; m_pending.remove(0, end + 1)) {
        const QList<QByteArray> words = m_pending.left(end).simplified().split(' ');
        if (words.value(0) == "ready") {
            m_ready = true;
        } else if (words.value(0) == "armed") {
            m_armed = true;
        } else if (words.value(0) == "done" && words.size() == 5) {
            m_report = {words[1].toLongLong(), words[2].toDouble(), words[3].toDouble(), words[4].toDouble()};
            m_done = true;
        }
    }
}
