// framepath_bench: how the frame path keeps up with the bus, measured against a bare bus receiver
// on the same bus in the same run. Exits with 1 when a burst lost a frame (a flood included), the
// main window's copy differs from the list, or the program's longest event-loop gap exceeded the
// bare receiver's by more than --max-gap-over-bare-ms (when given).
//
//   framepath_bench --full            the whole table: both read modes, 8,000 and 76,000 frames/s,
//                                     10, 500 and 2,000 identifiers for 60 s each, a flood of ten
//                                     times the stand-in's queue and 60 s idle with the joystick
//   framepath_bench --seconds 5 --rates 76000 --ids 500 --modes event
#include "FramePathBench.h"
#include "PrivateBus.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

namespace {

// The queue length the full table's default flood is based on: ten times it is 327,680 frames.
constexpr qint64 StandInQueue = 32768;

// Splits a comma list and converts each trimmed word through toLongLong, so "8000, 76000" gives
// {8000, 76000}; a word that is not a number becomes 0.
template <typename T>
QList<T> numbers(const QString &text)
{
    QList<T> list;
    for (const QString &word : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        list.append(T(word.trimmed().toLongLong()));
    return list;
}

FramePathBench::Options parseOptions(const QApplication &app, double *maxGapOverBareMs)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Frame-path benchmark against a bare bus receiver"));
    parser.addHelpOption();
    const QCommandLineOption full(QStringLiteral("full"), QStringLiteral("The whole table (options below override its values)."));
    const QCommandLineOption modes(QStringLiteral("modes"), QStringLiteral("Read modes: timer,event."), QStringLiteral("list"), QStringLiteral("timer,event"));
    const QCommandLineOption rates(QStringLiteral("rates"), QStringLiteral("Paced rates, frames/s."), QStringLiteral("list"), QStringLiteral("8000"));
    const QCommandLineOption ids(QStringLiteral("ids"), QStringLiteral("Distinct identifiers per burst (1..2000)."), QStringLiteral("list"), QStringLiteral("500"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("Length of each paced burst."), QStringLiteral("s"), QStringLiteral("2"));
    const QCommandLineOption flood(QStringLiteral("flood-frames"), QStringLiteral("Frames of a flood sent as fast as the sender can (0: none)."), QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption idle(QStringLiteral("idle-seconds"), QStringLiteral("Idle run beside the simulated joystick (0: none)."), QStringLiteral("s"), QStringLiteral("0"));
    const QCommandLineOption wander(QStringLiteral("idle-wander"), QStringLiteral("The simulated stick wanders during the idle run (default: at rest)."));
    const QCommandLineOption direct(QStringLiteral("direct-frames"), QStringLiteral("Frames handed to ProcessFrame directly."), QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption maxGap(QStringLiteral("max-gap-over-bare-ms"), QStringLiteral("Fail when the program's longest gap exceeds the bare receiver's by more (0: never)."), QStringLiteral("ms"), QStringLiteral("0"));
    parser.addOptions({full, modes, rates, ids, seconds, flood, idle, wander, direct, maxGap});
    parser.process(app);

    FramePathBench::Options options;
    const bool all = parser.isSet(full);
    // Under --full, an option not given on the command line takes the full table's value;
    // otherwise the given value or the option's own default is used, e.g. "--full --rates 8000"
    // keeps 8000 but runs ids 10, 500 and 2000.
    const auto value = [&](const QCommandLineOption &option, const QString &fullValue) {
        return all && !parser.isSet(option) ? fullValue : parser.value(option);
    };
    options.modes = value(modes, QStringLiteral("timer,event")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    options.rates = numbers<qint64>(value(rates, QStringLiteral("8000,76000")));
    options.ids = numbers<int>(value(ids, QStringLiteral("10,500,2000")));
    // Clamped to 1..2000, the range of identifiers a burst can cycle through, as
    // TrafficPlan::MaxIds sets on the sender's side.
    for (int &n : options.ids)
        n = std::clamp(n, 1, 2000);
    // Bursts last at least 0.01 s; negative flood frames or idle seconds become 0, which turns
    // that run off.
    options.seconds = std::max(0.01, value(seconds, QStringLiteral("60")).toDouble());
    options.floodFrames = std::max<qint64>(0, value(flood, QString::number(10 * StandInQueue)).toLongLong());
    options.idleSeconds = std::max(0.0, value(idle, QStringLiteral("60")).toDouble());
    // The idle wander, the direct frame count and the gap limit ignore --full and keep their own
    // defaults; at least one direct frame is always measured.
    options.idleWander = parser.isSet(wander);
    options.directFrames = std::max<qint64>(1, parser.value(direct).toLongLong());
    *maxGapOverBareMs = parser.value(maxGap).toDouble();
    return options;
}

// Prints one table row per burst; a rate of 0 is shown as "flood", and drains per second are
// guarded against a burst that measured no time.
void printBursts(const QList<BurstResult> &results)
{
    std::printf("\n%-6s %7s %5s %8s %8s %5s | %7s %7s %5s | %6s %7s %7s %7s | %7s %7s | %7s %s\n", "mode", "rate",
                "ids", "sent", "filed", "lost", "us/f", "bare", "ratio", "dr/s", "dr p50", "dr p99", "dr max", "gap",
                "bare", "heap+KB", "paint/s");
    for (const BurstResult &r : results) {
        std::printf("%-6s %7s %5d %8lld %8lld %5lld | %7.2f %7.2f %5.2f | %6.0f %7.2f %7.2f %7.2f | %7.1f %7.1f | %7.1f %7.0f %s%s%s\n",
                    qPrintable(r.mode), r.rate ? qPrintable(QString::number(r.rate)) : "flood", r.ids, r.sent,
                    r.filed, r.lost(), r.cpuUs, r.bareCpuUs, r.ratio(), r.seconds > 0 ? r.drains / r.seconds : 0,
                    r.drainP50Ms, r.drainP99Ms, r.drainMaxMs,
                    r.gapMs, r.bareGapMs, r.heapGrowthKb, r.paintsPerSecond, r.copyMatches ? "" : "COPY DIFFERS ",
                    r.failure.isEmpty() ? "" : "FAILED: ", qPrintable(r.failure));
    }
    // The most-painted lists follow the table in a second pass, so that the table's rows stay
    // together.
    for (const BurstResult &r : results) {
        if (!r.mostPainted.isEmpty())
            std::printf("most painted, %s %s %d ids: %s\n", qPrintable(r.mode),
                        r.rate ? qPrintable(QString::number(r.rate)) : "flood", r.ids, qPrintable(r.mostPainted));
    }
    std::printf("(us/f: CPU per frame of the whole process, program and bare receiver; dr/s: drains run per second; dr: "
                "those that filed a frame, ms; gap: longest event-loop gap, ms; heap+KB: heap growth from the burst's first quarter "
                "to its end)\n");
}

void printIdle(const QList<IdleResult> &results)
{
    if (results.isEmpty())
        return;
    std::printf("\n%-6s %8s %10s %10s %9s  %s\n", "idle", "seconds", "cpu %", "bare cpu %", "paints/s",
                "most painted (simulated joystick on the bus)");
    for (const IdleResult &r : results)
        std::printf("%-6s %8.0f %10.2f %10.2f %9.1f  %s %s\n", qPrintable(r.mode), r.seconds, r.cpuPercent,
                    r.bareCpuPercent, r.paintsPerSecond, qPrintable(r.mostPainted), qPrintable(r.failure));
}

// One row per identifier count of the frames handed to ProcessFrame without the bus, with the main
// window's copy times beside them.
void printDirect(const QList<DirectResult> &results)
{
    std::printf("\n%-28s %8s %10s %10s %10s %12s %12s %9s\n", "ProcessFrame, no bus", "frames", "us/frame",
                "us/new row", "copy ms", "copy idle ms", "bytes/id", "tick us");
    for (const DirectResult &r : results)
        std::printf("%-28s %8lld %10.2f %10.2f %10.3f %12.3f %12.0f %9.1f\n",
                    qPrintable(QStringLiteral("%1 identifiers").arg(r.ids)), r.frames, r.processUs, r.addRowUs,
                    r.copyChangedMs, r.copyUnchangedMs, r.bytesPerId, r.idleTickUs);
    std::printf("(copy ms: one 20 ms tick of the main window while every row changes; bytes/id: heap per "
                "identifier, the rows of both windows; tick us: the main window's whole tick, nothing new)\n");
}

} // namespace

int main(int argc, char *argv[])
{
    // The rule is placed in the environment before QApplication exists, so Qt's CAN bus logging is
    // already silenced when the logging rules are first read.
    qputenv("QT_LOGGING_RULES", "qt.canbus*=false");
    QApplication app(argc, argv);
    double maxGapOverBareMs = 0;
    const FramePathBench::Options options = parseOptions(app, &maxGapOverBareMs);
    std::printf("bus %s; paced bursts of %.1f s; flood %lld frames; idle %.0f s\n", qPrintable(PrivateBus::use()),
                options.seconds, options.floodFrames, options.idleSeconds);
    // Flushed so the header shows before the long runs start.
    std::fflush(stdout);

    FramePathBench bench(options);
    QString error;
    if (!bench.setUp(&error)) {
        std::fprintf(stderr, "framepath_bench: %s\n", qPrintable(error));
        // A set-up failure exits with 2, apart from the 1 of a measured failure.
        return 2;
    }
    bench.run();
    printBursts(bench.bursts());
    printIdle(bench.idle());
    printDirect(bench.direct());

    bool ok = true;
    for (const BurstResult &r : bench.bursts()) {
        // A stall counts only when a limit was given: with a gap of 30 ms, the bare receiver's 12
        // ms and a limit of 10, the 18 ms difference is over it.
        const bool stalled = maxGapOverBareMs > 0 && r.gapMs - r.bareGapMs > maxGapOverBareMs;
        // Every failing burst is printed, not only the first, before the result is decided.
        if (!r.failure.isEmpty() || !r.copyMatches || r.lost() != 0 || stalled) {
            std::printf("FAIL: %s %s, %d ids%s\n", qPrintable(r.mode), r.rate ? qPrintable(QString::number(r.rate)) : "flood",
                        r.ids, stalled ? " (stalled)" : "");
            ok = false;
        }
    }
    // Idle runs fail only on a recorded failure; their CPU and paint figures are never checked.
    for (const IdleResult &r : bench.idle()) {
        if (!r.failure.isEmpty()) {
            std::printf("FAIL: idle %s: %s\n", qPrintable(r.mode), qPrintable(r.failure));
            ok = false;
        }
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
