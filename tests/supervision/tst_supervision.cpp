/*
 * Drives the CAN window's supervision by firing its three timers by hand: ConnectionTimer watches
 * for frames, ReconTimer re-initialises the chosen adapter once a driver error has set its Tag,
 * and IniTimer steps the auto-detection through hardware and baud-rate positions. Each test gets a
 * fresh ProtocolFixture in init. It may link the fake PCAN-Light libraries into the fixture's
 * directory and open them itself, so it can set what every fake call returns and read each fake's
 * journal. It then checks the combo positions, the status text, the adapter state and the recorded
 * message boxes. cleanup drops the fixture before it closes the libraries.
 */
#include "CalibrationMaster.h"
#include "FakeJournal.h"
#include "MainForm.h"
#include "ProtocolFixture.h"
#include "TransmissionStend.h"
#include "ui_TransmissionStend.h"

#include <QFile>
#include <QMessageBox>
#include <QtTest>

#include <dlfcn.h>
#include <memory>
#include <utility>

namespace {

using Attempt = std::pair<int, int>; // hardware and baud-rate positions
// Results the fakes are told to return; the window reports ParameterNotPermitted as "Error Number:
// 4000 Parameter not permitted", as reconnectionRetriesUntilSuccess checks.
constexpr int ParameterNotPermitted = 0x4000;
// A send answered with this result makes the window ask for a reconnection by setting ReconTimer's
// Tag to 1.
constexpr int BusOff = 0x10;
// Positions in cbbHws; installAll opens the libraries in the order of Libraries, so the same
// numbers index handles and journal (USB1 is PCAN_USB, DONGLE is PCAN_DNG).
enum Hw { ISA = 0, USB1 = 6, DONGLE = 9 };

// The shape of each PCAN-Light library the binding may load.
const std::pair<const char *, const char *> Libraries[] = {
    {"PCAN_ISA", "port"}, {"PCAN_2ISA", "port2"}, {"PCAN_PCI", "pnp"}, {"PCAN_2PCI", "pnp2"},
    {"PCAN_PCC", "pnp"},  {"PCAN_2PCC", "pnp2"},  {"PCAN_USB", "usb"}, {"PCAN_2USB", "usb2"},
    {"PCAN_DNP", "port"}, {"PCAN_DNG", "port"}};

} // namespace

// The watchdog, the reconnection and the auto-detection, with the program's windows and
// scriptable PCAN-Light libraries; the tests fire the timers themselves.
class TestSupervision : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProtocolFixture> f;
    // Handles of the opened fakes, in the order of Libraries. They are filled only by installAll,
    // so the tests that skip it run with no library in the directory, which the WithoutLibrary
    // tests rely on.
    QList<void *> handles;

    TTransMain &w() { return f->can(); }
    Ui::TTransMain &ui() { return *f->can().ui; }
    // The tests expect 0 once detection has failed, 1 while detecting or after an initialisation
    // without frames, and 2 once a frame has arrived.
    int adapterState() { return f->model().Nodes[0].State; }
    QString status() { return ui().ControllerStatus->text(); }

    // Every library the binding may load, answering every call but reads with result.
    void installAll(int result)
    {
        // Each name becomes a symbolic link in the fixture's directory to the fake variant built
        // for its kind of hardware, so the program finds a library under every name it may try.
        for (const auto &[name, variant] : Libraries) {
            const QString target = f->dir.filePath(QLatin1String(name) + QStringLiteral(".so"));
            QVERIFY(QFile::link(QStringLiteral(FAKE_PCAN_DIR "/%1.so").arg(QLatin1String(variant)), target));
            // RTLD_NOW resolves every symbol at load time, so a fake that lacks a function fails
            // here rather than at its first call; the handle is kept so the test can reach
            // Fake_SetResult and Fake_Journal.
            void *handle = dlopen(QFile::encodeName(target).constData(), RTLD_NOW);
            QVERIFY2(handle, dlerror());
            handles.append(handle);
        }
        // Runs only after every library is open, because setResult reaches just the handles
        // collected so far.
        setResult(result);
    }
    void setResult(int result)
    {
        // Sets the same result in every opened fake; per installAll's comment, every later call
        // but reads returns it until the next setResult.
        for (void *handle : handles)
            reinterpret_cast<FakeSetResultFn>(dlsym(handle, "Fake_SetResult"))(result);
    }
    FakeJournal &journal(int library)
    {
        // library is a position in handles, so journal(USB1) reads the journal of PCAN_USB.
        return *reinterpret_cast<FakeJournalFn>(dlsym(handles.at(library), "Fake_Journal"))();
    }
    // Moves each combo and then calls its change handler directly, brand first, then hardware,
    // then baud rate, so each handler sees the choices made before it.
    void choose(int hardware, int baudrate)
    {
        ui().BrandCB->setCurrentIndex(0);
        w().BrandCBChange(nullptr);
        ui().cbbHws->setCurrentIndex(hardware);
        w().cbbHwsChange(nullptr);
        ui().cbbBaudrates->setCurrentIndex(baudrate);
        w().cbbBaudratesChange(nullptr);
    }
    Attempt positions() { return {ui().cbbHws->currentIndex(), ui().cbbBaudrates->currentIndex()}; }
    // A frame with id 0x123 and no data; the tests show that it sets FrameSeen to 1, arms
    // ConnectionTimer at 2000 ms, shows "Connected" and sets the adapter state to 2.
    void receiveFrame() { f->receive(0x123, Bytes{}, 0); }

private slots:
    void init()
    {
        // A fresh fixture for every test, so timers, tags and recorded messages never carry over
        // from an earlier test.
        f = std::make_unique<ProtocolFixture>();
        QVERIFY(f->ready());
    }
    void cleanup()
    {
        // The fixture, and with it the window that may still use the fake libraries, goes before
        // the libraries are closed.
        f.reset();
        for (void *handle : handles)
            dlclose(handle);
        handles.clear();
    }

    void watchdog_data();
    void watchdog();
    void frameRearmsWatchdog();
    void reconnectionOnlyWhenWanted();
    void reconnectionRetriesUntilSuccess();
    void reconnectionAfterBusOffSend();
    void reconnectionWithoutLibrary();
    void detectionScansEveryCombination();
    void detectionFirstHardwareAnswers();
    void detectionWithoutLibrary();
    void watchdogDetectionAtDongle();
    void watchdogReinitialisesCurrentChoice();
    void activationOfTheWindow_data();
    void activationOfTheWindow();
    void returnFromOwnMessageBoxKeepsReconnection();
};

void TestSupervision::watchdog_data()
{
    QTest::addColumn<int>("frameSeen");
    QTest::newRow("frames had been seen") << 1;
    QTest::newRow("no frame since activation") << 0;
}

// One tick of ConnectionTimer disables it. With frames seen, it enables ReconTimer and leaves
// btnInitTag at 1. With none, it clears btnInitTag and starts the detection on IniTimer.
void TestSupervision::watchdog()
{
    QFETCH(int, frameSeen);
    w().btnInitTag = 1;
    w().FrameSeen = frameSeen;
    w().ConnectionTimer->setEnabled(true);
    w().ConnectionTimer->fire();
    QVERIFY(!w().ConnectionTimer->Enabled());
    QCOMPARE(w().ReconTimer->Enabled(), frameSeen != 0);
    QCOMPARE(w().IniTimer->Enabled(), frameSeen == 0);
    QCOMPARE(w().btnInitTag, frameSeen != 0 ? 1 : 0);
    QCOMPARE(w().IniTimer->Interval(), 2000); // the first detection tick comes after 2000 ms
}

void TestSupervision::frameRearmsWatchdog()
{
    // Only a frame arms the watchdog; activating the window alone leaves it off but clears
    // FrameSeen.
    QVERIFY(!w().ConnectionTimer->Enabled());
    w().FormActivate(nullptr);
    QCOMPARE(w().FrameSeen, 0);
    receiveFrame();
    QCOMPARE(w().FrameSeen, 1);
    QVERIFY(w().ConnectionTimer->Enabled());
    QCOMPARE(w().ConnectionTimer->Interval(), 2000);
    QCOMPARE(status(), QString("Connected"));
    QCOMPARE(adapterState(), 2);
}

// After frames stopped the reconnection timer ticks, but acts only when a driver error asked it.
void TestSupervision::reconnectionOnlyWhenWanted()
{
    installAll(0);
    choose(USB1, 2);
    w().btnInitClick(nullptr);
    QVERIFY(ui().btnRelease->isEnabled());
    receiveFrame();
    // Tag 0 means that no driver error has asked for a reconnection.
    w().ReconTimer->Tag = 0;
    w().ConnectionTimer->fire();
    QVERIFY(w().ReconTimer->Enabled());
    // The journal's call count must stay the same over three ticks: the timer keeps running but
    // never calls into the library.
    const int calls = journal(USB1).calls;
    for (int tick = 0; tick < 3; ++tick)
        w().ReconTimer->fire();
    QCOMPARE(journal(USB1).calls, calls);
    QVERIFY(w().ReconTimer->Enabled());
    QVERIFY(ui().btnRelease->isEnabled());
}

void TestSupervision::reconnectionRetriesUntilSuccess()
{
    installAll(ParameterNotPermitted);
    choose(USB1, 2);
    // With every fake failing, the first initialisation leaves btnInitTag at 0 and sets Tag to 1.
    w().btnInitClick(nullptr); // fails: a reconnection is wanted
    QCOMPARE(w().ReconTimer->Tag, 1);
    QCOMPARE(w().btnInitTag, 0);
    w().ReconTimer->setEnabled(true);

    // Each failing tick reports the error again, keeps Tag at 1 and keeps the timer running.
    // Clearing txtInfo first shows that the text comes from this tick.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        ui().txtInfo->setText(QString());
        w().ReconTimer->fire();
        QCOMPARE(ui().txtInfo->text(), QString("Error Number: 4000 Parameter not permitted "));
        QCOMPARE(w().ReconTimer->Tag, 1);
        QVERIFY(w().ReconTimer->Enabled());
    }
    // Once the fakes succeed, a single tick initialises, stops ReconTimer, clears Tag and shows no
    // message box.
    setResult(0);
    w().ReconTimer->fire();
    QVERIFY(ui().btnRelease->isEnabled());
    QVERIFY(!w().ReconTimer->Enabled()); // stopped by the successful initialisation
    QCOMPARE(w().ReconTimer->Tag, 0);
    QVERIFY(f->messages.messages.isEmpty());
}

// Connected, frames stopped, then a send ends bus-off: the next tick releases and initialises.
void TestSupervision::reconnectionAfterBusOffSend()
{
    installAll(0);
    choose(USB1, 2);
    w().btnInitClick(nullptr);
    receiveFrame();
    w().ConnectionTimer->fire();
    QVERIFY(w().ReconTimer->Enabled());

    // Frames have stopped and ReconTimer is ticking with Tag 0; the failed send is what makes the
    // next tick act.
    setResult(BusOff);
    w().btnWriteClick(nullptr);
    QCOMPARE(w().ReconTimer->Tag, 1);
    setResult(0);
    const int calls = journal(USB1).calls;
    w().ReconTimer->fire();
    QCOMPARE(journal(USB1).calls, calls + 3); // close, initialise, DLL version
    // txtInfo then names the hardware that was initialised again.
    QVERIFY(ui().txtInfo->text().startsWith("Active Hardware: USB 1-CH"));
    QVERIFY(ui().btnRelease->isEnabled());
    QVERIFY(!w().ReconTimer->Enabled());
    QCOMPARE(w().ReconTimer->Tag, 0);
}

void TestSupervision::reconnectionWithoutLibrary()
{
    // No installAll: the directory holds no library at all.
    choose(USB1, 2);
    w().ReconTimer->Tag = 1;
    w().ReconTimer->setEnabled(true);
    w().ReconTimer->fire();
    QCOMPARE(f->messages.messages.size(), 1);
    QCOMPARE(f->messages.messages[0].title, QString("Dl Version"));
    // One "Dl Version" box, then Tag is 0, so the second tick adds no further box.
    QCOMPARE(w().ReconTimer->Tag, 0); // the retries end here
    w().ReconTimer->fire();
    QCOMPARE(f->messages.messages.size(), 1);
}

void TestSupervision::detectionScansEveryCombination()
{
    installAll(ParameterNotPermitted);
    w().FrameSeen = 1;
    // A click resets both combos to position 0, clears FrameSeen and btnInitTag, and starts
    // IniTimer with a first tick after 2000 ms.
    QTest::mouseClick(ui().AutodetectButton, Qt::LeftButton);
    QCOMPARE(positions(), Attempt(0, 0));
    QCOMPARE(w().FrameSeen, 0);
    QCOMPARE(w().btnInitTag, 0);
    QVERIFY(w().IniTimer->Enabled());
    QCOMPARE(w().IniTimer->Interval(), 2000);

    QList<Attempt> tried;
    QStringList spinner;
    // The limit of 30 only bounds the loop. The scan makes 18 failing attempts, 9 baud positions
    // on ISA and then hardware 1 to 9 at baud position 8, and the tick after the last one finds
    // nothing left and disables IniTimer. Every tick sets the interval to 1000 ms.
    for (int tick = 0; tick < 30 && w().IniTimer->Enabled(); ++tick) {
        ui().txtInfo->setText(QString());
        w().IniTimer->fire();
        QCOMPARE(w().IniTimer->Interval(), 1000);
        if (!w().IniTimer->Enabled())
            break;
        tried << positions();
        spinner << status();
        QCOMPARE(ui().txtInfo->text(), QString("Error Number: 4000 Parameter not permitted "));
        QCOMPARE(adapterState(), 1);
    }
    QList<Attempt> expected;
    for (int baud = 0; baud <= 8; ++baud)
        expected << Attempt(ISA, baud);
    for (int hw = 1; hw <= DONGLE; ++hw)
        expected << Attempt(hw, 8);
    QCOMPARE(tried, expected);
    // The spinner has three phases, so the fourth status repeats the first.
    QCOMPARE(spinner.mid(0, 4), QStringList({"Detecting /", "Detecting -", "Detecting \\", "Detecting /"}));
    // The dongle's journal keeps the bit-timing value of the last attempt, at baud position 8.
    QCOMPARE(journal(DONGLE).btr0btr1, quint16(0x7F7F));
    QCOMPARE(status(), QString("Not detected"));
    QCOMPARE(adapterState(), 0);
    QVERIFY(ui().AutodetectButton->isEnabled());
    QVERIFY(!w().IniTimer->Enabled());
    QVERIFY(f->messages.messages.isEmpty());

    // A later detection: ticks of 1000 ms, and the spinner goes on from its last phase.
    const int phase = w().IniTimer->Tag;
    w().AutodetectButtonClick(nullptr);
    QCOMPARE(w().IniTimer->Interval(), 1000);
    w().IniTimer->fire();
    // IniTimer's Tag counts the spinner phase modulo 3, and a new detection goes on from it
    // instead of starting at 0.
    QCOMPARE(w().IniTimer->Tag, (phase + 1) % 3);
    QCOMPARE(positions(), Attempt(0, 0));
}

void TestSupervision::detectionFirstHardwareAnswers()
{
    installAll(0);
    // Every fake succeeds, so the first attempt, at ISA with baud position 0, already answers.
    w().AutodetectButtonClick(nullptr);
    w().IniTimer->fire();
    QVERIFY(ui().btnRelease->isEnabled());
    QVERIFY(!ui().AutodetectButton->isEnabled());
    QCOMPARE(positions(), Attempt(ISA, 0));
    QCOMPARE(journal(ISA).btr0btr1, quint16(0x0014)); // "1 MBit/sec"
    QCOMPARE(w().btnInitTag, 1);
    QCOMPARE(status(), QString("Detecting /"));
    QVERIFY(w().IniTimer->Enabled());

    const int calls = journal(ISA).calls;
    w().IniTimer->fire(); // ends the detection whatever the bus carries
    QCOMPARE(journal(ISA).calls, calls);
    QVERIFY(!w().IniTimer->Enabled());
    QCOMPARE(status(), QString("Detecting -"));
    // Detection ended without a frame, so the state stays 1 until receiveFrame sets it to 2.
    QCOMPARE(adapterState(), 1);
    receiveFrame();
    QCOMPARE(status(), QString("Connected"));
    QCOMPARE(adapterState(), 2);
}

void TestSupervision::detectionWithoutLibrary()
{
    w().AutodetectButtonClick(nullptr);
    w().IniTimer->fire();
    QCOMPARE(f->messages.messages.size(), 1);
    QCOMPARE(f->messages.messages[0].title, QString("Dl Version"));
    // The missing library is reported once, yet btnInitTag becomes 1 as after a success, so the
    // next tick ends the detection without a second box.
    QCOMPARE(w().btnInitTag, 1);
    w().IniTimer->fire();
    QVERIFY(!w().IniTimer->Enabled());
    QCOMPARE(status(), QString("Detecting -"));
    QCOMPARE(adapterState(), 1);
    QCOMPARE(f->messages.messages.size(), 1);
}

void TestSupervision::watchdogDetectionAtDongle()
{
    // Starting from the last hardware position, the first detection tick already ends with "Not
    // detected" and state 0.
    choose(DONGLE, 2);
    w().FrameSeen = 0;
    w().ConnectionTimer->fire();
    w().IniTimer->fire();
    QCOMPARE(status(), QString("Not detected"));
    QCOMPARE(adapterState(), 0);
    QVERIFY(!w().IniTimer->Enabled());
    QVERIFY(f->messages.messages.isEmpty()); // no attempt, so no missing-library box
}

// Frames stop soon after the window was activated: the first step initialises the current choice.
void TestSupervision::watchdogReinitialisesCurrentChoice()
{
    installAll(0);
    choose(USB1, 3);
    w().btnInitClick(nullptr);
    receiveFrame();
    // FormActivate clears FrameSeen, so the next watchdog tick takes the detection path and clears
    // btnInitTag.
    w().FormActivate(nullptr);
    const int calls = journal(USB1).calls;
    w().ConnectionTimer->fire();
    QCOMPARE(w().btnInitTag, 0);
    // The first detection tick initialises the current choice (USB1, 3) instead of starting at (0,
    // 0); the fake records the bit-timing value of baud position 3.
    w().IniTimer->fire();
    QCOMPARE(positions(), Attempt(USB1, 3));
    QCOMPARE(journal(USB1).calls, calls + 2); // initialise, DLL version
    QCOMPARE(journal(USB1).btr0btr1, quint16(0x031C));
    QCOMPARE(w().btnInitTag, 1);
    // With btnInitTag at 1, the next tick ends the detection.
    w().IniTimer->fire();
    QVERIFY(!w().IniTimer->Enabled());
}

void TestSupervision::activationOfTheWindow_data()
{
    // Steps: m the main window active, w the calibration wizard active, c the CAN window active,
    // b a message box active, - another program active, s the CAN window shown by the program,
    // h the CAN window hidden.
    QTest::addColumn<QString>("sequence");
    // runs is how many steps found FrameSeen cleared, that is, how often FormActivate ran.
    QTest::addColumn<int>("runs");
    QTest::newRow("opened from the main window") << "mc" << 1;
    QTest::newRow("back from its own message box") << "mcbc" << 1;
    QTest::newRow("back from another program") << "mc-c" << 1;
    QTest::newRow("message box, another program, back") << "mcb-bc" << 1;
    // Going back through the main window makes the CAN window its active form again, so "mcmc"
    // counts two runs, while a message box or another program in between counts none.
    QTest::newRow("closed and opened again") << "mcmc" << 2;
    QTest::newRow("reached from a wizard") << "wc" << 1;
    // Steps s and h stand for a show and a hide with no window manager giving the window the
    // activation; "mhshs" shows that every fresh show runs FormActivate again.
    QTest::newRow("shown without a window manager") << "mhs" << 1;
    QTest::newRow("shown, then activated by the window manager") << "mhsc" << 1;
    QTest::newRow("shown, closed, shown again without a window manager") << "mhshs" << 2;
}

// FormActivate runs when the window becomes the program's active form, not when it gets the
// activation back; each run clears FrameSeen.
void TestSupervision::activationOfTheWindow()
{
    QFETCH(QString, sequence);
    QFETCH(int, runs);
    QMessageBox box;
    QWidget *const can = &w();
    // '-' maps to nullptr, so no window of the program is active; MForm and MasterForm are the
    // main window and the calibration wizard of the legend.
    const std::map<QChar, QWidget *> active{
        {'m', MForm}, {'w', MasterForm}, {'c', can}, {'b', &box}, {'-', nullptr}};
    // The window is shown before the first step, so in "mhs" the h step hides it and s shows it
    // again.
    can->show();
    int seen = 0;
    for (QChar step : sequence) {
        // FrameSeen is set again before every step, so each step that clears it is counted once.
        w().FrameSeen = 1;
        if (step == 's')
            can->show();
        else if (step == 'h')
            can->hide();
        else
            QApplication::setActiveWindow(active.at(step));
        seen += w().FrameSeen == 0 ? 1 : 0;
    }
    QCOMPARE(seen, runs);
}

// Frames stop after the user came back to the window from its own message box: frames had been
// seen, so the watchdog wants a reconnection rather than a detection.
void TestSupervision::returnFromOwnMessageBoxKeepsReconnection()
{
    QMessageBox box;
    w().show();
    QApplication::setActiveWindow(MForm);
    QApplication::setActiveWindow(&w());
    // A frame after the activation sets FrameSeen; the trip to the window's own message box and
    // back must leave it set.
    receiveFrame();
    QApplication::setActiveWindow(&box);
    QApplication::setActiveWindow(&w());
    // Because FrameSeen survived, the watchdog enables ReconTimer and not the detection.
    w().ConnectionTimer->fire();
    QVERIFY(w().ReconTimer->Enabled());
    QVERIFY(!w().IniTimer->Enabled());
}

QTEST_MAIN(TestSupervision)
#include "tst_supervision.moc"
