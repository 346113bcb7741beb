#include "PrivateBus.h"

#include "BusChoice.h"

#include <QTcpServer>

QString PrivateBus::use()
{
    static const QString bus = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        const QString text = QStringLiteral("virtualcan:tcp://127.0.0.1:%1/can0").arg(port);
        qputenv(BusChoice::variable, text.toLatin1());
        return text;
    }();
    return bus;
}
