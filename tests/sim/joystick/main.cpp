// joystick-sim: a simulated joystick on the CAN bus that TARVIX_CAN names (Qt's virtual bus when
// unset), so that Tarvix shows a live joystick without hardware.
#include "BusChoice.h"
#include "JoystickSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <functional>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void forwardSignal(int number)
{
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGUSR1 switches the joystick off and SIGUSR2 on again, so that a user trying the wizards
// can give them the power cycle they wait for. The handler only writes to a pipe; the switching
// happens in the event loop.
void switchPowerOnSignals(JoystickSim &sim)
{
    if (::pipe(signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &sim);
    QObject::connect(notifier, &QSocketNotifier::activated, &sim, [&sim] {
        char byte = 0;
        if (::read(signalPipe[0], &byte, 1) != 1)
            return;
        if (byte == SIGUSR1)
            sim.powerOff();
        else if (byte == SIGUSR2)
            sim.powerOn();
    });
    std::signal(SIGUSR1, forwardSignal);
    std::signal(SIGUSR2, forwardSignal);
}

struct Option
{
    QCommandLineOption option;
    std::function<bool(const QString &, JoystickSettings &)> apply;
};

bool readNumber(const QString &text, int low, int high, int &out)
{
    bool ok = false;
    const int value = text.toInt(&ok, 0);
    if (!ok || value < low || value > high)
        return false;
    out = value;
    return true;
}

template <typename T>
std::function<bool(const QString &, JoystickSettings &)> number(T JoystickSettings::*field, int low, int high)
{
    return [=](const QString &text, JoystickSettings &s) {
        int value = 0;
        if (!readNumber(text, low, high, value))
            return false;
        s.*field = T(value);
        return true;
    };
}

QList<Option> valueOptions()
{
    return {
        {{"node", "Node address, 0..255 (default 0x31).", "address"}, number(&JoystickSettings::node, 0, 255)},
        {{"axes", "Axes present: bit 0 X, bit 1 Y, bit 2 Z (default 7).", "mask"}, number(&JoystickSettings::axesMask, 0, 15)},
        {{"sensors-per-axis", "Sensors per axis, 1 or 2 (default 1).", "count"}, number(&JoystickSettings::sensorsPerAxis, 1, 2)},
        {{"buttons", "Buttons present, bits 0..7 (default 7).", "mask"}, number(&JoystickSettings::buttonsMask, 0, 255)},
        {{"inputs", "AUX inputs present, bits 0..7 (default 0x3F).", "mask"}, number(&JoystickSettings::inputsMask, 0, 255)},
        {{"interval", "Broadcast interval in ms (default 50).", "ms"}, number(&JoystickSettings::broadcastIntervalMs, 1, 60000)},
        {{"ping-window", "How long after power-on a ping is accepted, in ms (default 2000).", "ms"}, number(&JoystickSettings::pingWindowMs, 0, 3600000)},
        {{"rest-voq", "VOQ at which the sensors read 512 at rest (default 513).", "value"}, number(&JoystickSettings::restVoq, 0, 65535)},
        {{"firmware", "Firmware version, such as 1.B.3.007 (the default).", "version"},
         [](const QString &text, JoystickSettings &s) {
             const std::optional<FirmwareVersion> version = FirmwareVersion::fromText(text);
             if (version)
                 s.firmware = *version;
             return version.has_value();
         }},
        {{"refuse-ping", "Refuse pings at power-on with this code: 0x81, 0x82, 0x83 or 0xFF.", "code"},
         [](const QString &text, JoystickSettings &s) {
             int code = 0;
             if (!readNumber(text, 0, 255, code) || (code != 0x81 && code != 0x82 && code != 0x83 && code != 0xFF))
                 return false;
             s.faults.pingRefusal = quint8(code);
             return true;
         }},
    };
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("joystick-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated joystick on the CAN bus named by %1 (default %2).\n"
        "Signal SIGUSR1 switches it off, SIGUSR2 on again (pkill -USR1 joystick-sim).")
            .arg(QLatin1String(BusChoice::variable), QLatin1String(BusChoice::defaultBus)));
    parser.addHelpOption();
    const QList<Option> options = valueOptions();
    for (const Option &o : options)
        parser.addOption(o.option);
    const QCommandLineOption estop("estop", "Report an emergency stop (the default).");
    const QCommandLineOption noEstop("no-estop", "Report no emergency stop.");
    const QCommandLineOption pinet("pinet", "Report PiNet.");
    const QCommandLineOption still("still", "Keep the stick at rest instead of moving it in a slow pattern.");
    const QCommandLineOption emptyProfile("empty-profile", "Start with no stored profile.");
    const QCommandLineOption failCompensation("fail-compensation", "Fail every compensation table.");
    const QCommandLineOption denySessions("deny-sessions", "Deny every profile session.");
    const QCommandLineOption off("off", "Start switched off.");
    parser.addOptions({estop, noEstop, pinet, still, emptyProfile, failCompensation, denySessions, off});
    parser.process(app);

    JoystickSettings settings;
    for (const Option &o : options) {
        if (parser.isSet(o.option) && !o.apply(parser.value(o.option), settings)) {
            QTextStream(stderr) << "joystick-sim: bad value for --" << o.option.names().first() << ": "
                                << parser.value(o.option) << "\n";
            return 2;
        }
    }
    settings.eStop = !parser.isSet(noEstop);
    settings.piNet = parser.isSet(pinet);
    if (parser.isSet(emptyProfile))
        settings.profile = {};
    settings.faults.failCompensation = parser.isSet(failCompensation);
    settings.faults.denySessions = parser.isSet(denySessions);
    settings.poweredAtStart = !parser.isSet(off);

    JoystickSim sim(settings);
    if (!sim.start()) {
        QTextStream(stderr) << "joystick-sim: " << BusChoice::fromEnvironment().describe(sim.errorText()) << "\n";
        return 1;
    }
    if (!parser.isSet(still))
        sim.playScript(StickScript::wander());
    switchPowerOnSignals(sim);
    QTextStream(stdout) << "joystick-sim: node 0x" << QString::number(settings.node, 16).toUpper()
                        << " firmware " << settings.firmware.text() << " on "
                        << BusChoice::fromEnvironment().text() << Qt::endl;
    return app.exec();
}
