// The frame path: frames into the CAN window's ProcessFrame, the request engine decoding what
// they answer, and both wizards' step machines ticking on the model the frames write, with the
// mailbox, the model's addresses and indices and the wizards' pages chosen by the input too.
#include "FuzzInput.h"

#include "CalibrationMaster.h"
#include "Clock.h"
#include "Dialogs.h"
#include "ExeInfo.h"
#include "MainForm.h"
#include "ProfileMaster.h"
#include "TShape.h"
#include "TTimer.h"
#include "TarvixProgram.h"
#include "TransmissionStend.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Created by LLVMFuzzerInitialize and deleted last in tearDown.
QApplication *application = nullptr;
QTemporaryDir *programDir = nullptr;
// Owns a TShape for each of the first six sensors whose Led was null, so every such sensor has an
// indicator object.
std::array<std::unique_ptr<TShape>, 6> indicators;

// The codes the joystick's frames carry in bits 8..23 of their identifiers.
constexpr quint32 codes[] = {0xFFFF, 0xFF00, 0xFF10, 0xFF11, 0xFF12, 0xFF18, 0xFF20};

// Copies jconfig.ABS from the executable's directory into a temporary one and sets the executable
// path there, next to the copy. The clock is fixed so runs repeat. Every message box answers Ok
// and beeps do nothing, so nothing waits for a user.
void setUpWindows()
{
    programDir = new QTemporaryDir;
    const QString database = QCoreApplication::applicationDirPath() + QStringLiteral("/jconfig.ABS");
    if (!programDir->isValid() || !QFile::copy(database, programDir->filePath(QStringLiteral("jconfig.ABS")))) {
        std::fprintf(stderr, "fuzz_framepath: no %s\n", qPrintable(database));
        std::exit(1);
    }
    ExeInfo::setExecutablePath(programDir->filePath(QStringLiteral("Tarvix")));
    Clock::setTickCount(100000);
    Clock::setTimeOfDay(QTime(10, 20, 30));
    Dialogs::setMessageHook([](const Dialogs::Message &) { return QMessageBox::Ok; });
    Dialogs::setBeepHook([] {});
    if (!CreateWindows()) {
        std::fprintf(stderr, "fuzz_framepath: the windows were not created\n");
        std::exit(1);
    }
    // The input drives every handler; none runs on its own.
    MForm->Timer1->setEnabled(false);
    MForm->RefreshTimer->setEnabled(false);
    MForm->ParamRefreshTimer->setEnabled(false);
    for (std::size_t s = 0; s < indicators.size(); ++s) {
        // Indicators the windows already have are left in place.
        if (!MForm->Sensors[s].Led) {
            indicators[s] = std::make_unique<TShape>();
            MForm->Sensors[s].Led = indicators[s].get();
        }
    }
}

// Before the library's own statics go at exit, which the windows still use.
void tearDown()
{
    // The windows go first because the sensors still point at the indicators. The application is
    // deleted last.
    DestroyWindows();
    for (auto &indicator : indicators)
        indicator.reset();
    delete programDir;
    delete application;
}

// Mostly gives valid values, but the ranges reach past them on both sides. For example, the node
// address is 0x31 when the first byte is below 200, otherwise anything in -300..300.
void scrambleModel(FuzzInput &in)
{
    TMForm &m = *MForm;
    m.Nodes[1].Address = in.byte() < 200 ? 0x31 : in.range(-300, 300);
    m.CurrentSensor = in.range(-3, 14);
    m.CurrentAxis = in.range(-2, 4);
    m.JoystickInfo.AxesMask = in.u16();
    m.JoystickInfo.SensorsPerAxis = in.range(-1, 3);
    for (auto &sensor : m.Sensors)
        sensor.Axis = in.range(-3, 5);
    ProfMasterForm->SessionState = in.byte() < 200 ? in.range(0, 3) : in.range(-5, 300);
    MasterForm->SensorIndex = in.range(-3, 14);
    MasterForm->SensorCount = in.range(-1, 8);
}

// A joystick-shaped frame packs 0..3 into bit 27 up, a code into bits 8..23 and a node byte. For
// example, 1, 0xFF10 and 0x31 give 0x08FF1031. Otherwise the ID, type and length are raw, so Len
// can be anything.
CanFrame frame(FuzzInput &in, bool joystickShaped)
{
    CanFrame f;
    if (joystickShaped) {
        // Uses the model's node when the byte is below 220, otherwise any byte.
        const quint32 node = in.byte() < 220 ? quint32(MForm->Nodes[1].Address) : in.byte();
        f.ID = quint32(in.range(0, 3)) << 27 | codes[in.range(0, 6)] << 8 | (node & 0xFF);
        f.MsgType = CanFrame::MsgExtended;
        f.Len = 8;
    } else {
        f.ID = in.u32();
        f.MsgType = in.byte();
        f.Len = in.byte();
    }
    for (quint8 &b : f.Data)
        b = in.byte();
    return f;
}

// A reply to the request in the mailbox: bytes 0 and 1 echo it.
CanFrame reply(FuzzInput &in)
{
    TTransMain &c = *TransMain;
    CanFrame f = frame(in, true);
    // The code 0xFFFF with the node and top bits cleared: node 0x31 gives 0xFFFF31.
    f.ID = 0xFFFF00u | quint32(MForm->Nodes[1].Address & 0xFF);
    f.Data[0] = quint8(c.RequestCommand);
    f.Data[1] = quint8(c.RequestArg);
    return f;
}

// A byte below 40 (about one in six) jumps to a random page and shows it. SubStep changes only for
// a byte of 230 or more.
void tickCalibration(FuzzInput &in)
{
    if (in.byte() < 40) {
        MasterForm->Tag = in.range(0, 55);
        MasterForm->ShowStep();
    }
    MasterForm->SubStep = in.byte() < 230 ? MasterForm->SubStep : in.range(-2, 40);
    MasterForm->CalibrationTimerHighPrecisionTimer();
}

void tickProfile(FuzzInput &in)
{
    if (in.byte() < 40) {
        ProfMasterForm->Tag = in.range(0, 20);
        ProfMasterForm->ShowStep();
    }
    ProfMasterForm->CalibrationTimerHighPrecisionTimer();
}

void step(FuzzInput &in)
{
    TTransMain &c = *TransMain;
    CanTimestamp stamp;
    switch (in.range(0, 11)) {
    case 0:
    case 1:
        c.ProcessFrame(frame(in, true), stamp);
        break;
    case 2:
        stamp.Millis = in.u32();
        stamp.Micros = in.u16();
        c.ProcessFrame(frame(in, false), stamp);
        break;
    case 3:
        // A request already waiting is kept, and the reply then echoes it.
        if (c.RequestState == 0) {
            c.RequestState = 2;
            c.RequestCommand = in.range(0, 20);
            c.RequestArg = in.byte() < 200 ? in.range(0, 21) : in.range(-300, 300);
            c.RequestNode = MForm->Nodes[1].Address;
            c.RequestTag = in.byte();
        }
        c.ProcessFrame(reply(in), stamp);
        break;
    case 4:
        c.ReadDeviceParametrsNumberTimer->fire();
        break;
    case 5:
        c.StartRequest(MForm->Nodes[1].Address, in.byte(), in.range(-2, 22), in.range(0, 20),
                       in.range(-70000, 70000), in.range(-70000, 70000));
        break;
    case 6:
        c.CheckProfileParamTimer->Tag = in.range(-3, 14);
        c.CheckProfileParamTimer->fire();
        break;
    case 7:
        tickCalibration(in);
        break;
    case 8:
        tickProfile(in);
        break;
    case 9:
        Clock::advance(quint32(in.range(0, 400000)));
        break;
    case 10:
        MForm->Timer1Timer();
        break;
    default:
        scrambleModel(in);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.canbus*=false");
    application = new QApplication(*argc, *argv);
    setUpWindows();
    std::atexit(tearDown);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Runs the initializer once if the driver did not. The arguments are static because the
    // QApplication keeps references to them.
    if (!application) {
        static int argc = 1;
        static char name[] = "fuzz_framepath";
        static char *args[] = {name, nullptr};
        char **argv = args;
        LLVMFuzzerInitialize(&argc, &argv);
    }
    // Each input starts from an idle mailbox and the wizards' first pages.
    TransMain->RequestState = 0;
    MasterForm->Tag = 0;
    MasterForm->SubStep = 0;
    ProfMasterForm->Tag = 0;
    ProfMasterForm->SubStep = 0;
    FuzzInput in(data, size);
    scrambleModel(in);
    // Stops at the input's end, since bytes past it read as 0, and after at most 2000 steps.
    for (int steps = 0; !in.atEnd() && steps < 2000; ++steps)
        step(in);
    // The frame list's own limit is not under attack here.
    if (TransMain->FrameStatusList.size() > 2000)
        TransMain->Button1Click(nullptr);
    return 0;
}
