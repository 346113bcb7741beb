/*
 * Runs a child program and exchanges text lines with it. start launches the program and blocks
 * until the child prints a line whose first word is "ready"; say sends one command line; readLines
 * splits each complete output line into words and passes every line except "ready" to the handler
 * given at construction. The destructor asks a running child to quit and kills it if it has not
 * finished within five seconds.
 */
#include "AnswerProcess.h"

#include "EventWait.h"

namespace {
constexpr int AnswerTimeoutMs = 10000;
constexpr int QuitTimeoutMs = 5000;
}

AnswerProcess::AnswerProcess(AnswerHandler onAnswer, QObject *parent)
    : QObject(parent), m_onAnswer(std::move(onAnswer))
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &AnswerProcess::readLines);
}

AnswerProcess::~AnswerProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.write("quit\n");
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(QuitTimeoutMs))
        m_process.kill();
}

bool AnswerProcess::start(const QString &program)
{
    m_ready = false;
    m_process.start(program, {});
    return m_process.waitForStarted() && waitFor([this] { return m_ready; });
}

void AnswerProcess::say(const QByteArray &line)
{
    m_process.write(line + '\n');
}

bool AnswerProcess::waitFor(const std::function<bool()> &answered)
{
    // The wait also ends when the child stops running, but the result is true only if answered()
    // holds at the end, so a child that exits without answering yields false.
    return EventWait::until([&] { return answered() || !running(); }, AnswerTimeoutMs) && answered();
}

void AnswerProcess::readLines()
{
    m_pending += m_process.readAllStandardOutput();
    // Each pass handles one complete line and then drops it along with its newline; a trailing
    // partial line stays in m_pending until the rest of it arrives.
    for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0; m_pending.remove(0, end + 1)) {
        const QList<QByteArray> words = m_pending.left(end).simplified().split(' ');
        if (words.value(0) == "ready")
            m_ready = true;
        else
            m_onAnswer(words);
    }
}
