#pragma once

#include <QProcess>
#include <QString>

// The adapter-sim program beside the test, serving <root>/<class>/<name>: without a CAN bus, or
// on the bus given as TARVIX_CAN would name it.
class AdapterSimProcess
{
public:
    AdapterSimProcess(const QString &root, const QString &name = QStringLiteral("adapter0"));
    ~AdapterSimProcess();
    AdapterSimProcess(const AdapterSimProcess &) = delete;
    AdapterSimProcess &operator=(const AdapterSimProcess &) = delete;

    void setBus(const QString &choice) { bus = choice; }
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
    QString bus;
    QProcess process;
};
