// The bus server at its client limit: how long a live pair's frames take while connections that
// the full server cannot take flood it, against the same pair without the flood in the same run;
// and how many one-shot senders, each sending one frame and closing at once, are heard there.
#include "HubFlood.h"
#include "HubListener.h"
#include "HubProcess.h"
#include "HubSockets.h"
#include "LivePair.h"

#include "CanHub.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace HubSockets;

namespace {

// The soft limit on open descriptors is raised to the hard limit, since the bench itself holds the
// hub's full client count plus every flooding connection; a failure is ignored and shows later as
// clients that cannot connect.
void raiseDescriptorLimit()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

void print(const char *what, const LivePair::Figures &figures)
{
    std::printf("%-34s median %8.2f ms, max %8.2f ms, %lld of %lld heard, %d of %d s silent\n", what,
                figures.medianMs, figures.maxMs, figures.heard, figures.sent, figures.silentSeconds,
                figures.seconds);
    // Flushed so each run's line appears while the next run is still measuring.
    std::fflush(stdout);
}

// What the one-shot senders achieved; sent minus heard minus told is the count printed as lost
// unseen.
struct OneShots
{
    int sent = 0;
    int heard = 0;
    int told = 0; // a connect, send or close that failed in the sender's hands
};

// The senders are dealt round-robin to the threads: with 500 senders and 16 threads, thread 0
// sends numbers 0, 16, …, 496; each frame carries its number in eight hex digits so that every
// frame differs, and a thread count of 0 or less starts no worker.
OneShots sendOneShots(quint16 port, const HubListener &reader, int senders, int threads, int pauseMs)
{
    std::atomic<int> told = 0;
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                for (int n = t; n < senders; n += threads) {
                    const QByteArray frame = "can0:2##" + QByteArray::number(n, 16).rightJustified(8, '0') + '\n';
                    const int fd = connectTo(port);
                    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                    const bool sent = fd >= 0 && sendAll(fd, frame);
                    // A failed connect counts through !sent, so each sender adds at most one to
                    // told, whether its connect, its send or its close failed.
                    if ((fd >= 0 && ::close(fd) != 0) || !sent)
                        ++told;
                }
            });
        }
    }
    OneShots result{senders, 0, told.load()};
    QDeadlineTimer deadline(10000);
    // Polls every 20 ms until what was heard plus what was told accounts for every sender, or 10 s
    // have passed.
    while ((result.heard = reader.heardStartingWith("2##")) + result.told < senders && !deadline.hasExpired())
        QThread::msleep(20);
    QThread::msleep(500); // for any heard from a sender that was told as well
    result.heard = reader.heardStartingWith("2##");
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The bus server's served clients under a flood at its limit."));
    parser.addHelpOption();
    parser.addOptions({{"seconds", "Length of each latency run.", "s", "10"},
                       {"period-us", "The live pair's frame period.", "us", "2000"},
                       {"flood-kib", "What each flooding connection sends.", "KiB", "256"},
                       {"floods", "Flooding threads x connections each, one run per pair.", "list", "4x1,20x64"},
                       {"one-shots", "One-shot senders at the limit (0: none).", "n", "500"},
                       {"one-shot-threads", "How many of them at a time.", "n", "16"},
                       {"one-shot-pause-ms", "How long each waits between connecting and sending.", "ms", "0"}});
    parser.process(app);
    const int seconds = parser.value("seconds").toInt();
    const int periodUs = parser.value("period-us").toInt();
    const qsizetype floodBytes = parser.value("flood-kib").toLongLong() * 1024;
    if (seconds <= 0 || periodUs <= 0) {
        std::fprintf(stderr, "seconds and period-us must be positive\n");
        return 2;
    }
    // Raised before any connection is made, so that the full set below fits.
    raiseDescriptorLimit();

    HubProcess hub;
    if (!hub.isRunning()) {
        std::fprintf(stderr, "no hub\n");
        return 1;
    }
    LivePair pair(hub.port, periodUs);
    HubListener oneShotReader(connectTo(hub.port, "connect:can0\n"), true);
    std::vector<std::unique_ptr<Socket>> idle;
    // The loop adds DefaultMaxClients − 3 idle connections, so with the three clients made before
    // it the hub is at its limit.
    for (int n = 3; n < CanHub::DefaultMaxClients; ++n)
        idle.push_back(std::make_unique<Socket>(connectTo(hub.port, "connect:idle\n")));
    // Connections are accepted in turn: once the last is heard, all are in.
    if (!pair.isConnected() || idle.back()->fd < 0 || !sendAll(idle.back()->fd, "can0:4##\n")) {
        std::fprintf(stderr, "could not connect the clients\n");
        return 1;
    }
    // Up to 20 s for the marker sent on the last idle connection to reach the reader.
    QDeadlineTimer deadline(20000);
    while (!oneShotReader.heard().contains("4##") && !deadline.hasExpired())
        QThread::msleep(10);
    if (!oneShotReader.heard().contains("4##")) {
        std::fprintf(stderr, "the hub did not take all %d clients: %s\n", CanHub::DefaultMaxClients,
                     hub.errorOutput().constData());
        return 1;
    }
    std::printf("%d clients, the hub's limit; frames every %d us for %d s a run\n", CanHub::DefaultMaxClients,
                periodUs, seconds);

    print("alone", pair.measure(seconds));
    // Each shape reads as threads x connections per thread, e.g. "20x64" gives 20 threads of 64
    // connections; a shape with a part missing or not positive is skipped.
    for (const QString &shape : parser.value("floods").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList counts = shape.split(QLatin1Char('x'));
        const int threads = counts.value(0).toInt();
        const int each = counts.value(1).toInt();
        if (threads <= 0 || each <= 0)
            continue;
        std::unique_ptr<HubFlood> flood = std::make_unique<HubFlood>(hub.port, threads, each, floodBytes);
        // 500 ms for the flood to build up before the pair is measured under it.
        QThread::msleep(500);
        const LivePair::Figures figures = pair.measure(seconds);
        // The count is read before reset ends the flood; the 2 s pause afterwards lets the hub
        // settle before the next run.
        const qint64 connections = flood->connections();
        flood.reset();
        print(qPrintable(QStringLiteral("flood %1 x %2 (%3 connections)").arg(threads).arg(each).arg(connections)),
              figures);
        QThread::msleep(2000);
    }
    // The last plain run shows whether the hub recovered from the floods.
    print("alone, after the floods", pair.measure(seconds));
    std::fputs(hub.errorOutput().constData(), stdout);

    const int senders = parser.value("one-shots").toInt();
    if (senders > 0) {
        const OneShots shots = sendOneShots(hub.port, oneShotReader, senders, parser.value("one-shot-threads").toInt(),
                                            parser.value("one-shot-pause-ms").toInt());
        std::printf("one-shot senders at the limit: %d sent, %d heard, %d told, %d lost unseen\n", shots.sent,
                    shots.heard, shots.told, shots.sent - shots.heard - shots.told);
    }
    // The one-shot figures are printed for the reader and never fail the run.
    return 0;
}
