#include "VirtualBusAddress.h"

#include "VirtualBusLine.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

std::optional<VirtualBusAddress> refuse(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

} // namespace

std::optional<VirtualBusAddress> VirtualBusAddress::parse(const QString &text, QString *why)
{
    VirtualBusAddress address;
    if (!text.contains(QLatin1String("://"))) {
        // Comparing the Latin-1 and UTF-8 encodings rejects any non-ASCII character, as only ASCII
        // encodes the same in both.
        if (!VirtualBusLine::isInterfaceName(text.toLatin1()) || text.toLatin1() != text.toUtf8())
            return refuse(why, QStringLiteral("\"%1\" is neither a tcp:// address nor an interface name").arg(text));
        address.interface = text.toLatin1();
        return address;
    }
    // Checked by hand rather than with QUrl, which takes a port it cannot read for none at all.
    static const QRegularExpression form(QStringLiteral("^tcp://(\\[[^\\]/]*\\]|[^:/\\[\\]]*)(?::([^/]*))?/(.*)$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return refuse(why, QStringLiteral("the address must read tcp://<host>:<port>/<interface>"));
    QString host = m.captured(1);
    if (host.startsWith(QLatin1Char('[')))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty())
        return refuse(why, QStringLiteral("the address names no host"));
    address.host = host;
    // A start of -1 means no port was written, so the default stays; "host:/can0" captures an
    // empty port, which toUInt refuses.
    if (m.capturedStart(2) >= 0) {
        const QString portText = m.captured(2);
        bool ok = false;
        const uint port = portText.toUInt(&ok, 10);
        // toUInt would accept a leading plus sign, so it is refused by hand.
        if (!ok || port < 1 || port > 65535 || portText.startsWith(QLatin1Char('+')))
            return refuse(why, QStringLiteral("invalid port \"%1\" (1..65535)").arg(portText));
        address.port = quint16(port);
    }
    const QString interface = m.captured(3);
    if (!VirtualBusLine::isInterfaceName(interface.toLatin1()) || interface.toLatin1() != interface.toUtf8())
        return refuse(why, QStringLiteral("invalid interface name \"%1\"").arg(interface));
    address.interface = interface.toLatin1();
    return address;
}

bool VirtualBusAddress::isLoopback() const
{
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress ip(host);
    // QHostAddress is null for anything but a literal IP, so host names other than localhost count
    // as not loopback.
    return !ip.isNull() && ip.isLoopback();
}
