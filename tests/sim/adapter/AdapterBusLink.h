#pragma once

#include "BusChoice.h"

#include <QCanBusFrame>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class BusDevice;
class QTimer;

// The simulated adapter's place on the CAN bus. It lives on a thread of its own, so that a
// written datagram is answered with whether its frame went out even while the owner's thread
// waits in the driver library. Whatever the bus carries is read and dropped as it comes: the
// bus never holds anything back for the adapter. A lost connection is joined again.
class AdapterBusLink
{
public:
    static constexpr int DefaultRejoinMs = 500;
    // How long a frame may take to be taken in by the other end of the bus connection, and how
    // long a write waits for the link thread (busy joining, say), before it counts as failed.
    static constexpr int WrittenWaitMs = 500;
    static constexpr int SendWaitMs = 1000;

    explicit AdapterBusLink(const BusChoice &choice);
    ~AdapterBusLink();
    AdapterBusLink(const AdapterBusLink &) = delete;
    AdapterBusLink &operator=(const AdapterBusLink &) = delete;

    // The first join; false, with the reason, when the bus cannot be reached.
    bool join(QString *why);
    bool isJoined() const { return joined; }
    // Applies to a rejoin already waiting too.
    void setRejoinInterval(int ms);

    // Any thread but the link's. True only when the frame went out on a joined bus.
    bool send(const QCanBusFrame &frame);

private:
    template<typename Function>
    void onLinkThread(Function function);
    bool connectDevice(QString *why);
    void rejoin();
    void lost();
    bool write(const QCanBusFrame &frame);

    BusChoice choice;
    QThread thread;
    QObject context; // on the link thread; everything below is touched there only
    std::unique_ptr<BusDevice> device;
    std::unique_ptr<QTimer> rejoinTimer;
    std::atomic<bool> joined = false;
};
