// joystick-sim: a simulated joystick on the CAN bus that TARVIX_CAN names (Qt's virtual bus when
// unset), so that Tarvix shows a live joystick without hardware.
#include "BusChoice.h"
#include "ControlServer.h"
#include "JoystickSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <functional>
#include <unistd.h>

namespace {

// The VOQ that the calibration wizard computes for a sensor measured at both ends of its axis
// with the default clamp voltages: with it the centre page is satisfied at once.
constexpr int CalibratedRestVoq = 12559;

// Self-pipe between the signal handler and the event loop: the handler writes to index 1 and the
// notifier reads index 0. Both stay -1 until handleSignals opens the pipe.
int signalPipe[2] = {-1, -1};

// Runs inside the signal handler, so it does nothing but write the signal number as one byte. If
// the write fails, the signal is dropped.
void forwardSignal(int number)
{
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGUSR1 switches the joystick off and SIGUSR2 on again; SIGTERM and SIGINT end the program
// cleanly. The handler only writes to a pipe; the work happens in the event loop.
void handleSignals(JoystickSim &sim)
{
    // Without a pipe no handler is installed, so the signals keep their default actions.
    if (::pipe(signalPipe) != 0)
        return;
    // Parented to sim, so the notifier is destroyed together with the simulator.
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &sim);
    QObject::connect(notifier, &QSocketNotifier::activated, &sim, [&sim] {
        char byte = 0;
        // Each activation reads one byte, which is one forwarded signal.
        if (::read(signalPipe[0], &byte, 1) != 1)
            return;
        // Any other byte comes from SIGTERM or SIGINT. These quit the event loop, so main returns
        // through app.exec().
        if (byte == SIGUSR1)
            sim.powerOff();
        else if (byte == SIGUSR2)
            sim.powerOn();
        else
            QCoreApplication::quit();
    });
    // The handlers are installed only after the pipe exists, because forwardSignal writes to
    // signalPipe[1].
    for (int number : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT})
        std::signal(number, forwardSignal);
}

// Pairs a command-line option with the function that stores its value in JoystickSettings. apply
// returns false on a bad value, and main answers that with exit code 2.
struct Option
{
    QCommandLineOption option;
    std::function<bool(const QString &, JoystickSettings &)> apply;
};

// Base 0 accepts decimal, 0x hex and leading-zero octal. out changes only on success, so a
// rejected value leaves the default untouched.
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
    // The text is range-checked as an int and then converted to the field's type T. For example,
    // --node 0x31 stores 49 in node.
    return [=](const QString &text, JoystickSettings &s) {
        int value = 0;
        if (!readNumber(text, low, high, value))
            return false;
        s.*field = T(value);
        return true;
    };
}

// Kept in one list so that main can register every value option and later apply each one in the
// same loop.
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
        {{"rest-voq", QStringLiteral("VOQ at which the sensors read 512 at rest (default %1, what the calibration "
                                     "wizard computes from full deflections). A sensor holds its VOQ within %2 of it: "
                                     "a VOQ written beyond reads back as the nearest end (0x300F as 0x%3).")
                          .arg(CalibratedRestVoq)
                          .arg(JoystickDevice::VoqSpan)
                          .arg(CalibratedRestVoq - JoystickDevice::VoqSpan, 0, 16),
          "value"},
         number(&JoystickSettings::restVoq, 0, 65535)},
        {{"firmware", "Firmware version, such as 1.B.3.007 (the default).", "version"},
         [](const QString &text, JoystickSettings &s) {
             // Text that FirmwareVersion rejects leaves the default firmware in place and fails
             // the option.
             const std::optional<FirmwareVersion> version = FirmwareVersion::fromText(text);
             if (version)
                 s.firmware = *version;
             return version.has_value();
         }},
        {{"refuse-ping", "Refuse pings at power-on with this code: 0x81, 0x82, 0x83 or 0xFF.", "code"},
         [](const QString &text, JoystickSettings &s) {
             int code = 0;
             // Only the four codes named in the help pass. Zero and any other byte fail the
             // option.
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
        "Unless --still, it moves every axis to one end, the centre and the other end, resting %3 s at\n"
        "each end and %4 s at the centre.\n"
        "While it runs, joystick-ctl steers it: holds an axis at an end or the centre, releases it,\n"
        "switches the joystick off and on (joystick-ctl --help). Signal SIGUSR1 also switches it off,\n"
        "SIGUSR2 on again.")
            .arg(QLatin1String(BusChoice::variable), QLatin1String(BusChoice::defaultBus))
            .arg(StickScript::TourEndMs / 1000)
            .arg(StickScript::TourCentreMs / 1000));
    parser.addHelpOption();
    // Kept in a variable because the same Option objects are used both to register the options and
    // to read their values after process().
    const QList<Option> options = valueOptions();
    for (const Option &o : options)
        parser.addOption(o.option);
    // eStop is on unless --no-estop is given, whether or not --estop appears.
    const QCommandLineOption estop("estop", "Report an emergency stop (the default).");
    const QCommandLineOption noEstop("no-estop", "Report no emergency stop.");
    const QCommandLineOption pinet("pinet", "Report PiNet.");
    const QCommandLineOption still("still", "Keep the stick at rest instead of touring the ends and the centre.");
    const QCommandLineOption emptyProfile("empty-profile", "Start with no stored profile.");
    const QCommandLineOption failCompensation("fail-compensation", "Fail every compensation table.");
    const QCommandLineOption refuseCompensationMode("refuse-compensation-mode", "Refuse to enter compensation mode.");
    const QCommandLineOption refuseLimits("refuse-limits", "Refuse every output limit.");
    const QCommandLineOption denySessions("deny-sessions", "Deny every profile session.");
    const QCommandLineOption failSaves("fail-saves", "Answer every save with an error.");
    const QCommandLineOption off("off", "Start switched off.");
    parser.addOptions({estop, noEstop, pinet, still, emptyProfile, failCompensation, refuseCompensationMode,
                       refuseLimits, denySessions, failSaves, off});
    parser.process(app);

    JoystickSettings settings;
    // Set before the options are applied, so --rest-voq can override it.
    settings.restVoq = CalibratedRestVoq;
    for (const Option &o : options) {
        // Stops at the first bad value and names the option by its first name.
        if (parser.isSet(o.option) && !o.apply(parser.value(o.option), settings)) {
            QTextStream(stderr) << "joystick-sim: bad value for --" << o.option.names().first() << ": "
                                << parser.value(o.option) << "\n";
            return 2;
        }
    }
    settings.eStop = !parser.isSet(noEstop);
    settings.piNet = parser.isSet(pinet);
    // Replaces the profile that JoystickSettings starts with by a value-initialised, empty one.
    if (parser.isSet(emptyProfile))
        settings.profile = {};
    settings.faults.failCompensation = parser.isSet(failCompensation);
    settings.faults.refuseCompensationMode = parser.isSet(refuseCompensationMode);
    settings.faults.refuseLimits = parser.isSet(refuseLimits);
    settings.faults.denySessions = parser.isSet(denySessions);
    // Every save is then answered with the sensor-issue status; without the option the field is 0.
    settings.faults.saveError = parser.isSet(failSaves) ? SimProtocol::STATUS_SENSOR_ISSUE : 0;
    settings.poweredAtStart = !parser.isSet(off);

    const QString bus = BusChoice::fromEnvironment().text();
    JoystickSim sim(settings);
    ControlServer control(sim, bus);
    QString error;
    // The control server listens before the bus starts, so a name already in use ends the program
    // with code 3 before it appears on the bus.
    if (!control.listen(ControlSocket::nameFor(bus, settings.node), &error)) {
        QTextStream(stderr) << "joystick-sim: " << error << "\n";
        return 3;
    }
    // A bus that cannot start ends with code 1, and the error is described in terms of the chosen
    // bus.
    if (!sim.start()) {
        QTextStream(stderr) << "joystick-sim: " << BusChoice::fromEnvironment().describe(sim.errorText()) << "\n";
        return 1;
    }
    // Without --still the looping tour runs from the start with its default timings.
    if (!parser.isSet(still))
        sim.playScript(StickScript::tour());
    // Comes after sim has started. The lambda captures sim by reference, which stays valid because
    // sim lives until main returns.
    handleSignals(sim);
    // Qt::endl flushes, so both lines appear at once even when stdout is a pipe.
    QTextStream(stdout) << "joystick-sim: node 0x" << QString::number(settings.node, 16).toUpper()
                        << " firmware " << settings.firmware.text() << " on " << bus << "\n"
                        << "joystick-sim: steer it with joystick-ctl (control socket @" << control.name() << ")"
                        << Qt::endl;
    // A quit caused by SIGTERM or SIGINT makes exec return, and its code becomes the program's
    // exit code.
    return app.exec();
}
