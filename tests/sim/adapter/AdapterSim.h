#pragma once

#include "BusChoice.h"
#include "DeviceSocketServer.h"
#include "QuillonDevice.h"

#include <QByteArray>
#include <QCanBusFrame>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>

#include <array>
#include <memory>
#include <mutex>

class AdapterBusLink;

// The "WinSystems" adapter's driver as tests and the adapter-sim program see it: serves the
// device entry <root>/<class>/<name>, answers every control code, takes written datagrams
// (and puts them on the CAN bus once connectBus() was called: a write is answered as done only
// when its frame went out) and hands queued datagrams to readers. Every block it receives is
// recorded. Faults are chosen by the test.
class AdapterSim : public QObject
{
    Q_OBJECT

public:
    using Kind = QuillonDevice::RequestKind;

    struct Block
    {
        Kind kind;
        quint32 code = 0;
        QByteArray input;
    };

    explicit AdapterSim(const QString &root, const QString &name = QStringLiteral("adapter0"),
                        QObject *parent = nullptr);
    ~AdapterSim() override;

    bool start();
    void vanish();
    bool isServing() const { return server.isServing(); }
    QString devicePath() const;
    QString errorString() const { return error; }

    bool connectBus(const BusChoice &choice = BusChoice::fromEnvironment());
    bool isBusConnected() const;
    // How long after losing the bus it joins again.
    void setBusRejoinInterval(int ms);

    void setDriverVersion(quint32 version);
    void setStatus(const std::array<quint8, 6> &bytes);
    void failControl(quint32 code, quint32 systemError = QuillonDevice::ERROR_GEN_FAILURE); // 0 clears
    void failWrites(quint32 systemError = QuillonDevice::ERROR_GEN_FAILURE);
    void failReads(quint32 systemError = QuillonDevice::ERROR_GEN_FAILURE);
    void setRefuseOpen(bool refuse);
    void setShortTransfers(bool shortTransfers);
    void setSilent(bool silent);
    // Every request but the open is answered only by stale replies, one per interval; 0 ends it.
    void setStaleReplies(int intervalMs);
    void vanishOnNextRequest();
    void queueDatagram(quint32 identifier, quint8 typeBits, quint8 length, const QByteArray &data);

    QList<Block> received() const;
    QList<Block> received(Kind kind, quint32 code = 0) const;
    void clearReceived();
    int connectionCount() const { return server.connectionCount(); }
    int closedByPeer() const { return server.closedByPeer(); }

signals:
    void datagramWritten(const QCanBusFrame &frame);

private:
    using Outcome = DeviceSocketServer::Outcome;
    using Bytes = std::vector<std::uint8_t>;

    struct HwFilter
    {
        quint8 enable = 0;
        quint8 number = 0;
        std::array<quint8, 4> code{};
        std::array<quint8, 4> mask{};
    };

    Outcome answer(const Bytes &request, Bytes *reply);
    quint32 answerControl(quint32 code, const QByteArray &input, Bytes *output);
    quint32 answerWrite(const QByteArray &input, quint32 *written);
    quint32 answerRead(Bytes *output);
    static QCanBusFrame frameOf(const QByteArray &writeBlock);

    QString root;
    QString name;
    QString error;
    DeviceSocketServer server;
    std::unique_ptr<AdapterBusLink> bus; // set under the lock: the server thread writes through it
    int rejoinMs;

    mutable std::mutex lock; // the server thread answers while the test reads and sets
    QList<Block> blocks;
    QHash<quint32, quint32> failingCodes;
    quint32 writeError = 0;
    quint32 readError = 0;
    bool refuseOpen = false;
    bool shortTransfers = false;
    bool silent = false;
    bool stale = false;
    bool vanishNext = false;
    quint32 driverVersion = 0x00020104;
    std::array<quint8, 6> status{};
    QByteArray inputParams = QByteArray(16, '\0');
    QHash<quint16, HwFilter> hwFilters;
    QQueue<QByteArray> pendingReads;
};
