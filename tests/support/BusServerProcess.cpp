#include "BusServerProcess.h"

#include "BusChoice.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpSocket>
#include <QUrl>

std::unique_ptr<QProcess> BusServerProcess::start()
{
    auto helper = std::make_unique<QProcess>();
    helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper->start(QCoreApplication::applicationDirPath() + QStringLiteral("/canburst"),
                  {QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("555")});
    return helper;
}

bool BusServerProcess::listening()
{
    const quint16 port = quint16(QUrl(BusChoice::fromEnvironment().interface).port());
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
    const bool up = probe.waitForConnected(200);
    probe.abort();
    return up;
}

void BusServerProcess::stop(QProcess &helper)
{
    helper.kill();
    helper.waitForFinished(30000);
}
