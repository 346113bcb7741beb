#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSocketNotifier>

#include <functional>

// The command side of a benchmark helper process: reads lines of words from standard input and
// hands each to the handler; "quit" or the end of the input quits the application.
class CommandInput : public QObject
{
    Q_OBJECT
public:
    using CommandHandler = std::function<void(const QList<QByteArray> &words)>;

    explicit CommandInput(CommandHandler onCommand, QObject *parent = nullptr);

    // One answer line on standard output, at once.
    static void answer(const QByteArray &line);

private:
    void readCommands();

    CommandHandler m_onCommand;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
};
