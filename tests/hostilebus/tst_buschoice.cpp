/*
 * Checks that a TARVIX_CAN value naming no usable bus is refused with exactly one line on standard
 * error, giving the value and the reason. The library rows set the variable and load PcanLibrary.
 * They capture what init writes to descriptor 2 and expect NoDriver, the same text in the version
 * info, and the same refusal from every later call. The simulator rows run each simulator with the
 * variable in its environment. They expect a normal exit with a nonzero code and one error line
 * prefixed by the program's name.
 */
#include "BusChoice.h"
#include "PcanLibrary.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

// A TARVIX_CAN that names no usable bus: the stand-in library answers its initialisation with
// the result for an adapter that cannot be found, says why once on standard error and in its
// version text, and reports nothing as sent; the simulators say the same and end.
class TestBusChoice : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every row, so a value set by qputenv does not leak into the next row.
    void cleanup() { qunsetenv(BusChoice::variable); }
    void library_data();
    void library();
    void simulator_data();
    void simulator();
};

namespace {

// The result the tests expect from init, write and status once the variable has been refused.
constexpr int NoDriver = 0x200;

// What the calls write to file descriptor 2.
template <typename Call>
QByteArray standardError(Call call)
{
    // If the temporary file cannot be opened, the result is empty and the caller's comparisons
    // fail.
    QTemporaryFile file;
    if (!file.open())
        return {};
    // Flushes first so output buffered before the call does not end up in the captured file.
    std::fflush(stderr);
    // Keeps the real descriptor 2 so it can be put back after the call.
    const int saved = ::dup(2);
    ::dup2(file.handle(), 2);
    call();
    // Flushes again before restoring, so text the call left in the stdio buffer reaches the file
    // and not the terminal.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // Writes through descriptor 2 share the file's offset and leave it at the end, so reading has
    // to start over from the beginning.
    file.seek(0);
    return file.readAll();
}

} // namespace

void TestBusChoice::library_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("reason");

    // The first three rows break the plugin:interface shape in different ways but give the same
    // reason.
    const QString form = QStringLiteral("not of the form plugin:interface");
    QTest::newRow("no colon") << "garbage" << form;
    QTest::newRow("no plugin") << ":can0" << form;
    QTest::newRow("no interface") << "virtualcan:" << form;
    QTest::newRow("unknown plugin") << "nosuch:can0" << "unknown CAN plugin \"nosuch\"";
    QTest::newRow("no such network interface") << "socketcan:nosuchcan7" << "no network interface \"nosuchcan7\"";
    QTest::newRow("port too big") << "virtualcan:tcp://127.0.0.1:99999/can0" << "invalid port \"99999\"";
    QTest::newRow("port not a number") << "virtualcan:tcp://127.0.0.1:abc/can0" << "invalid port \"abc\"";
    QTest::newRow("no server at a host that is not ours") << "virtualcan:tcp://0.0.0.0:1/can0" << "cannot reach 0.0.0.0:1";
}

void TestBusChoice::library()
{
    QFETCH(QString, value);
    QFETCH(QString, reason);
    // Set before the library is loaded and initialised, so the value is in place when init reads
    // the bus choice.
    qputenv(BusChoice::variable, value.toUtf8());
    PcanLibrary pcan;
    QVERIFY(pcan.isLoaded());

    int result = 0;
    // For the row "garbage", the expected text is TARVIX_CAN="garbage": not of the form
    // plugin:interface, and the captured output must begin with "PCAN_USB: " followed by it.
    const QByteArray said = standardError([&] { result = pcan.init(); });
    QCOMPARE(result, NoDriver);
    const QString expected = QStringLiteral("TARVIX_CAN=\"%1\": %2").arg(value, reason);
    QVERIFY2(said.startsWith(QByteArray("PCAN_USB: ") + expected.toUtf8()), said.constData());
    // Exactly one newline means the refusal is said once and nothing else is printed.
    QCOMPARE(said.count('\n'), 1);

    // Starts at -1 so a 0 afterwards shows that versionInfo stored its result.
    int infoResult = -1;
    const QByteArray info = pcan.versionInfo(&infoResult);
    QCOMPARE(infoResult, 0);
    QVERIFY2(info.contains(expected.toUtf8()), info.constData());

    // Nothing goes out, and a second attempt (the reconnection's) repeats no line.
    // Every later call answers with the same refusal, not with another fault.
    QCOMPARE(pcan.write(PcanMsg{0x100, 0, 1, {1}}), NoDriver);
    QCOMPARE(pcan.status(), NoDriver);
    // A repeated init must print nothing more while still refusing.
    QCOMPARE(standardError([&] { result = pcan.init(); }), QByteArray());
    QCOMPARE(result, NoDriver);
}

void TestBusChoice::simulator_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("reason");
    // Gives four rows per program, named like "adapter-sim, unreachable".
    for (const char *program : {"joystick-sim", "adapter-sim"}) {
        QTest::addRow("%s, no colon", program) << program << "garbage" << "not of the form plugin:interface";
        QTest::addRow("%s, unknown plugin", program) << program << "nosuch:can0" << "unknown CAN plugin \"nosuch\"";
        QTest::addRow("%s, port too big", program) << program << "virtualcan:tcp://127.0.0.1:99999/can0"
                                                   << "invalid port \"99999\"";
        QTest::addRow("%s, unreachable", program) << program << "virtualcan:tcp://0.0.0.0:1/can0" << "cannot reach 0.0.0.0:1";
    }
}

void TestBusChoice::simulator()
{
    QFETCH(QString, program);
    QFETCH(QString, value);
    QFETCH(QString, reason);
    QTemporaryDir root;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(BusChoice::variable), value);
    process.setProcessEnvironment(env);
    // Only adapter-sim takes a --root, pointed at a temporary directory; joystick-sim starts with
    // no arguments.
    const QStringList args = program == QLatin1String("adapter-sim") ? QStringList{QStringLiteral("--root"), root.path()}
                                                                      : QStringList{};
    process.start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + program, args);
    // Fails the row if the program is still running after 30 seconds.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // A crash would give CrashExit; the row needs an orderly exit that reports failure.
    QVERIFY(process.exitCode() != 0);
    const QByteArray said = process.readAllStandardError();
    const QString expected = QStringLiteral("%1: TARVIX_CAN=\"%2\": %3").arg(program, value, reason);
    QVERIFY2(said.startsWith(expected.toUtf8()), said.constData());
    QCOMPARE(said.count('\n'), 1);
}

QTEST_MAIN(TestBusChoice)
#include "tst_buschoice.moc"
