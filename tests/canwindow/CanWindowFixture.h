#pragma once

#include "FakePcan.h"
#include "MessageRecorder.h"
#include "TransmissionStend.h"

#include <QTemporaryDir>
#include <memory>

// A CAN window whose executable path, settings file and PCAN-Light libraries are the test's
// own, with message boxes recorded.
class CanWindowFixture
{
public:
    enum class Fake { PortInit, PnPInit, Incomplete };

    CanWindowFixture();
    ~CanWindowFixture();
    CanWindowFixture(const CanWindowFixture &) = delete;
    CanWindowFixture &operator=(const CanWindowFixture &) = delete;

    // Puts a fake library under the bare name the binding loads ("PCAN_DNP") and keeps it
    // loaded, so its state lives across the binding's reloads.
    FakePcanState *install(const QString &bareName, Fake kind);
    QString settingsFile() const { return TTransMain::SettingsFileName(); }
    void writeSettings(const QByteArray &text) const;
    QByteArray readSettings() const;

    // Selects maker, hardware and baud rate as the user would before "Initialize".
    void choose(int brand, int hardware, int baudrate = 2);

    QTemporaryDir dir;
    MessageRecorder messages;
    std::unique_ptr<TTransMain> window;

private:
    QList<void *> m_handles;
};
