#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// canhub as a process of its own, as the bus's programs start it, so that its memory, its
// descriptor limit and its messages are its own.
class HubProcess
{
public:
    // A descriptor limit above 0 is imposed on it from the start, hard and soft.
    explicit HubProcess(const QStringList &options = {}, int descriptors = 0);
    ~HubProcess();

    bool isRunning() const { return process.state() == QProcess::Running; }
    // A figure of /proc/<pid>/status, in bytes.
    qint64 memory(const char *field) const;
    QByteArray errorOutput();
    // While it is stopped, connections queue up for it as they would while it is busy.
    void stop();
    void resume();
    // Lowers its descriptor limit while it runs, below what it found at its start.
    bool limitDescriptors(int descriptors);

    const quint16 port;

private:
    QProcess process;
    QByteArray errors;
};
