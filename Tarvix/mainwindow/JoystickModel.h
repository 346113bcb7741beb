#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

class TShape;
class TVrBlinkLed;

// What the program knows about the bus and the joystick. Plain data, read and written directly
// by every window on the GUI thread; the main window derives from it.
class JoystickModel
{
public:
    static constexpr int AxisCount = 3;
    static constexpr int NodeCount = 3;
    static constexpr int SensorCount = 12; // 0..5 the joystick's, 6..11 their reference copies
    static constexpr int MirrorOffset = 6;
    static constexpr int ParamCount = 20;
    // Parameter slots the windows set or read: Params entries, addressed on the wire by their ID.
    static constexpr int ClampLowSlot = 1;
    static constexpr int ClampHighSlot = 2;
    static constexpr int VoqSlot = 3;
    static constexpr int SensSlot = 4;
    static constexpr int FilterRangeSlot = 5; // filter × 8 + range
    static constexpr int RawSlot = 7;
    static constexpr int TcSlot = 11;
    static constexpr int TcsqSlot = 12;
    static constexpr int WritePending = 3; // a parameter slot's State while its write is pending
    static constexpr int ProfileEntries = 512; // entry j = input j - 255
    static constexpr int IndicatorCount = 8;
    static constexpr int EmptyProfileValue = -300;

    // One bus node: 0 the adapter, 1 the joystick, 2 a third node.
    struct ControlFlags
    {
        int Address = 0;
        int State = 0;
        quint32 LastSeen = 0; // ms within the current hour
        quint32 WarnAfter = 0;
        quint32 LostAfter = 0;
    };

    // One parameter slot; slot index = parameter number.
    struct strSProfileParam
    {
        QString Name; // empty: not a catalogued parameter
        int NodeIndex = 0;
        int ID = 0;
        quint32 RefreshRequested = 0;
        int Value = 0;
        int State = 0; // 0 unread, 1 read, 3 write pending
        quint32 ValueTick = 0;
    };

    struct strSProfile
    {
        int State = 0;
        int Selected = 0;
        int Calibrated = 0;
        int Axis = 0;
        int LiveValue = 0;
        TShape *Led = nullptr; // owned by the calibration wizard
        std::array<strSProfileParam, ParamCount> Params{};
    };

    struct strJProfile
    {
        QString FirmwareVersion;
        quint16 AxesMask = 0;
        quint16 ButtonsMask = 0;
        quint16 InputsMask = 0;
        int EStopPresent = 0;
        int PiNetPresent = 0;
        int SensorsPerAxis = 0;
        std::array<TVrBlinkLed *, IndicatorCount> ButtonLeds{};
        std::array<TVrBlinkLed *, IndicatorCount> AuxLeds{};
    };

    struct strProfilePoint
    {
        int Value = 0; // -300: empty
        int Computed = 0;
    };

    std::array<int, AxisCount> AxisValue{};
    std::array<int, AxisCount> AxisInput{};
    std::array<int, AxisCount> AxisLive{};
    int CurrentAxis = 0;
    double ClampLowVolts = 0.0;
    double ClampHighVolts = 0.0;
    int SaveDone = 0;
    int CurrentSensor = 0;
    int JoystickMode = 0;
    std::array<std::array<strProfilePoint, ProfileEntries>, AxisCount> ProfileTable{};
    std::array<ControlFlags, NodeCount> Nodes{};
    std::array<strSProfile, SensorCount> Sensors{};
    strJProfile JoystickInfo;
};
