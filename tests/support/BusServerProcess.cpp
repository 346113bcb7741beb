/*
 * Starts, probes and stops the canburst helper described in the header. start ends the private
 * bus's server first and returns without waiting, so a caller polls listening before it relies on
 * the bus. stop kills the helper and waits up to 30 s for it to end.
 */
#include "BusServerProcess.h"

#include "PrivateBus.h"

#include <QCoreApplication>
#include <QProcess>

std::unique_ptr<QProcess> BusServerProcess::start()
{
    PrivateBus::stopServer();
    auto helper = std::make_unique<QProcess>();
    helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper->start(QCoreApplication::applicationDirPath() + QStringLiteral("/canburst"),
                  {QStringLiteral("--host"), QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("555")});
    return helper;
}

bool BusServerProcess::listening()
{
    return PrivateBus::serving();
}

void BusServerProcess::stop(QProcess &helper)
{
    helper.kill();
    helper.waitForFinished(30000);
}
