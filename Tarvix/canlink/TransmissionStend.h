#pragma once

#include "CanFrame.h"
#include "FrameListRow.h"
#include "FrameRowItem.h"
#include "PCANLight.h"
#include "TCANReadThread.h"
#include "TForm.h"
#include "TTimer.h"

#include <QHash>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class TTransMain;
}

class ActivationWatch;
class QObject;
class QTreeWidget;

// The CAN window. Its members are grouped by topic; each topic's handlers live in a .cpp file
// of their own (TransmissionStend_<Topic>.cpp).
class TTransMain : public TForm
{
    Q_OBJECT
public:
    explicit TTransMain(QWidget *parent = nullptr);
    ~TTransMain() override;

    std::unique_ptr<Ui::TTransMain> ui;

    // -- adapter connection and settings file
    std::unique_ptr<PCANLight> Pcan = std::make_unique<PCANLight>(); // never replaced
    int BaudCode = 0;        // BTR0BTR1 code for "P-CAN", bit rate for the others
    int FrameSeen = 0;       // 1 once a frame was processed since the last activation
    int btnInitTag = 0;      // the connection mark: 1 from the start of every initialisation
    int cbbHwsTag = 0;       // hardware position last applied (also the detection's scan position)
    int cbbBaudratesTag = 0; // baud-rate position last applied (ditto)

    TTimer *tmrRead = new TTimer(this, 50, false);
    TTimer *ConnectionTimer = new TTimer(this, 2000, false);
    TTimer *ReconTimer = new TTimer(this, 2000, false);
    TTimer *IniTimer = new TTimer(this, 2000, false);

    int AdapterBrand() const; // BrandCB position: 0 "P-CAN", 1 "WinSystems", 2 "National Instruments"
    void BrandCBChange(QObject *Sender);
    void cbbHwsChange(QObject *Sender);
    void cbbBaudratesChange(QObject *Sender);
    void btnInitClick(QObject *Sender);
    void btnReleaseClick(QObject *Sender);
    void btnInfoClick(QObject *Sender);
    void btnDllInfoClick(QObject *Sender);
    void FormActivate(QObject *Sender);
    void FormDeactivate(QObject *Sender);
    QString DriverErrorText(int result) const;
    static QString ResultHex(int result); // upper case, at least four digits, 32-bit two's complement

    void LoadLastConnection();
    void SaveLastConnection();
    static QString SettingsFileName();

    // -- frame reception
    std::unique_ptr<TCANReadThread> ReaderThread; // the reader of event mode; null when there is none
    static constexpr int MaxDrainErrors = 16;     // error results in a row that end a drain
    // Told after every drain how long it took and how many frames it filed (the benchmark's).
    std::function<void(qint64 nanoseconds, int frames)> DrainWatch;
    void ReadFrames();
    int DrainQueue(); // the drain itself; returns the frames it filed
    void ApplyReadMode();
    void tmrReadTimer(QObject *Sender);
    void StopReading(); // tmrRead off and the reader stopped: the first step of a release
    void StopReader();  // serves a pending hand-over while it waits
    bool wireReception();
    const bool receptionWired = wireReception(); // after tmrRead, so the timer exists

    // -- frame list
    std::vector<ListViewMessageStatus> FrameStatusList;
    quint64 FrameListRevision = 0; // grows with every change of the list's rows or columns

    void FileFrame(const CanFrame &frame, const CanTimestamp &stamp);
    void AddFrameRow(CanFrame frame, CanTimestamp stamp);
    void UpdateFrameRow(const ListViewMessageStatus &status, CanFrame frame, CanTimestamp stamp);
    void chbTimeStampClick(QObject *Sender);
    void Button1Click(QObject *Sender);
    void lstMessagesDblClick(QObject *Sender);
    void txtInfoDblClick(QObject *Sender);
    void Button2Click(QObject *Sender);
    // Brings target (the main window's list) up to date with lstMessages: columns and the rows
    // changed since its last copy; returns whether anything was copied.
    bool CopyFrameList(QTreeWidget *target) const;

    // -- manual send, filters and device number
    void txtIDKeyPress(QObject *Sender, QChar &Key); // Key 0: discarded
    void txtIDExit(QObject *Sender);
    void chbExtendedClick(QObject *Sender);
    void nudLengthClick(QObject *Sender);
    void txtData0Exit(QObject *Sender); // pads the sender; bound to all eight data edits
    void chbRemoteClick(QObject *Sender);
    void btnWriteClick(QObject *Sender);
    void btnSetFilterClick(QObject *Sender);
    void btnResetFilterClick(QObject *Sender);
    void btnGetDeviceNumberClick(QObject *Sender);
    void btnSetDeviceNumberClick(QObject *Sender);
    void connectManualSendControls();

    // -- connection supervision and auto-detection
    void ConnectionTimerTimer(QObject *Sender);
    void ReconTimerTimer(QObject *Sender);
    void IniTimerTimer(QObject *Sender);
    void AutodetectButtonClick(QObject *Sender);
    void connectSupervision();

    // -- frame dispatcher and broadcast decoder
    void ProcessFrame(CanFrame frame, CanTimestamp stamp);
    void CaptureReply(const CanFrame &frame);
    // code: the four digits before the node address in the identifier text, as a number
    void DecodeJoystickFrame(quint32 code, const CanFrame &frame);

    // -- request engine and joystick commands
    // The request mailbox: one request at a time, nothing queued behind it.
    quint32 RequestStarted = 0; // tick count at queuing; the time-out counts from here
    int RequestNode = 0;
    int RequestTag = 0;
    int RequestArg = 0;
    int RequestCommand = 0;
    int RequestValue1 = 0;
    int RequestValue2 = 0;
    int RequestState = 0; // 0 idle, 1 queued, 2 sent, 3 answered
    std::array<quint8, 8> RequestData{}; // the request's bytes while out, the reply's once answered
    const QObject *PingOwner = nullptr;

    int RequestTimeout = 0; // ms, set when the request is sent
    TTimer *ReadDeviceParametrsNumberTimer = new TTimer(this, 40, false); // the engine
    TTimer *CheckProfileParamTimer = new TTimer(this, 60, false);         // Tag: the sensor
    void StartRequest(int node, int tag, int arg, int command, int value1, int value2);
    void SendFrame(const QByteArray &idText, int length, const quint8 *data, bool extended);
    void ReadDeviceParametrsNumberTimerTimer(QObject *Sender);
    void CheckProfileParamTimerTimer(QObject *Sender);
    void SendRequest();
    // owner: the wizard that pings; only it can release the ping it left in the mailbox.
    void SendPing(const QObject *owner);
    bool PingAnswered() const;
    void ReleasePing(const QObject *owner);
    void FinishRequest();
    bool wireRequestEngine();
    const bool requestEngineWired = wireRequestEngine(); // after the two timers

    // -- joystick command replies
    struct AnsweredRequest
    {
        int Node = 0;
        int Arg = 0;
        int Command = 0;
        std::array<quint8, 8> Data{};
    };
    void DecodeReply(const AnsweredRequest &reply);
    void LogStatusCode(int status);
    static QString StatusText(int status);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectConnectionControls();
    void connectFrameListControls();
    void reportDriverError(int result);
    void writeFrame(CanFrame frame);
    void setConnectedControls(bool connected);
    void watchActivation();
    void clearFrameList();
    void updateRow(ListViewMessageStatus &row, const CanFrame &frame, const CanTimestamp &stamp);
    void ensureCell(ListViewMessageStatus &row, int cell) const;
    // Repaints the row from the column on, or marks it for the end of the drain.
    void frameListChanged(int row, int column);
    void markRowNewest(ListViewMessageStatus &row);
    bool copyColumns(QTreeWidget *target) const;

    QHash<quint64, int> m_frameRows; // (identifier, message type) -> row
    std::unique_ptr<ActivationWatch> m_activationWatch;
    FrameTimeCell m_limitLow;        // EditTimeStampModeMin, read when it changes
    FrameTimeCell m_limitHigh;       // EditTimeStampModeMax
    bool m_draining = false;         // inside a drain: the watchdog and the repaint wait for its end
    bool m_drainFiled = false;       // the drain filed a frame
    FrameListDamage m_listDamage;    // rows changed since the list was last repainted
    quint64 m_columnsRevision = 0;   // grows with every change of the list's columns or their widths
    // The rows by their last change, newest first (through OlderRow), so that a copy visits only
    // the rows changed since it was taken, however long the list.
    int m_newestRow = -1;
};

extern TTransMain *TransMain;
