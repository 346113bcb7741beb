#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

class CanHubClient;
class QCanBusFrame;
class QSocketNotifier;

// The server of the virtual CAN bus. Qt's virtual CAN clients and ours connect to it unchanged;
// it checks every line and passes on only well-formed frames, to the other clients of the
// frame's interface. Whatever a client sends or fails to read, the server keeps serving the
// others: it reads every client a bounded share at a time, writes to each as much as its socket
// takes, and holds a bounded total for those that fall behind.
class CanHub : public QObject
{
    Q_OBJECT

public:
    // The most the server holds for clients that fall behind, all of them together; when a line
    // would take it past this, the client that has been behind the longest is cut off. The
    // kernel's own socket buffers (a few MiB per client) come on top.
    static constexpr qint64 DefaultBacklogLimit = 64LL * 1024 * 1024;
    // A named client is a listener even when the bus is quiet and is never dropped for silence,
    // so the limit is set well above any real use; each costs a few KiB of kernel buffers. Only
    // clients whose peer is still there count against it.
    static constexpr int DefaultMaxClients = 1024;
    // Connections that come at the limit are read and let go, or turned away, this many at a time
    // on top of it.
    static constexpr int DepartedBeyondLimit = 64;
    // How long a connection that comes at the limit is read before it is turned away: a sender
    // that ends its side by then is heard to its end and let go with a close, one still there is
    // reset. The connections held so share one small turn, however many and however busy, so
    // that the clients served keep their pace.
    static constexpr int HoldMs = 250;
    // The first refusal of a spell is logged; those after it are counted and logged this often.
    static constexpr int RefusalReportMs = 10000;

    // How many clients, and departed connections beyond them, a number of descriptors holds.
    struct Capacity
    {
        int clients = DefaultMaxClients;
        int departed = DepartedBeyondLimit;
    };
    // Fewer descriptors lower both, and keep room for departed connections in proportion, so
    // that senders that have gone are still read when those that stay fill the limit.
    static Capacity capacityWithin(int descriptors);
    // A connection that has neither named an interface nor sent a frame by then is dropped.
    static constexpr int NamingTimeoutMs = 2000;

    explicit CanHub(QObject *parent = nullptr);
    ~CanHub() override;

    // On the IPv4 loopback address only. False, with the reason, when the port is taken.
    bool listen(quint16 port, QString *why);
    quint16 port() const { return listeningPort; }
    int clientCount() const { return int(clients.size()); }

    void setBacklogLimit(qint64 bytes) { backlogLimit = bytes; }
    void setMaxClients(int count) { maxClients = count; }
    void setDepartedBeyondLimit(int count) { departedBeyondLimit = count; }
    void setRefusalReportInterval(int ms) { refusalReport.setInterval(ms); }

    // idle() once no client has been connected for ms (0: never).
    void setIdleExit(int ms);

signals:
    void idle();

private:
    void acceptClients();
    void pauseAccepting(int error);
    enum class LineKind { Names, Frames };

    void admitWaiting();
    bool hasRoom() const;
    void watchAccepts();
    int clientsStillThere();
    void admit(CanHubClient *client);
    void hold(CanHubClient *client);
    void scheduleHeldTurn();
    void serveHeld();
    void readHeld();
    void settleHeld();
    void refuse(CanHubClient *client);
    void noteRefusal(const CanHubClient *client);
    void reportRefusals();
    void passOnHeld();
    void serve(CanHubClient *client);
    QList<CanHubClient *> readNewcomers(CanHubClient *exceptFor);
    void handleLines(CanHubClient *from, LineKind kind);
    void listenTo(CanHubClient *client, const QByteArray &interface);
    void forward(CanHubClient *from, const QByteArray &interface, const QCanBusFrame &frame);
    void flushPending();
    qint64 totalBacklog() const;
    void holdBacklogToLimit();
    void dropSilent();
    void cutOff(CanHubClient *client, const QString &why);
    enum class Ending { Close, Reset };
    void drop(CanHubClient *client, Ending ending);
    void removeDropped();
    void noteCaughtUp(qint64 peakBacklog);
    void updateIdleTimer();

    int listener = -1;
    quint16 listeningPort = 0;
    QSocketNotifier *acceptNotifier = nullptr;
    QTimer acceptPause;
    quint64 connectionCount = 0;
    qint64 backlogLimit = DefaultBacklogLimit;
    int maxClients = DefaultMaxClients;
    int departedBeyondLimit = DepartedBeyondLimit;
    qint64 queuedTotal = 0;

    QSet<CanHubClient *> clients;
    QList<CanHubClient *> dropped; // closed, still to leave the lists
    QHash<QByteArray, QList<CanHubClient *>> listeners;
    QList<CanHubClient *> newcomers; // connected, nothing well-formed said yet
    QList<CanHubClient *> toFlush;
    QList<CanHubClient *> held; // came at the limit: read a while, then let go or turned away
    QList<QByteArray> heldLines; // read from them in this turn
    QTimer heldTurn;
    QTimer refusalReport;
    QElapsedTimer refusalSpell;
    qint64 unreportedRefusals = 0;
    QTimer namingCheck;
    QTimer trimTimer;
    QTimer idleTimer;
};
