#pragma once

#include "SimProtocol.h"
#include "JoystickSettings.h"
#include "StickScript.h"

#include <QList>

#include <optional>
#include <vector>

struct JoystickLimits
{
    int upper = 0;
    int lower = 0;
    bool operator==(const JoystickLimits &) const = default;
};

struct JoystickBroadcast
{
    quint16 code = 0;
    SimProtocol::Payload data{};
};

// What the joystick knows and how it answers, apart from any bus: requests in, replies out.
// The caller supplies time (the ping window) and the stick.
class JoystickDevice
{
public:
    static constexpr int VoqGain = 4; // broadcast reading counts per VOQ step
    // How far VOQ moves the resting reading at most. Less than a full deflection (510), so that a
    // centre trim cannot take a stick held at an end for a centred one.
    static constexpr int VoqReach = 384;
    // The VOQ steps on either side of the resting VOQ that the output can still show. A sensor
    // holds no VOQ beyond them, so trims sent while the stick is away cannot pile up unseen, to
    // be taken back step by step once the stick is centred.
    static constexpr int VoqSpan = VoqReach / VoqGain;

    explicit JoystickDevice(const JoystickSettings &settings = {});

    const JoystickSettings &settings() const { return config; }
    JoystickFaults &faults() { return config.faults; }

    // Back to power-on: operation mode, nothing selected, unsaved parameters lost.
    void powerOn();
    void closePingWindow() { pingWindowOpen = false; }

    std::optional<SimProtocol::Payload> answer(const SimProtocol::Payload &request);
    // Marks the compensation sections the stick has passed; the finished table's reply, if any.
    std::optional<SimProtocol::Payload> advanceCompensation();
    QList<JoystickBroadcast> broadcasts() const;

    void setStick(const StickPosition &position);
    StickPosition stick() const { return stickPosition; }
    void setButtons(quint8 bits) { buttonBits = bits; }
    void setInputs(quint8 bits) { inputBits = bits; }

    int mode() const { return currentMode; }
    int selectedSensor() const { return selected; }
    int sensorCount() const { return int(sensors.size()); }
    int axisOfSensor(int sensor) const;
    int parameter(int sensor, int slot) const;
    int savedParameter(int sensor, int slot) const;
    void setParameter(int sensor, int slot, int value);
    int saveCount() const { return saves; }
    QList<int> storedProfile(int axis) const;
    std::optional<JoystickLimits> limits(int sensor) const;
    bool compensationMode() const { return compensating; }
    int compensationAxis() const { return buildingAxis; }
    quint16 sectionMask() const { return sections; }
    int compensationResult(int axis) const; // 0 none yet, else the reply's status
    int output(int axis) const;             // the stored profile applied to the stick
    int reading(int sensor) const;          // the raw reading broadcast, 0..1023
    int rawSlotValue(int sensor) const;     // slot 7: 14 bits, bit 13 the sign

private:
    struct Request
    {
        quint8 command = 0;
        quint8 arg = 0;
        quint16 value1 = 0;
        quint16 value2 = 0;
    };
    struct Sensor
    {
        int axis = 0;
        int pairIndex = 0; // the second of a pair reads mirrored
    };
    enum class Session { None, Reading, Writing };
    using Payload = SimProtocol::Payload;
    using Slots = std::array<int, SimProtocol::SlotCount>;

    static Payload reply(const Request &r, quint16 pair, quint16 value, quint8 status, quint8 extra);
    Payload refused(const Request &r, quint8 extra) const;
    bool hasSensor(int sensor) const { return sensor >= 0 && sensor < sensorCount(); }
    bool hasAxis(int axis) const;
    quint8 selectedByte() const { return selected < 0 ? SimProtocol::NO_SENSOR : quint8(selected); }
    quint8 sensorStatus() const;

    std::optional<Payload> dispatch(const Request &r);
    Payload selectSensor(const Request &r);
    Payload readParameter(const Request &r);
    Payload identification(const Request &r) const;
    Payload writeParameter(const Request &r);
    int heldVoq(int written) const;
    Payload save(const Request &r);
    Payload enterCompensationMode(const Request &r);
    Payload ping(const Request &r);
    Payload exitProgramming(const Request &r);
    Payload openSession(const Request &r);
    Payload closeSession(const Request &r);
    Payload profileEntry(const Request &r);
    Payload readEntry(const Request &r);
    Payload writeEntry(const Request &r);
    std::optional<Payload> buildCompensation(const Request &r);
    Payload setLimits(const Request &r);

    void endSession();
    void markSection();

    JoystickSettings config;
    std::vector<Sensor> sensors;
    std::vector<Slots> working;
    std::vector<Slots> saved;
    std::vector<std::optional<JoystickLimits>> limitTable;
    std::array<QList<int>, 3> profiles;
    std::array<int, 3> compensationResults{};

    StickPosition stickPosition{};
    quint8 buttonBits = 0;
    quint8 inputBits = 0;

    int currentMode = SimProtocol::MODE_OPERATION;
    int selected = -1;
    bool pingWindowOpen = true;
    int pingsRefused = 0;
    int saves = 0;

    Session session = Session::None;
    int sessionAxis = -1;
    int cursor = 0;
    QList<int> upload;

    bool compensating = false;
    int buildingAxis = -1;
    Request buildRequest;
    quint16 sections = 0;
    int lastSection = -1;
};
