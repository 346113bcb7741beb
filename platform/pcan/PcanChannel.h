#pragma once

#include "AutoResetEvent.h"

#include <QCanBusFrame>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class BusDevice;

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

// One adapter channel carried over the bus TARVIX_CAN names. Frames are received into the bus
// device's queue (on the virtual bus by a reader thread of its own, which also signals the
// receive event), with their receive time; reads work from any thread. While the queue is full
// nothing more is taken from the bus, so a program that reads late loses nothing.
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

    // Leaves nothing of this library's code running or connected; run before it is unloaded.
    void teardown();

    // The version text: the bus, and why it cannot be used when the last initialisation failed.
    QByteArray versionText(const QByteArray &name) const;

    static int bitRate(std::uint16_t btr0btr1); // 0 for an unknown code

private:
    int refuse(const QString &reason);
    bool accepts(const QCanBusFrame &frame) const;
    bool isLost() const;
    int noDevice() const;

    std::unique_ptr<BusDevice> m_device;
    std::atomic<AutoResetEvent::Handle> m_event = AutoResetEvent::NoHandle;
    QString m_problem; // why the last initialisation could not use the bus

    mutable std::mutex m_mutex; // guards the filter
    bool m_filtered = false;
    bool m_filterExtended = false;
    std::uint32_t m_filterFrom = 0;
    std::uint32_t m_filterTo = 0;

    static constexpr std::size_t MaxQueue = 32768;
};
