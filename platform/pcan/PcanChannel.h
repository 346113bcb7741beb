#pragma once

#include "AutoResetEvent.h"

#include <QCanBusFrame>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

class QCanBusDevice;

// The driver's records as they cross the library boundary (little-endian, packed as the
// binding expects them).
struct PcanMsg
{
    std::uint32_t ID;
    std::uint8_t MSGTYPE;
    std::uint8_t LEN;
    std::uint8_t DATA[8];
};
struct PcanTimestamp
{
    std::uint32_t millis;
    std::uint16_t millis_overflow;
    std::uint16_t micros;
};
static_assert(sizeof(PcanMsg) == 16 && sizeof(PcanTimestamp) == 8);

// The driver's result codes this stand-in produces.
namespace PcanResult {
constexpr int Ok = 0;
constexpr int BusOff = 0x10;
constexpr int QueueEmpty = 0x20;
constexpr int QueueOverrun = 0x40;
constexpr int SendQueueFull = 0x80;
constexpr int NoDriver = 0x200;
constexpr int IllegalParamType = 0x4000;
constexpr int IllegalParamValue = 0x8000;
} // namespace PcanResult

// One adapter channel carried over Qt SerialBus. The bus device lives on the thread that
// initialised the channel (the GUI thread); received frames are moved into our own queue with
// their receive time, so reads and the receive event work from any thread.
class PcanChannel
{
public:
    PcanChannel() = default;
    ~PcanChannel();
    PcanChannel(const PcanChannel &) = delete;
    PcanChannel &operator=(const PcanChannel &) = delete;

    static PcanChannel &instance();

    int init(std::uint16_t btr0btr1, int msgType);
    int close();
    int status() const;
    int write(const PcanMsg *msg);
    int read(PcanMsg *msg, PcanTimestamp *stamp);
    int msgFilter(std::uint32_t fromId, std::uint32_t toId, int msgType);
    int resetFilter();
    int resetClient();
    int setRcvEvent(AutoResetEvent::Handle handle);

    // Leaves nothing of this library's code connected to Qt; run before it is unloaded.
    void teardown();

    static int bitRate(std::uint16_t btr0btr1); // 0 for an unknown code

private:
    struct Received
    {
        PcanMsg msg;
        PcanTimestamp stamp;
    };

    void takeFrames();
    void flushPending();
    bool accepts(const QCanBusFrame &frame) const;
    void markLost();

    QPointer<QCanBusDevice> m_device;
    std::atomic<bool> m_lost = false;
    std::atomic<AutoResetEvent::Handle> m_event = AutoResetEvent::NoHandle;

    mutable std::mutex m_mutex; // guards the queue and the filter
    std::deque<Received> m_queue;
    bool m_overrun = false;
    bool m_filtered = false;
    bool m_filterExtended = false;
    std::uint32_t m_filterFrom = 0;
    std::uint32_t m_filterTo = 0;

    std::deque<QCanBusFrame> m_pending; // written while the bus connection is being made

    static constexpr std::size_t MaxQueue = 32768;
    static constexpr std::size_t MaxPending = 1024;
};
