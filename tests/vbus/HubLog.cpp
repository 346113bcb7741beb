/*
 * Installs a message handler that records messages of the "canhub" category in a process-wide list
 * and passes all other messages on to the handler installed before it. The destructor puts that
 * earlier handler back.
 */
#include "HubLog.h"

#include <QMutex>
#include <QRegularExpression>

namespace {

QMutex recordedLock;
QStringList recorded;
QtMessageHandler passOn = nullptr;

void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "canhub") != 0) {
        passOn(type, context, message);
        return;
    }
    const QMutexLocker lock(&recordedLock);
    recorded.append(message);
}

} // namespace

HubLog::HubLog()
{
    // Clearing the list here means lines() and count() report only messages logged since this
    // object was made.
    recorded.clear();
    previous = qInstallMessageHandler(record);
    passOn = previous;
}

HubLog::~HubLog()
{
    qInstallMessageHandler(previous);
}

QStringList HubLog::lines() const
{
    const QMutexLocker lock(&recordedLock);
    return recorded;
}

int HubLog::count(const QString &pattern) const
{
    return int(lines().filter(QRegularExpression(pattern)).size());
}
