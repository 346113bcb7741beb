#pragma once

#include <QStringList>
#include <QtMessageHandler>

// Keeps the hub's messages of an in-process server while it lives, instead of printing them, so
// that a test can count them.
class HubLog
{
public:
    HubLog();
    ~HubLog();
    HubLog(const HubLog &) = delete;
    HubLog &operator=(const HubLog &) = delete;

    QStringList lines() const;
    int count(const QString &pattern) const;

private:
    QtMessageHandler previous = nullptr;
};
