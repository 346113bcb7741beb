/*
 * Watches a MonkeyWorld run and keeps the first broken rule, with its time. The constructor
 * installs three world callbacks (each request, each reply, after each step) and a connection on
 * the calibration wizard's Exit button; the destructor removes all four, so the world never calls
 * into a destroyed object. Requests check the target of writes and saves and record per-sensor
 * write times. Replies record save acknowledgements and the profile's last entry. The after-step
 * hook tracks wizard closures, the deadline for main-window requests and the congratulations text,
 * while Person's calls (launched, exit aimed, asked) reset or arm that state.
 */
#include "Invariants.h"

#include "CalibrationMaster.h"
#include "MainForm.h"
#include "ProfileMaster.h"
#include "THTMLabel.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"

#include <QPushButton>

using namespace SimProtocol;

namespace {

// Sensor pages are the calibration wizard's Tag values 10 to 29 inclusive.
constexpr int FirstSensorPage = 10;
constexpr int LastSensorPage = 29;
constexpr int SkippedMark = 10; // Calibrated of a sensor whose axis was skipped
// A reply's status byte for a sensor is this plus the sensor index, so sensor 3 reported OK reads
// 0x23.
constexpr quint8 StatusSensorOk = 0x20;

// Renders bytes as upper-case two-digit hex separated by spaces, e.g. {0x0A, 0xFF} becomes "0A
// FF".
QString bytes(const Payload &data)
{
    QStringList parts;
    for (quint8 b : data)
        parts << QString::number(b, 16).rightJustified(2, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}

bool sensorOk(const Payload &reply, int sensor)
{
    return reply[6] == StatusSensorOk + sensor;
}

} // namespace

Invariants::Invariants(MonkeyWorld &world, Log log)
    : m_world(world), m_log(std::move(log)), m_trace(qEnvironmentVariableIsSet("TARVIX_MONKEY_TRACE"))
{
    world.onRequest = [this](const MonkeyWorld::Request &r) { onRequest(r); };
    world.onReply = [this](const Payload &reply, bool captured) { onReply(reply, captured); };
    world.afterEach = [this] { afterEach(); };
    // Person sets the Space flag only around its key click, so an Exit click while the flag is up
    // came from that Space press.
    m_exitWatch = QObject::connect(MasterForm->ui->ExitButton, &QPushButton::clicked, [this] {
        if (m_spaceAimedAtNext)
            fail(QStringLiteral("a Space press meant for Next pressed Exit (calibration page %1)")
                     .arg(MasterForm->Tag));
    });
}

Invariants::~Invariants()
{
    QObject::disconnect(m_exitWatch);
    m_world.onRequest = {};
    m_world.onReply = {};
    m_world.afterEach = {};
}

void Invariants::fail(const QString &what)
{
    // Only the first violation is stored and logged; later ones are dropped.
    if (!m_failure.isEmpty())
        return;
    m_failure = QStringLiteral("t=%1 ms: %2").arg(m_world.now()).arg(what);
    m_log(QStringLiteral("VIOLATION: ") + what);
}

void Invariants::calibrationLaunched()
{
    // A new calibration forgets earlier write and save times, so writes from a previous run do not
    // demand saves in this one.
    m_lastWrite.fill(std::nullopt);
    m_lastSaveAck.fill(std::nullopt);
    m_congratulated = false;
}

void Invariants::profileLaunched()
{
    m_lastEntryAcknowledged = false;
}

void Invariants::exitAimed(bool onCalibration)
{
    // Index 0 is the calibration wizard and index 1 the profile wizard.
    m_exitAimed[onCalibration ? 0 : 1] = true;
}

void Invariants::mainWindowAsked()
{
    // Only the first asking after a close starts the deadline; it stays set until a request
    // arrives or a wizard opens.
    if (m_closedAt && !m_askedAt)
        m_askedAt = m_world.now();
}

void Invariants::onRequest(const MonkeyWorld::Request &request)
{
    if (m_trace)
        m_log(QStringLiteral("request %1%2")
                  .arg(bytes(request.data), request.heard ? QString() : QStringLiteral(" (unheard)")));
    // Any request after a close meets the rule: the delay is logged and the deadline is disarmed.
    if (m_closedAt) {
        m_log(QStringLiteral("main window's request %1 on the bus %2 ms after the close")
                  .arg(bytes(request.data))
                  .arg(request.at - *m_closedAt));
        m_closedAt.reset();
        m_askedAt.reset();
    }
    checkWriteTarget(request);
}

void Invariants::checkWriteTarget(const MonkeyWorld::Request &request)
{
    const quint8 command = request.data[0];
    const int selected = request.selectedBefore;
    // Only write-parameter and save commands that a powered joystick heard, with a valid selected
    // sensor (0 to 5), are checked.
    if ((command != CMD_WRITE_PARAM && command != CMD_SAVE) || !request.heard || selected < 0 || selected >= Sensors)
        return;
    // A write time is recorded before the page check, and only when the reply confirms that
    // sensor, so confirmed writes made outside sensor pages still count for the congratulations
    // check.
    if (request.reply && sensorOk(*request.reply, selected) && command == CMD_WRITE_PARAM)
        m_lastWrite[size_t(selected)] = request.at;
    const TMasterForm &wizard = *MasterForm;
    // Target checks apply only while the wizard is visible and on a sensor page.
    if (!wizard.isVisible() || wizard.Tag < FirstSensorPage || wizard.Tag > LastSensorPage)
        return;
    const QString what =
        command == CMD_SAVE ? QStringLiteral("save") : QStringLiteral("write of slot %1").arg(request.data[1]);
    // The target must be the sensor the page names and must not carry the skipped mark; a mismatch
    // is reported first.
    if (selected != wizard.SensorIndex)
        fail(QStringLiteral("%1 went to sensor %2 while page %3 (sub-step %4) names sensor %5")
                 .arg(what)
                 .arg(selected)
                 .arg(wizard.Tag)
                 .arg(wizard.SubStep)
                 .arg(wizard.SensorIndex));
    else if (MForm->Sensors[size_t(selected)].Calibrated == SkippedMark)
        fail(QStringLiteral("%1 went to sensor %2, whose axis the user skipped (page %3, sub-step %4)")
                 .arg(what)
                 .arg(selected)
                 .arg(wizard.Tag)
                 .arg(wizard.SubStep));
}

void Invariants::onReply(const Payload &reply, bool captured)
{
    if (m_trace)
        m_log(QStringLiteral("reply %1%2").arg(bytes(reply), captured ? QString() : QStringLiteral(" (not taken)")));
    if (!captured)
        return;
    const quint8 command = reply[0];
    // Maps status 0x20 to 0x25 onto sensors 0 to 5; any other status on a save reply is ignored.
    if (command == CMD_SAVE && reply[6] >= StatusSensorOk && reply[6] < StatusSensorOk + Sensors)
        m_lastSaveAck[size_t(reply[6] - StatusSensorOk)] = m_world.now();
    // The profile counts as finished only when a captured entry reply has the axis-OK status and
    // the last-entry code.
    if (command == CMD_PROFILE_ENTRY && reply[6] == STATUS_AXIS_OK && reply[7] == CODE_LAST_ENTRY)
        m_lastEntryAcknowledged = true;
}

void Invariants::afterEach()
{
    // Switched off, the joystick forgets what it was not told to save.
    if (!m_world.joystick().powered())
        m_lastWrite.fill(std::nullopt);
    noteWindows();
    checkCongratulations();
    // With a request pending since the ask at t=5000, the first step after t=7000 reports a
    // violation.
    if (m_closedAt && m_askedAt && m_world.now() > *m_askedAt + RequestsBackWithinMs)
        fail(QStringLiteral("no request of the main window reached the bus within %1 ms of asking after %2 at t=%3")
                 .arg(RequestsBackWithinMs)
                 .arg(m_closedHow)
                 .arg(*m_closedAt));
}

// Windows that closed, and the pages they showed.
void Invariants::noteWindows()
{
    const bool calibration = MasterForm->isVisible();
    const bool profile = ProfMasterForm->isVisible();
    // A page is logged only when it differs from the page seen at the last step.
    if (calibration && MasterForm->Tag != m_calibrationPage)
        m_log(QStringLiteral("calibration page %1").arg(MasterForm->Tag));
    if (profile && ProfMasterForm->Tag != m_profilePage)
        m_log(QStringLiteral("profile page %1").arg(ProfMasterForm->Tag));

    QString closed;
    // A profile wizard that closed without an aimed Exit and before the last entry was
    // acknowledged ended by itself, which is a violation; the aim flag is cleared on every close.
    if (m_profileShown && !profile) {
        closed = QStringLiteral("the profile wizard's close on page %1").arg(m_profilePage);
        if (!m_exitAimed[1] && !m_lastEntryAcknowledged)
            fail(QStringLiteral("the profile wizard ended by itself before the joystick acknowledged its last entry"));
        m_exitAimed[1] = false;
    }
    if (m_calibrationShown && !calibration) {
        closed = QStringLiteral("the calibration wizard's close on page %1").arg(m_calibrationPage);
        m_exitAimed[0] = false;
    }
    m_calibrationShown = calibration;
    m_profileShown = profile;
    // A hidden wizard's page becomes -1, so reopening on the same page logs it again.
    m_calibrationPage = calibration ? MasterForm->Tag : -1;
    m_profilePage = profile ? ProfMasterForm->Tag : -1;
    // While either wizard is visible, no close deadline is armed.
    if (calibration || profile) {
        m_closedAt.reset(); // a wizard open again may hold the mailbox by right
        m_askedAt.reset();
        return;
    }
    // Nothing closed during this step, so there is nothing to arm.
    if (closed.isEmpty())
        return;
    const TTransMain &can = *TransMain;
    // The table's build is answered only when the table is done: its request keeps the mailbox
    // for its own, long time-out.
    if (can.RequestState != 0 && can.RequestCommand == CMD_BUILD_COMPENSATION)
        return;
    // The close time is set but the ask time is cleared, so the deadline only starts once the
    // person asks.
    m_closedAt = m_world.now();
    m_askedAt.reset();
    m_closedHow = closed
                  + QStringLiteral(" (mailbox state %1, command %2)").arg(can.RequestState).arg(can.RequestCommand);
    m_log(QStringLiteral("closed: ") + m_closedHow);
}

void Invariants::checkCongratulations()
{
    const bool shown = MasterForm->isVisible()
                       && MasterForm->ui->Label2->text().contains(QLatin1String("successfully calibrated"));
    // The check runs only on the step the text first appears; m_congratulated follows the previous
    // state, so text that stays does not re-check and hidden text re-arms.
    if (!shown || m_congratulated) {
        m_congratulated = shown;
        return;
    }
    m_congratulated = true;
    for (int s = 0; s < Sensors; ++s) {
        // Only sensors with Calibrated exactly 1 are checked; any other value is passed over.
        if (MForm->Sensors[size_t(s)].Calibrated != 1)
            continue; // skipped: not claimed calibrated
        const auto &write = m_lastWrite[size_t(s)];
        const auto &ack = m_lastSaveAck[size_t(s)];
        // A write at 4000 with an acknowledgement at 3500 fails, and one acknowledged at 4200
        // passes; equal times pass.
        if (write && (!ack || *ack < *write))
            fail(QStringLiteral("\"successfully calibrated\" shown while sensor %1's write at t=%2 was never "
                                "acknowledged saved")
                     .arg(s)
                     .arg(*write));
    }
}
