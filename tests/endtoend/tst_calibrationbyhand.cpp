#include "BusProgram.h"
#include "CalibrationMaster.h"
#include "Clock.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "PrivateBus.h"
#include "RunningClock.h"
#include "TVrHPTimer.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"
#include "ui_MainForm.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <map>

using namespace JoystickProtocol;

namespace {

constexpr int Bound = 30000; // generous: the bus is real, the machine may be busy
constexpr int Node = 0x31;
constexpr quint32 InputFrame = 0xFF1800 | Node;

QString program(const char *name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

// joystick-ctl with these words; its standard output, or nothing when it failed.
std::optional<QString> ctl(const QStringList &words)
{
    QProcess p;
    p.start(program("joystick-ctl"), words);
    if (!p.waitForFinished(Bound) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << "joystick-ctl" << words << p.readAllStandardError();
        return std::nullopt;
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The joystick-sim program with the settings scripts/run gives it, broadcasting faster so that
// the test waits less; ended when the test is done with it.
struct SimProcess
{
    SimProcess()
    {
        process.start(program("joystick-sim"), {"--interval", "5"});
    }
    ~SimProcess()
    {
        process.terminate();
        if (!process.waitForFinished(Bound))
            process.kill();
    }
    bool announced()
    {
        QByteArray out;
        return QTest::qWaitFor([&] {
            out += process.readAllStandardOutput();
            return process.state() == QProcess::Running && out.contains("joystick-ctl");
        }, Bound);
    }
    QProcess process;
};

// Like QTest::qWaitFor, but back as soon as an event came instead of every 10 ms: the test
// waits for thousands of replies.
template <typename Condition>
bool waitUntil(Condition condition)
{
    const QDeadlineTimer deadline(Bound);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// What a technician does on each page: the stick position the page asks for ("max", "min" or
// "centre"; empty: leave it) and whether the page waits for Next.
QString stickFor(int page, int subStep)
{
    switch (page) {
    case 11: case 20: return QStringLiteral("max");
    case 12: case 22: return QStringLiteral("min");
    case 25: return QStringLiteral("centre");
    case 28: return subStep <= 1 ? QStringLiteral("max") : QStringLiteral("min");
    case 30: return subStep == 0 ? QStringLiteral("min") : QStringLiteral("max"); // one slow sweep
    default: return {};
    }
}

bool waitsForNext(int page, int subStep)
{
    return (page == 10 && subStep == 1) || (page == 25 && subStep == 2) || (page == 26 && subStep == 0);
}

QString axisName(int axis)
{
    return QString(QChar(u'x' + axis));
}

QString mailboxText(const TTransMain &c)
{
    static const QStringList states{"idle", "queued", "sent", "answered"};
    const QString state = states.value(c.RequestState, QString::number(c.RequestState));
    return QStringLiteral("%1, command %2 arg %3 to node 0x%4, queued %5 ms ago, time-out %6 ms")
        .arg(state)
        .arg(c.RequestCommand)
        .arg(c.RequestArg)
        .arg(c.RequestNode, 2, 16, QLatin1Char('0'))
        .arg(Clock::GetTickCount() - c.RequestStarted)
        .arg(c.RequestTimeout);
}

} // namespace

// Every sensor of the default simulated joystick calibrated from the power cycle to the
// wizard's last page, steered only through joystick-ctl as the README tells a user. The test
// ticks the wizard and its request engine itself, so that it waits only for the bus.
class TestCalibrationByHand : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { PrivateBus::use(); }
    void everySensorToTheLastPage();

private:
    bool steer(int axis, const QString &position);
    // The joystick counts the table's sections from where the stick is when the request reaches
    // it, over a bus that may lag behind joystick-ctl: a person sweeps once it has.
    bool waitForTable(int axis);
    void powerCycle();
    // The request in the mailbox sent, answered and decoded, as the engine's timer and the
    // reader would do a little later; false when the joystick does not answer.
    bool settleRequest();
    // Two more broadcasts taken in, so that the live readings show what happened before.
    bool takeBroadcasts();
    void tick();
    // What a maintainer needs to tell a lost request, a lost reply and a missed sweep apart.
    QString report(const QString &what) const;

    std::map<int, QString> held;
    QStringList pages;
};

bool TestCalibrationByHand::steer(int axis, const QString &position)
{
    if (held[axis] == position)
        return true;
    if (!ctl({"hold", QString(QChar(u'x' + axis)), position}))
        return false;
    held[axis] = position;
    return takeBroadcasts();
}

bool TestCalibrationByHand::waitForTable(int axis)
{
    const QString building = QStringLiteral("compensation: building the %1 table").arg(axisName(axis));
    return QTest::qWaitFor([&] {
        const std::optional<QString> status = ctl({"status"});
        return status && status->contains(building);
    }, Bound);
}

QString TestCalibrationByHand::report(const QString &what) const
{
    const TMasterForm &w = *MasterForm;
    const std::optional<QString> status = ctl({"status"});
    return QStringLiteral("%1\npages: %2\nwizard: page %3 sub-step %4, sensor %5 of %6, CompModeOn %7, "
                          "CompStatus %8, SectionMask 0x%9\nmailbox: %10\njoystick: %11")
        .arg(what, pages.join(' '))
        .arg(w.Tag)
        .arg(w.SubStep)
        .arg(w.SensorIndex)
        .arg(w.SensorCount)
        .arg(w.CompModeOn)
        .arg(w.CompStatus)
        .arg(w.SectionMask, 4, 16, QLatin1Char('0'))
        .arg(mailboxText(*TransMain), status ? status->trimmed().replace('\n', QStringLiteral("; ")) : "no answer");
}

void TestCalibrationByHand::tick()
{
    MasterForm->CalibrationTimerHighPrecisionTimer();
    MasterForm->CalibrationTimer->setEnabled(false);
}

bool TestCalibrationByHand::settleRequest()
{
    TTransMain &c = *TransMain;
    for (;;) {
        switch (c.RequestState) {
        case REQUEST_IDLE:
            return true;
        case REQUEST_QUEUED:
            c.ReadDeviceParametrsNumberTimerTimer(nullptr);
            break;
        case REQUEST_SENT:
            // The table is answered only once the stick has passed every section.
            if (c.RequestCommand == CMD_BUILD_COMPENSATION)
                return true;
            if (!waitUntil([&] { c.ReadFrames(); return c.RequestState != REQUEST_SENT; }))
                return false;
            break;
        default:
            if (c.RequestCommand == CMD_PING)
                return true; // the wizard reads its ping's reply itself
            c.ReadDeviceParametrsNumberTimerTimer(nullptr);
            break;
        }
    }
}

bool TestCalibrationByHand::takeBroadcasts()
{
    auto revision = [] {
        for (const ListViewMessageStatus &row : TransMain->FrameStatusList)
            if ((row.Frame.ID & 0xFFFFFF) == InputFrame)
                return row.Revision;
        return quint64(0);
    };
    for (int k = 0; k < 2; ++k) {
        const quint64 before = revision();
        if (!waitUntil([&] { TransMain->ReadFrames(); return revision() != before; }))
            return false;
    }
    return true;
}

// Off and on again while the wizard's first pages wait for it.
void TestCalibrationByHand::powerCycle()
{
    QCOMPARE(MasterForm->Tag, 0);
    QVERIFY(ctl({"off"}));
    Clock::advance(1000); // the main window calls a joystick silent for a second absent
    QTRY_COMPARE_WITH_TIMEOUT(MForm->Nodes[1].State, 0, Bound);
    tick();
    QCOMPARE(MasterForm->Tag, 2);
    QVERIFY(ctl({"on"}));
    // Page 2 pings on every tick until it sees a reply: one that the request engine took first
    // (its timer may still run for the main window's request) is not seen, and it pings again.
    for (int t = 0; t < 100 && MasterForm->Tag == 2; ++t) {
        tick();
        QVERIFY(settleRequest());
    }
    QCOMPARE(MasterForm->Tag, 3);
}

void TestCalibrationByHand::everySensorToTheLastPage()
{
    RunningClock clock;
    BusProgram tarvix;
    QVERIFY(tarvix.activate());
    SimProcess sim;
    QVERIFY(sim.announced());
    QTRY_COMPARE_WITH_TIMEOUT(MForm->JoystickInfo.AxesMask, quint16(0x07), Bound);
    QTRY_VERIFY_WITH_TIMEOUT(MForm->ui->Button7->isEnabled(), Bound);

    MForm->ui->Button7->click();
    QVERIFY(MasterForm->isVisible());
    MasterForm->CalibrationTimer->setEnabled(false);
    powerCycle();
    if (QTest::currentTestFailed())
        return;

    pages = QStringList{"0", "2", "3"};
    int trims = 0; // VOQ writes of the centre page
    auto finished = [] { return MasterForm->Tag == 0 && MasterForm->SubStep == 1; };
    for (int t = 0; t < 5000 && !finished(); ++t) {
        const int page = MasterForm->Tag;
        const int subStep = MasterForm->SubStep;
        const int sensor = MasterForm->SensorIndex;
        if (page >= 10 && page < 39 && sensor >= 0 && sensor < MasterForm->SensorCount) {
            // The sensors get their axes from the main window's identification poll.
            QTRY_VERIFY_WITH_TIMEOUT(MForm->Sensors[size_t(sensor)].Axis >= 0, Bound);
            const int axis = MForm->Sensors[size_t(sensor)].Axis;
            const QString position = stickFor(page, subStep);
            if (page == 30 && subStep == 1 && held[axis] != position && !waitForTable(axis))
                QFAIL(qPrintable(report(QStringLiteral("the joystick never began the table"))));
            if (!position.isEmpty() && !steer(axis, position))
                QFAIL(qPrintable(report(QStringLiteral("the stick did not move to %1").arg(position))));
        }
        // The engine's timer ends what the main window asked meanwhile long before a person
        // presses Next or the page ticks again; a page asks some things only once.
        if (!settleRequest())
            QFAIL(qPrintable(report(QStringLiteral("the main window's request went unanswered"))));
        if (waitsForNext(page, subStep)) {
            QVERIFY2(MasterForm->ui->NextButton->isVisible(), qPrintable(QString::number(page)));
            Clock::advance(quint32(QApplication::doubleClickInterval())); // not a double click
            MasterForm->ui->NextButton->click();
        }
        tick();
        trims += page == 25 && TransMain->RequestState == REQUEST_QUEUED && TransMain->RequestCommand == CMD_WRITE_PARAM;
        if (!settleRequest())
            QFAIL(qPrintable(report(QStringLiteral("no answer on page %1 sub-step %2").arg(page).arg(subStep))));
        if ((page == 25 || page == 28 || page == 30) && !takeBroadcasts())
            QFAIL(qPrintable(report(QStringLiteral("no broadcasts"))));
        if (pages.last() != QString::number(MasterForm->Tag))
            pages << QString::number(MasterForm->Tag);
    }
    if (!finished())
        QFAIL(qPrintable(report(QStringLiteral("the wizard did not reach its end"))));

    const QString sensorPages = QStringLiteral("11 12 13 20 22 24 25 26 27 28");
    QCOMPARE(pages.join(' '), QStringLiteral("0 2 3 4 10 %1 10 %1 30 10 %1 10 39 0").arg(sensorPages));
    QVERIFY(MasterForm->ui->Label2->text().contains("Congratulations!"));
    for (int s = 0; s < 3; ++s)
        QCOMPARE(MForm->Sensors[size_t(s)].Calibrated, 1);
    // Held at the ends, every sensor got a VOQ at which it reads 512 at rest: the centre page
    // had nothing to trim but a reading or two taken while a loaded machine still moved the stick
    // to the centre (a wrong VOQ takes dozens of trims).
    QVERIFY2(trims <= 4, qPrintable(QString::number(trims)));
    const std::optional<QString> status = ctl({"status"});
    QVERIFY(status);
    QVERIFY2(status->contains("mode: operation"), qPrintable(*status));
    QVERIFY2(tarvix.messages.messages.isEmpty(), qPrintable(tarvix.messages.texts().join('\n')));
}

QTEST_MAIN(TestCalibrationByHand)
#include "tst_calibrationbyhand.moc"
