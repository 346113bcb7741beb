#pragma once

#include "BusChoice.h"

#include <QCanBusDevice>
#include <QCanBusFrame>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class VirtualBusClient;

// The part of QCanBusDevice that our programs use, for the bus a BusChoice names. The virtual
// bus goes through our own client (its socket read on a thread of its own, every line checked,
// a server of our own started when none runs); any other plugin through Qt's device.
// Received frames wait in a bounded queue that any thread may read; while it is full no more
// are taken from the bus, so none is lost.
class BusDevice : public QObject
{
    Q_OBJECT

public:
    using State = QCanBusDevice::CanBusDeviceState;
    static constexpr std::size_t DefaultCapacity = 32768;

    // Null, with the reason in *why, for a choice that cannot work: not plugin:interface, an
    // unknown plugin, an interface the plugin cannot reach.
    static std::unique_ptr<BusDevice> create(const BusChoice &choice, QString *why,
                                             std::size_t capacity = DefaultCapacity);
    ~BusDevice() override;

    // The virtual bus is connected, or has failed, when this returns.
    bool connectDevice();
    void disconnectDevice();
    State state() const;
    QString errorString() const;

    // False when the frame did not go out: not connected, or the send buffer is full.
    bool writeFrame(const QCanBusFrame &frame);
    // True once the frames written so far have left: on the virtual bus, taken in by the
    // server's end of the connection. False when they have not within msecs.
    bool waitForFramesWritten(int msecs);

    // Any thread. Frames carry their receive time on the monotonic clock.
    bool readFrame(QCanBusFrame *frame);
    QList<QCanBusFrame> readAllFrames();
    bool hasFrames() const;

    // For a plugin that sets the controller's bit rate (the virtual bus has none).
    void setBitRate(int bitsPerSecond);

    // Instead of framesReceived(): called where the frames arrive, which may be another thread.
    // Set before connectDevice().
    void setReceiveHandler(std::function<void()> handler) { receiveHandler = std::move(handler); }

signals:
    void framesReceived();
    void stateChanged(QCanBusDevice::CanBusDeviceState state);

private:
    BusDevice(const BusChoice &choice, std::size_t capacity);
    void framesArrived();
    void pullFromQt();
    void setState(State state);

    BusChoice choice;
    std::size_t capacity;
    std::function<void()> receiveHandler;
    std::atomic<bool> notifyPending = false;
    std::atomic<State> currentState = QCanBusDevice::UnconnectedState;
    QString error;

    std::unique_ptr<VirtualBusClient> client;

    std::unique_ptr<QCanBusDevice> qtDevice;
    mutable std::mutex qtMutex; // the queue of frames taken from Qt's device
    std::deque<QCanBusFrame> qtQueue;
    std::atomic<bool> qtBacklog = false;
};
