#pragma once

#include <QCanBusFrame>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class BusDevice;

// A plain bus client on the test's bus: sends requests as Tarvix does and keeps every frame it
// hears. Connects again when the bus goes away.
class BusPeer : public QObject
{
    Q_OBJECT

public:
    explicit BusPeer(QObject *parent = nullptr);
    ~BusPeer() override;

    bool isConnected() const;
    bool sendRequest(const QByteArray &data);
    void clear() { heard.clear(); }

    const QList<QCanBusFrame> &frames() const { return heard; }
    QList<QByteArray> payloads(quint32 frameId) const;
    // The newest frame whose identifier ends in code and node.
    std::optional<QCanBusFrame> latest(quint16 code, quint8 node) const;
    int count(quint16 code, quint8 node) const;

private:
    void connectBus();
    void dropBus();

    std::unique_ptr<BusDevice> bus;
    QTimer reconnectTimer;
    QList<QCanBusFrame> heard;
};
