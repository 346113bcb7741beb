/*
 * Turns the barereceiver's answer lines into state: arm clears both flags and the last report,
 * sends the count, and serves the event loop until "armed" comes back.
 */
#include "BareReceiver.h"

BareReceiver::BareReceiver(QObject *parent)
    : QObject(parent), m_process([this](const QList<QByteArray> &words) { answered(words); })
{
}

bool BareReceiver::arm(qint64 count)
{
    m_armed = m_done = false;
    m_report = {};
    m_process.say("arm " + QByteArray::number(count));
    return m_process.waitFor([this] { return m_armed; });
}

void BareReceiver::answered(const QList<QByteArray> &words)
{
    if (words.value(0) == "armed") {
        m_armed = true;
    } else if (words.value(0) == "done" && words.size() == 5) {
        // The words after "done", in order: frames received, CPU seconds, longest gap in ms,
        // seconds.
        m_report = {words[1].toLongLong(), words[2].toDouble(), words[3].toDouble(), words[4].toDouble()};
        m_done = true;
    }
}
