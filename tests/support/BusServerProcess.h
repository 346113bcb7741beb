#pragma once

#include <QString>

#include <memory>

class QProcess;

// A helper process that owns the private bus's server: canburst, which never gets its answer
// here, keeps the server up and sends 0x7FF every 20 ms until it is killed.
class BusServerProcess
{
public:
    static inline const QString FrameId = QStringLiteral("7FF");

    static std::unique_ptr<QProcess> start();
    // True once something accepts connections on the bus's port, i.e. the helper's server runs.
    static bool listening();
    static void stop(QProcess &helper);
};
