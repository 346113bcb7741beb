#pragma once

#include <QString>

#include <memory>

class QProcess;

// A helper process that serves the private bus: canburst --host, which never gets its answer
// here, serves the bus (unless somebody already does) and sends 0x7FF every 20 ms until it is
// killed. The private bus's own server is ended first, so that killing the helper takes the
// bus away.
class BusServerProcess
{
public:
    static inline const QString FrameId = QStringLiteral("7FF");

    static std::unique_ptr<QProcess> start();
    // True once something accepts connections on the bus's port.
    static bool listening();
    static void stop(QProcess &helper);
};
