/*
 * Reads commands from standard input through a socket notifier, cuts the buffered bytes into lines
 * and splits each line into words. Answers go to standard output and are flushed at once.
 */
#include "CommandInput.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

CommandInput::CommandInput(CommandHandler onCommand, QObject *parent)
    : QObject(parent), m_onCommand(std::move(onCommand)), m_notifier(STDIN_FILENO, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &CommandInput::readCommands);
}

void CommandInput::answer(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void CommandInput::readCommands()
{
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // End of input and read errors both quit. The notifier is disabled first so it stops reporting
    // the closed descriptor.
    if (n <= 0) {
        m_notifier.setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    m_pending.append(buffer, n);
    // A partial last line stays in m_pending until a later read brings its newline. simplified()
    // collapses repeated spaces, so split yields no empty words.
    for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0; m_pending.remove(0, end + 1)) {
        const QList<QByteArray> words = m_pending.left(end).simplified().split(' ');
        if (words.value(0) == "quit")
            QCoreApplication::quit();
        else
            m_onCommand(words);
    }
}
