// The CAN window's right-hand side: a frame built from the edits and sent by hand, the
// PCAN-Light acceptance filter and the PCAN-USB device number.
#include "TransmissionStend.h"

#include "Exceptions.h"
#include "InfoMemo.h"
#include "Quillon.h"
#include "ui_TransmissionStend.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <array>
#include <functional>

namespace {

// A result equal to this value sets ReconTimer's Tag to 1 in the filter and device-number
// handlers.
constexpr int ResultBusOff = 16;

// Digits and largest values of standard (11-bit, 0x7FF) and extended (29-bit, 0x1FFFFFFF) CAN
// identifiers.
constexpr int StandardDigits = 3;
constexpr int ExtendedDigits = 8;
constexpr quint32 StandardLimit = 0x7FF;
constexpr quint32 ExtendedLimit = 0x1FFFFFFF;
// The device number is clamped to the largest unsigned 32-bit value.
constexpr qint64 DeviceNumberLimit = 0xFFFFFFFF;

[[noreturn]] void notANumber(const QString &text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

bool isHexDigit(QChar c)
{
    // Upper-cased first, so 'a' to 'f' count as digits; only ASCII digits and letters pass.
    const char16_t u = c.toUpper().unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F');
}

// An edit's text read as the framework reads "0x" + text: one to eight hexadecimal digits.
quint32 hexValue(const QString &text)
{
    // Empty text, more than eight characters or any non-hex character throws EConvertError; eight
    // hex digits always fit in 32 bits. Example: "1fF" gives 0x1FF.
    if (text.isEmpty() || text.size() > 8 || !std::all_of(text.cbegin(), text.cend(), isHexDigit))
        notANumber(text);
    return text.toUInt(nullptr, 16);
}

QString hexText(quint32 value, int digits)
{
    // Example: hexText(0xA, 3) gives "00A"; a value with more digits than asked for is not cut.
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// What the identifier edits let through: upper-case hexadecimal digits and Backspace.
QChar hexKey(QChar key)
{
    // Example: 'a' gives 'A', backspace passes unchanged, and 'g' gives a null character, which
    // swallows the key.
    return key == QLatin1Char('\b') || isHexDigit(key) ? key.toUpper() : QChar();
}

QChar digitKey(QChar key)
{
    const char16_t u = key.unicode();
    return u == u'\b' || (u >= u'0' && u <= u'9') ? key : QChar();
}

// Leaving an identifier edit: leading zeros to its width, and nothing above its frame type's limit.
void padAndClamp(QLineEdit *edit, bool extended)
{
    const int digits = extended ? ExtendedDigits : StandardDigits;
    const quint32 limit = extended ? ExtendedLimit : StandardLimit;
    // The text is padded before it is parsed, so an empty edit becomes "000" and reads as 0.
    // Example: "800" in a standard edit is above 0x7FF and becomes "7FF".
    edit->setText(edit->text().rightJustified(digits, QLatin1Char('0')));
    if (hexValue(edit->text()) > limit)
        edit->setText(hexText(limit, digits));
}

// Switching an identifier edit between 3 and 8 digits; a long text is brought into the
// standard range before the edit's width shrinks.
void switchWidth(QLineEdit *edit, bool extended)
{
    const QString text = edit->text();
    if (!extended && text.size() > StandardDigits) {
        // The value is read before setMaxLength, which would cut the text to its first three
        // characters. Example: "00000ABC" is at least 0x7FF and becomes "7FF", while "00000012"
        // becomes "012".
        const quint32 value = hexValue(text);
        edit->setMaxLength(StandardDigits);
        edit->setText(value >= StandardLimit ? hexText(StandardLimit, StandardDigits) : hexText(value, StandardDigits));
    } else {
        edit->setMaxLength(extended ? ExtendedDigits : StandardDigits);
    }
    padAndClamp(edit, extended);
}

// The edits' key filter and exit step, as the form's OnKeyPress and OnExit would call them.
class EditEvents : public QObject
{
public:
    using KeyFilter = std::function<QChar(QChar)>;
    using Exit = std::function<void()>;

    // Parented to the edit, so it lives as long as the edit; either callback may be empty.
    EditEvents(QLineEdit *edit, KeyFilter keys, Exit exit)
        : QObject(edit), m_edit(edit), m_keys(std::move(keys)), m_exit(std::move(exit))
    {
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && m_keys)
            return filterKey(static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::FocusOut && m_exit) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Focus lost to another window or to a popup does not count as leaving the edit.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_exit();
        }
        // Focus events and keys the filter lets through go on to the edit.
        return false;
    }

private:
    // Typed characters only: control keys and shortcuts are the edit's own business.
    bool filterKey(QKeyEvent *key)
    {
        const QString text = key->text();
        // Empty or multi-character texts and control characters other than backspace go to the
        // edit untouched.
        if (text.size() != 1 || (text[0].category() == QChar::Other_Control && text[0] != QLatin1Char('\b')))
            return false;
        const QChar passed = m_keys(text[0]);
        if (passed.isNull())
            return true;
        // A changed character is inserted in place of the typed one and the original key is
        // swallowed, so a typed 'b' appears as 'B'.
        if (passed != text[0]) {
            m_edit->insert(passed);
            return true;
        }
        return false;
    }

    QLineEdit *m_edit;
    KeyFilter m_keys;
    Exit m_exit;
};

// The form's upper-case edits keep their text upper case however it gets there.
void keepUpperCase(QLineEdit *edit)
{
    // textEdited is sent only for user edits, not for setText, so the upper-casing does not
    // trigger itself; the cursor is put back because setText moves it to the end.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int cursor = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(cursor);
        }
    });
}

std::array<QLineEdit *, 8> dataEdits(const Ui::TTransMain &ui)
{
    // The order matches the byte index: edit i holds Data[i].
    return {ui.txtData0, ui.txtData1, ui.txtData2, ui.txtData3, ui.txtData4, ui.txtData5, ui.txtData6, ui.txtData7};
}

QString errorText(const TTransMain &window, int result)
{
    return QStringLiteral("Error Number: 0x") + TTransMain::ResultHex(result) + window.DriverErrorText(result);
}

} // namespace

void TTransMain::connectManualSendControls()
{
    const std::array<QLineEdit *, 8> data = dataEdits(*ui);
    // txtIDKeyPress rewrites the lambda's own key argument, and the rewritten character is what
    // EditEvents acts on.
    new EditEvents(ui->txtID, [this](QChar key) { txtIDKeyPress(ui->txtID, key); return key; },
                   [this] { txtIDExit(ui->txtID); });
    for (QLineEdit *edit : data)
        new EditEvents(edit, {}, [this, edit] { txtData0Exit(edit); });
    // The filter's edits behave like the identifier edit, their width following "Standard"/"Extended".
    for (QLineEdit *edit : {ui->txtIdFrom, ui->txtIdTo})
        new EditEvents(edit, [this, edit](QChar key) { txtIDKeyPress(edit, key); return key; },
                       [this, edit] { padAndClamp(edit, ui->rdbExtended->isChecked()); });
    new EditEvents(ui->ediDeviceNumber, digitKey, {});
    for (QLineEdit *edit : data)
        keepUpperCase(edit);
    for (QLineEdit *edit : {ui->txtID, ui->txtIdFrom, ui->txtIdTo})
        keepUpperCase(edit);

    // toggled is sent on both checking and unchecking, so the edits switch in either direction.
    connect(ui->rdbExtended, &QRadioButton::toggled, this, [this](bool extended) {
        switchWidth(ui->txtIdFrom, extended);
        switchWidth(ui->txtIdTo, extended);
    });
    connect(ui->chbExtended, &QCheckBox::clicked, this, [this] { chbExtendedClick(ui->chbExtended); });
    connect(ui->chbRemote, &QCheckBox::clicked, this, [this] { chbRemoteClick(ui->chbRemote); });
    connect(ui->nudLength, &QSpinBox::valueChanged, this, [this](int length) {
        // The spin value is mirrored into txtLength before the data edits are enabled.
        ui->txtLength->setText(QString::number(length));
        nudLengthClick(ui->nudLength);
    });
    connect(ui->btnWrite, &QPushButton::clicked, this, [this] { btnWriteClick(ui->btnWrite); });
    connect(ui->btnSetFilter, &QPushButton::clicked, this, [this] { btnSetFilterClick(ui->btnSetFilter); });
    connect(ui->btnResetFilter, &QPushButton::clicked, this, [this] { btnResetFilterClick(ui->btnResetFilter); });
    connect(ui->btnGetDeviceNumber, &QPushButton::clicked, this,
            [this] { btnGetDeviceNumberClick(ui->btnGetDeviceNumber); });
    connect(ui->btnSetDeviceNumber, &QPushButton::clicked, this,
            [this] { btnSetDeviceNumberClick(ui->btnSetDeviceNumber); });
}

void TTransMain::txtIDKeyPress(QObject *, QChar &Key)
{
    Key = hexKey(Key);
}

void TTransMain::txtIDExit(QObject *)
{
    padAndClamp(ui->txtID, ui->chbExtended->isChecked());
}

void TTransMain::chbExtendedClick(QObject *)
{
    switchWidth(ui->txtID, ui->chbExtended->isChecked());
}

void TTransMain::nudLengthClick(QObject *)
{
    const int length = ui->nudLength->value();
    const std::array<QLineEdit *, 8> data = dataEdits(*ui);
    for (int i = 0; i < int(data.size()); ++i)
        data[size_t(i)]->setEnabled(i < length);
}

void TTransMain::txtData0Exit(QObject *Sender)
{
    if (auto *edit = qobject_cast<QLineEdit *>(Sender))
        edit->setText(edit->text().rightJustified(2, QLatin1Char('0')));
}

void TTransMain::chbRemoteClick(QObject *)
{
    const bool hidden = ui->chbRemote->isChecked();
    // A remote frame carries no data, so all eight data edits are hidden.
    for (QLineEdit *edit : dataEdits(*ui))
        edit->setHidden(hidden);
}

void TTransMain::btnWriteClick(QObject *)
{
    const std::array<QLineEdit *, 8> data = dataEdits(*ui);
    CanFrame frame; // bytes beyond the length stay 0
    // An unreadable identifier throws here, before any byte is read or anything is written.
    frame.ID = hexValue(ui->txtID->text());
    frame.Len = quint8(std::clamp(ui->nudLength->value(), 0, 8));
    // The extended flag and the remote flag are combined in MsgType.
    frame.MsgType = ui->chbExtended->isChecked() ? CanFrame::MsgExtended : 0;
    if (ui->chbRemote->isChecked())
        frame.MsgType |= CanFrame::MsgRemote;
    else
        for (int i = 0; i < frame.Len; ++i)
            frame.Data[i] = quint8(hexValue(data[size_t(i)]->text()));

    writeFrame(frame);
}

void TTransMain::btnSetFilterClick(QObject *)
{
    const quint32 from = hexValue(ui->txtIdFrom->text());
    // Both bounds are parsed before the driver is called, so bad text throws without touching the
    // filter.
    const quint32 to = hexValue(ui->txtIdTo->text());
    const int type = ui->rdbExtended->isChecked() ? CanFrame::MsgExtended : 0;
    const int result = Pcan->MsgFilter(from, to, type);
    ui->txtInfo->setText(result == 0 ? QStringLiteral("Filter was successfully SET.\r\n")
                                     : errorText(*this, result));
    if (result == ResultBusOff)
        ReconTimer->Tag = 1;
}

void TTransMain::btnResetFilterClick(QObject *)
{
    const int result = Pcan->ResetFilter();
    ui->txtInfo->setText(result == 0 ? QStringLiteral("Filter was successfully RESET.\r\n")
                                     : errorText(*this, result));
}

void TTransMain::btnGetDeviceNumberClick(QObject *)
{
    quint32 number = 0;
    const int result = Pcan->GetUSBDeviceNr(&number);
    // The number is shown as a signed 32-bit value, so 0xFFFFFFFF appears as -1.
    ui->txtInfo->setText(result == 0 ? QStringLiteral("USB Device Number is: ") + QString::number(qint32(number))
                                           + QStringLiteral(".\r\n")
                                     : errorText(*this, result));
    if (result == ResultBusOff)
        ReconTimer->Tag = 1;
}

// The edit takes digits only; an empty text means 0 and a number beyond 32 bits the largest one.
void TTransMain::btnSetDeviceNumberClick(QObject *)
{
    const QString text = ui->ediDeviceNumber->text();
    bool ok = true;
    // Example: "4294967296" parses and is clamped to 4294967295; text that fails to parse throws
    // EConvertError before the driver is called.
    qint64 number = text.isEmpty() ? 0 : text.toLongLong(&ok, 10);
    if (!ok)
        notANumber(text);
    number = std::min(number, DeviceNumberLimit);
    const int result = Pcan->SetUSBDeviceNr(quint32(number));
    ui->txtInfo->setText(result == 0 ? QStringLiteral("USB Device Number was set")
                                     : QStringLiteral("Set USB Device Number failed: 0x") + ResultHex(result));
    if (result == ResultBusOff)
        ReconTimer->Tag = 1;
}
