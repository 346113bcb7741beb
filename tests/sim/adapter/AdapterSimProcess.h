#pragma once

#include <QProcess>
#include <QString>

// The adapter-sim program beside the test, serving <root>/<class>/<name> without a CAN bus.
class AdapterSimProcess
{
public:
    AdapterSimProcess(const QString &root, const QString &name = QStringLiteral("adapter0"));
    ~AdapterSimProcess();
    AdapterSimProcess(const AdapterSimProcess &) = delete;
    AdapterSimProcess &operator=(const AdapterSimProcess &) = delete;

    // Starts the program and waits until it serves its entry; false when it does not.
    bool start();
    // SIGKILL: the program ends at once and leaves its entry behind.
    void kill();
    bool isRunning() const { return process.state() == QProcess::Running; }
    QString devicePath() const;
    QString output() { return QString::fromLocal8Bit(process.readAll()); }

private:
    QString root;
    QString name;
    QProcess process;
};
