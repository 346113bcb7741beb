#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>

#include <functional>

// A helper process of the benchmark, driven by command lines on its standard input and
// answering with lines of words on its standard output. Its first answer, "ready", says it
// stands; it is told "quit" when this is destroyed.
class AnswerProcess : public QObject
{
    Q_OBJECT
public:
    using AnswerHandler = std::function<void(const QList<QByteArray> &words)>;

    explicit AnswerProcess(AnswerHandler onAnswer, QObject *parent = nullptr);
    ~AnswerProcess() override;

    bool start(const QString &program); // returns once the process said "ready"
    void say(const QByteArray &line);   // one command; the newline is added
    // Serves the event loop until answered() or the process ended; false when not answered.
    bool waitFor(const std::function<bool()> &answered);
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    void readLines();

    AnswerHandler m_onAnswer;
    QProcess m_process;
    QByteArray m_pending;
    bool m_ready = false;
};
