#pragma once

#include "JoystickDevice.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>

class BusDevice;
class QCanBusFrame;

// A joystick on the CAN bus that BusChoice names: broadcasts its state at a steady rate on its
// node address and answers every request. It keeps what is written to it, so a test can compare.
class JoystickSim : public QObject
{
    Q_OBJECT

public:
    explicit JoystickSim(const JoystickSettings &settings = {}, QObject *parent = nullptr);
    ~JoystickSim() override;

    // Connects to the bus; false, with the reason in errorText(), when TARVIX_CAN names a bus
    // that cannot be used. A lost connection is made again by itself.
    bool start();
    bool isConnected() const;
    QString errorText() const { return lastError; }

    void powerOn();
    void powerOff();
    bool isPowered() const { return powered; }

    void setBroadcastInterval(int ms);
    int broadcastInterval() const { return broadcastTimer.interval(); }

    void setStick(int x, int y, int z);
    void setStickAxis(int axis, int position);
    void setButtons(quint8 bits) { joystick.setButtons(bits); }
    void setInputs(quint8 bits) { joystick.setInputs(bits); }
    void playScript(const StickScript &script);
    void stopScript();
    bool scriptFinished() const;
    bool scriptPlaying() const { return !script.isEmpty(); }
    // A steered axis stays where it is held, whatever the script does, until it is released:
    // then it follows the script again, or rests at the centre without one.
    void holdAxis(int axis, int position);
    void releaseAxis(int axis);
    std::optional<int> heldPosition(int axis) const;
    StickPosition stick() const { return joystick.stick(); }

    JoystickFaults &faults() { return joystick.faults(); }
    void setParameter(int sensor, int slot, int value) { joystick.setParameter(sensor, slot, value); }
    // The joystick's state: parameters, saved values, profile tables, limits, mode …
    const JoystickDevice &device() const { return joystick; }
    // Every request heard while switched on, in order.
    const QList<QByteArray> &requests() const { return heard; }

signals:
    void requestReceived(const QByteArray &data);
    void replySent(const QByteArray &data);
    void connectedChanged(bool connected);

private:
    bool connectBus();
    void dropBus();
    void onStateChanged(int state);
    void readFrames();
    void handleRequest(const QCanBusFrame &frame);
    void sendReply(const SimProtocol::Payload &data, int generation);
    void broadcast();
    void followScript();
    bool send(quint16 code, const SimProtocol::Payload &data);

    JoystickDevice joystick;
    std::unique_ptr<BusDevice> bus;
    QString lastError;
    QTimer broadcastTimer;
    QTimer pingWindow;
    QTimer reconnectTimer;
    bool powered = false;
    int powerGeneration = 0;
    StickScript script;
    std::array<std::optional<int>, SimProtocol::AxisCount> held;
    StickPosition scriptStart{};
    QElapsedTimer scriptClock;
    QList<QByteArray> heard;
};
