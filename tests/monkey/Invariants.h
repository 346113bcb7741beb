#pragma once

#include "MonkeyWorld.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// What must hold however a person times their presses:
//  - every parameter write and save that reaches the joystick while a sensor page of the
//    calibration wizard is open goes to the sensor the page names, and never to a sensor the
//    user skipped;
//  - after any Exit or close the main window's requests reach the bus again, within 2 s of the
//    person's first asking for one (an identified joystick is not asked anything unbidden);
//  - "successfully calibrated" shows only once the joystick acknowledged the save of every
//    write it took, and a profile wizard ends by itself only after the joystick's last entry;
//  - a Space press meant for Next never presses Exit.
// The first violation is kept, with the moment it was seen.
class Invariants
{
public:
    using Log = std::function<void(const QString &)>;

    Invariants(MonkeyWorld &world, Log log);
    ~Invariants();
    Invariants(const Invariants &) = delete;
    Invariants &operator=(const Invariants &) = delete;

    QString failure() const { return m_failure; }

    // The person's side: what they are about to do.
    void calibrationLaunched();
    void profileLaunched();
    void exitAimed(bool onCalibration);
    void spaceAimedAtNext(bool aimed) { m_spaceAimedAtNext = aimed; }
    // The person asks the main window for something (a sensor, its parameters) after a close.
    void mainWindowAsked();

    static constexpr int RequestsBackWithinMs = 2000;

private:
    void onRequest(const MonkeyWorld::Request &request);
    void onReply(const SimProtocol::Payload &reply, bool captured);
    void afterEach();
    void checkWriteTarget(const MonkeyWorld::Request &request);
    void noteWindows();
    void checkCongratulations();
    void fail(const QString &what);

    MonkeyWorld &m_world;
    Log m_log;
    QString m_failure;
    bool m_trace = false; // every request and reply into the log

    static constexpr int Sensors = 6;
    std::array<std::optional<qint64>, Sensors> m_lastWrite{};
    std::array<std::optional<qint64>, Sensors> m_lastSaveAck{};
    bool m_congratulated = false;
    bool m_lastEntryAcknowledged = false;

    bool m_calibrationShown = false;
    bool m_profileShown = false;
    int m_calibrationPage = -1;
    int m_profilePage = -1;
    bool m_exitAimed[2] = {false, false}; // calibration, profile
    bool m_spaceAimedAtNext = false;

    QMetaObject::Connection m_exitWatch;
    std::optional<qint64> m_closedAt;
    std::optional<qint64> m_askedAt;
    QString m_closedHow;
};
