// The wizards' high-precision timer on a busy GUI thread: how many beats a second it gives at the
// page rate, with the step machine's own work and the main window's timers competing for the
// thread. Fails when the average rate is off by more than the allowed share.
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
                       {"max-error", "Allowed deviation of the average rate, percent.", "x", "1"}});
    parser.process(app);
    const int hertz = parser.value("hertz").toInt();
    const int beats = parser.value("beats").toInt();
    const qint64 workNs = parser.value("work-us").toLongLong() * 1000;
    const qint64 loadNs = parser.value("load-us").toLongLong() * 1000;
    const double maxError = parser.value("max-error").toDouble();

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
    timer.setEnabled(true);
    app.exec();

    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double rate = beats / seconds;
    const double error = 100.0 * (rate - hertz) / hertz;
    std::printf("%d beats in %.3f s: %.2f Hz at %d Hz set (%+.2f %%)\n", beats, seconds, rate, hertz, error);
    return qAbs(error) <= maxError ? 0 : 1;
}
