// The wizards' high-precision timer on a busy GUI thread: how many beats a second it gives at the
// page rate, with the step machine's own work and the main window's timers competing for the
// thread. The rate is a figure of the machine and its load, printed for the reader; the run fails
// only on what a broken timer does: an average rate off by more than a factor, or beats that stop.
#include "TVrHPTimer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

namespace {

void busyFor(qint64 ns)
{
    QElapsedTimer t;
    t.start();
    while (t.nsecsElapsed() < ns) {
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({{"hertz", "Beats a second.", "n", "200"},
                       {"beats", "Beats to count.", "n", "2000"},
                       {"work-us", "Work of each beat, microseconds.", "n", "1000"},
                       {"load-us", "Work of a competing 20 ms timer's tick, microseconds.", "n", "8000"},
                       {"max-factor", "Fails when the average rate is off by more than this factor.",
                        "x", "2"}});
    parser.process(app);
    const int hertz = parser.value("hertz").toInt();
    const int beats = parser.value("beats").toInt();
    const qint64 workNs = parser.value("work-us").toLongLong() * 1000;
    const qint64 loadNs = parser.value("load-us").toLongLong() * 1000;
    const double maxFactor = parser.value("max-factor").toDouble();
    if (hertz <= 0 || beats <= 0 || maxFactor < 1) {
        std::fprintf(stderr, "hertz and beats must be positive, max-factor at least 1\n");
        return 2;
    }

    QTimer load;
    QObject::connect(&load, &QTimer::timeout, [loadNs] { busyFor(loadNs); });
    load.start(20);

    TVrHPTimer timer;
    timer.setFrequency(hertz);
    QElapsedTimer clock;
    int count = 0;
    QObject::connect(&timer, &TVrHPTimer::OnHighPrecisionTimer, [&] {
        if (count == 0)
            clock.start();
        busyFor(workNs);
        if (++count > beats)
            app.quit();
    });

    // Beats slower than the slowest rate allowed, or none at all, end the run when that rate
    // would have counted them all, not at the runner's time-out.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &app, &QCoreApplication::quit);
    deadline.start(int(1000 * (beats + 1) * maxFactor / hertz) + 1000);

    QElapsedTimer run;
    run.start();
    timer.setEnabled(true);
    app.exec();
    timer.setEnabled(false);

    if (count <= beats) {
        std::printf("%d of %d beats in %.3f s at %d Hz set: slower than %.2f Hz\n", count,
                    beats + 1, double(run.elapsed()) / 1e3, hertz, hertz / maxFactor);
        return 1;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double rate = beats / seconds;
    const double error = 100.0 * (rate - hertz) / hertz;
    std::printf("%d beats in %.3f s: %.2f Hz at %d Hz set (%+.2f %%)\n", beats, seconds, rate, hertz,
                error);
    return rate * maxFactor >= hertz && rate <= hertz * maxFactor ? 0 : 1;
}
