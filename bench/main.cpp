// framepath_bench: how the frame path keeps up with a fully loaded 1 Mbit/s bus, measured
// against the bare bus receiver in the same run. Exits with 1 when a paced burst lost a frame,
// the main window's copy differs from the list, or the GUI was blocked longer than
// --max-block-ms (when given).
#include "FramePathBench.h"
#include "PrivateBus.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

namespace {

FramePathBench::Options parseOptions(const QApplication &app, double *maxBlockMs)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Frame-path benchmark"));
    parser.addHelpOption();
    const QCommandLineOption frames(QStringLiteral("frames"), QStringLiteral("Frames per burst."), QStringLiteral("n"), QStringLiteral("40000"));
    const QCommandLineOption rate(QStringLiteral("rate"), QStringLiteral("Frames per second."), QStringLiteral("n"), QStringLiteral("8000"));
    const QCommandLineOption ids(QStringLiteral("ids"), QStringLiteral("Distinct identifiers."), QStringLiteral("n"), QStringLiteral("300"));
    const QCommandLineOption direct(QStringLiteral("direct-frames"), QStringLiteral("Frames handed to ProcessFrame directly."), QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption flood(QStringLiteral("flood"), QStringLiteral("Also send as fast as the sender can."));
    const QCommandLineOption maxBlock(QStringLiteral("max-block-ms"), QStringLiteral("Fail above this GUI block (0: never)."), QStringLiteral("ms"), QStringLiteral("0"));
    parser.addOptions({frames, rate, ids, direct, flood, maxBlock});
    parser.process(app);

    FramePathBench::Options options;
    options.frames = std::max<qint64>(1, parser.value(frames).toLongLong());
    options.rate = std::max<qint64>(1, parser.value(rate).toLongLong());
    options.ids = std::clamp(parser.value(ids).toInt(), 1, 2000);
    options.directFrames = std::max<qint64>(1, parser.value(direct).toLongLong());
    options.flood = parser.isSet(flood);
    *maxBlockMs = parser.value(maxBlock).toDouble();
    return options;
}

void printBus(const QList<PathResult> &results)
{
    std::printf("\n%-36s %8s %8s %6s %10s %9s %9s %9s %9s %6s %s\n", "bus path", "sent", "received", "lost",
                "frames/s", "gui us/f", "proc us/f", "block ms", "gap ms", ">10ms", "copy");
    for (const PathResult &r : results) {
        std::printf("%-36s %8lld %8lld %6lld %10.0f %9.2f %9.2f %9.2f %9.3f %6d %s%s%s\n", qPrintable(r.name),
                    r.sent, r.received, r.lost(), r.framesPerSecond(), r.guiCpuUs, r.processCpuUs,
                    r.longestBlockMs, r.meanGapMs, r.longGaps, r.name.startsWith(QLatin1String("program")) ? (r.copyMatches ? "ok" : "DIFFERS") : "-",
                    r.failure.isEmpty() ? "" : "  FAILED: ", qPrintable(r.failure));
    }
}

void printDirect(const QList<DirectResult> &results)
{
    std::printf("\n%-36s %8s %10s %10s %12s %12s %9s\n", "ProcessFrame + list, no bus", "frames",
                "us/frame", "us/new row", "copy ms", "copy idle ms", "paint ms");
    for (const DirectResult &r : results) {
        std::printf("%-36s %8lld %10.2f %10.2f %12.3f %12.3f %9.3f\n",
                    qPrintable(QStringLiteral("%1 identifiers").arg(r.ids)), r.frames, r.processUs,
                    r.addRowUs, r.copyChangedMs, r.copyUnchangedMs, r.paintMs);
    }
    std::printf("(copy ms and paint ms: one 20 ms tick of the main window while every row changes; "
                "gui us/f: GUI-thread CPU per frame, the tick's copy and painting included)\n");
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_LOGGING_RULES", "qt.canbus*=false");
    QApplication app(argc, argv);
    double maxBlockMs = 0;
    const FramePathBench::Options options = parseOptions(app, &maxBlockMs);
    std::printf("bus %s, %lld frames per burst at %lld frames/s, %d identifiers\n", qPrintable(PrivateBus::use()),
                options.frames, options.rate, options.ids);

    FramePathBench bench(options);
    QString error;
    if (!bench.setUp(&error)) {
        std::fprintf(stderr, "framepath_bench: %s\n", qPrintable(error));
        return 2;
    }
    bench.run();
    printBus(bench.busResults());
    printDirect(bench.directResults());

    bool ok = true;
    for (const PathResult &r : bench.busResults()) {
        const bool failed = !r.failure.isEmpty() || !r.copyMatches || (r.paced && r.lost() != 0)
                            || (maxBlockMs > 0 && r.paced && r.longestBlockMs > maxBlockMs);
        if (failed)
            std::printf("FAIL: %s\n", qPrintable(r.name));
        ok = ok && !failed;
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
