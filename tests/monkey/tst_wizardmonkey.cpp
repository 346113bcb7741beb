#include "Dice.h"
#include "Invariants.h"
#include "MonkeyWorld.h"
#include "Person.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using namespace SimProtocol;

namespace {

// The short run: these seeds, each an episode of this much simulated time.
constexpr int FirstSeed = 1;
constexpr int SeedsInShortRun = 60;
constexpr int EpisodeMs = 300000;
constexpr int LogLinesShown = 80;

// A joystick of the kinds the program serves, its stored profiles short so that a transfer ends
// within an episode.
JoystickSettings joystickFor(Dice &dice)
{
    JoystickSettings settings;
    const quint8 masks[] = {0x01, 0x02, 0x03, 0x06, 0x07};
    settings.axesMask = dice.pick(masks);
    settings.sensorsPerAxis = dice.chance(30) ? 2 : 1;
    settings.restVoq = 12559 + dice.between(-20, 20); // where full deflections put the VOQ
    settings.broadcastIntervalMs = dice.between(20, 50);
    settings.faults.failCompensation = dice.chance(10);
    for (QList<int> &table : settings.profile) {
        table.clear();
        const int entries = dice.between(3, 40);
        for (int j = 0; j < entries; ++j)
            table << dice.between(-255, 255);
    }
    return settings;
}

struct Episode
{
    QString failure;
    QStringList log;
};

QString writeLog(quint64 seed, const Episode &episode, const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("wizardmonkey-seed-%1.log").arg(seed));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text))
        file.write(episode.log.join(QLatin1Char('\n')).toUtf8() + '\n');
    return path;
}

Episode runEpisode(quint64 seed, qint64 lengthMs)
{
    Dice dice(seed);
    MonkeyWorld world(joystickFor(dice));
    Episode episode;
    if (!world.setupError().isEmpty()) {
        episode.failure = world.setupError();
        return episode;
    }
    const auto note = [&](const QString &line) {
        episode.log << QStringLiteral("%1 %2").arg(world.now(), 8).arg(line);
    };
    Invariants invariants(world, note);
    // Most answers come at once; a save may take a real joystick's while.
    world.replyDelay = [&dice](const Payload &request) {
        return request[0] == CMD_SAVE && dice.chance(30) ? dice.between(100, 900) : dice.between(1, 8);
    };
    Person person(world, invariants, seed * 7919 + 1, note);
    const qint64 end = world.now() + lengthMs;
    while (world.now() < end && invariants.failure().isEmpty()) {
        world.runUntil(std::min(person.nextLook(), end));
        if (world.now() >= person.nextLook() && invariants.failure().isEmpty()) {
            person.look();
            world.settle();
        }
    }
    episode.failure = invariants.failure();
    if (qEnvironmentVariableIsSet("TARVIX_MONKEY_LOGS"))
        writeLog(seed, episode, qEnvironmentVariable("TARVIX_MONKEY_LOGS"));
    return episode;
}

QString report(quint64 seed, const Episode &episode)
{
    const QString path = writeLog(seed, episode, QDir::tempPath());
    return QStringLiteral("seed %1: %2\nreplay: TARVIX_MONKEY_SEED=%1 tst_wizardmonkey; the whole log: %3\n"
                          "last moments (simulated ms, then what happened):\n%4")
        .arg(seed)
        .arg(episode.failure, path, episode.log.mid(qMax(0, int(episode.log.size()) - LogLinesShown)).join('\n'));
}

std::optional<quint64> seedAsked()
{
    bool ok = false;
    const quint64 seed = qEnvironmentVariable("TARVIX_MONKEY_SEED").toULongLong(&ok);
    return ok ? std::optional(seed) : std::nullopt;
}

QtMessageHandler previousHandler = nullptr;

// Seconds of wall time asked for the long run; 0 for the short one.
int longRunAsked()
{
    return qMax(0, qEnvironmentVariable("TARVIX_MONKEY_SECONDS").toInt());
}

} // namespace

// People at both wizards, pressing as they do, against the simulated joystick in simulated time.
// Each seed is one reproducible episode. TARVIX_MONKEY_SEED=n runs seed n alone;
// TARVIX_MONKEY_SECONDS=s runs one seed after another for s seconds of wall time instead of the
// short fixed set, from seed n when both are given.
class TestWizardMonkey : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void peopleKeepTheRules_data();
    void peopleKeepTheRules();
    void longRun();
};

void TestWizardMonkey::initTestCase()
{
    // The offscreen platform says so for every window shown: thousands of lines in a long run.
    previousHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &where, const QString &text) {
        if (!text.startsWith(QLatin1String("This plugin does not support")))
            previousHandler(type, where, text);
    });
}

void TestWizardMonkey::peopleKeepTheRules_data()
{
    QTest::addColumn<quint64>("seed");
    if (longRunAsked()) {
        QTest::addRow("replaced by the long run") << quint64(0);
        return;
    }
    if (const auto seed = seedAsked()) {
        QTest::addRow("seed %llu", *seed) << *seed;
        return;
    }
    for (int s = FirstSeed; s < FirstSeed + SeedsInShortRun; ++s)
        QTest::addRow("seed %d", s) << quint64(s);
}

void TestWizardMonkey::peopleKeepTheRules()
{
    QFETCH(quint64, seed);
    if (longRunAsked())
        QSKIP("the long run takes the short one's place");
    const Episode episode = runEpisode(seed, EpisodeMs);
    if (!episode.failure.isEmpty())
        QFAIL(qPrintable(report(seed, episode)));
}

void TestWizardMonkey::longRun()
{
    const int seconds = longRunAsked();
    if (seconds <= 0)
        QSKIP("TARVIX_MONKEY_SECONDS not set");
    QElapsedTimer wall;
    wall.start();
    QStringList failures;
    const quint64 first = seedAsked().value_or(FirstSeed + SeedsInShortRun);
    quint64 seed = first;
    int episodes = 0;
    for (; wall.elapsed() < qint64(seconds) * 1000; ++seed, ++episodes) {
        const Episode episode = runEpisode(seed, EpisodeMs);
        if (!episode.failure.isEmpty())
            failures << report(seed, episode);
    }
    qInfo("%d episodes, seeds %llu to %llu", episodes, first, seed - 1);
    if (!failures.isEmpty())
        QFAIL(qPrintable(QStringLiteral("%1 of %2 episodes broke a rule\n").arg(failures.size()).arg(episodes)
                         + failures.join(QStringLiteral("\n\n"))));
}

int main(int argc, char **argv)
{
    // A long run may last longer than Qt Test's bound for one test function.
    const int seconds = longRunAsked();
    if (seconds > 0 && !qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((qint64(seconds) + 300) * 1000));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestWizardMonkey test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_wizardmonkey.moc"
