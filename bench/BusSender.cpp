/*
 * Sends burst commands to framesender and reads its answers. "go" sets going(), and "sent <count>
 * <seconds>" makes finished() true. burst() resets both first, so answers from the previous burst
 * cannot pass for this one.
 */
#include "BusSender.h"

BusSender::BusSender(QObject *parent)
    : QObject(parent), m_process([this](const QList<QByteArray> &words) { answered(words); })
{
}

void BusSender::burst(qint64 count, qint64 rate, int ids)
{
    m_going = false;
    m_sentCount = -1;
    m_sendSeconds = 0;
    m_process.say("burst " + QByteArray::number(count) + ' ' + QByteArray::number(rate) + ' '
                  + QByteArray::number(ids));
}

void BusSender::answered(const QList<QByteArray> &words)
{
    if (words.value(0) == "go") {
        m_going = true;
    } else if (words.value(0) == "sent" && words.size() == 3) {
        m_sendSeconds = words[2].toDouble();
        m_sentCount = words[1].toLongLong();
    }
}
