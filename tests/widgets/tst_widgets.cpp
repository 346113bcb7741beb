/*
 * Tests the program's custom widgets and helpers: the hex spin box's display and typing, the wheel
 * filter that serves only the focused control, the blink LED's palettes, the shape's mouse
 * signals, the progress bar's range handling and look, the high-precision timer, the form's keys
 * and raising, and the HTML label that shows the newest lines that fit. The timer tests never
 * sleep: TimerOnSetClock supplies the time and triggers each expiry itself, so every deadline is
 * exact. The label tests size the label with makeRowsHigh and read back what it draws with
 * drawnRows.
 */
#include "FocusedWheel.h"
#include "TForm.h"
#include "THTMLabel.h"
#include "THexSpinEdit.h"
#include "TProgressBar.h"
#include "TShape.h"
#include "TVrBlinkLed.h"
#include "TVrHPTimer.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>

class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void hexShowsValue_data();
    void hexShowsValue();
    void hexTakesText_data();
    void hexTakesText();
    void wheelOnlyWithFocus_data();
    void wheelOnlyWithFocus();
    void ledShowsPaletteOfColorIndex();
    void shapeReportsMouseWithSender();
    void progressHoldsPositionInRange_data();
    void progressHoldsPositionInRange();
    void progressEmptyRangeDrawsEmptyBar();
    void timerKeepsRateOnAverage_data();
    void timerKeepsRateOnAverage();
    void timerRestartedByItsHandler();
    void timerFarBehindSkipsMissedBeats();
    void formKeys_data();
    void formKeys();
    void formShowBringsVisibleFormToFront();
    void htmlLabelShowsNewestLines_data();
    void htmlLabelShowsNewestLines();
    void htmlLabelCaptionStandsBesideItsLine();
    void htmlLabelShowsMoreOnceTaller();
};

namespace {

// A line of the given number of rows, each row naming the line: "3a", "3b", …
QString htmlLine(int line, int rows)
{
    QStringList parts;
    for (int row = 0; row < rows; ++row)
        parts.append(QString::number(line) + QLatin1Char(char('a' + row)));
    // For example htmlLine(3, 2) gives "3a<BR>3b".
    return parts.join(QLatin1String("<BR>"));
}

// The rows a label draws, as text.
QStringList drawnRows(const QLabel &label)
{
    // Rendering the label's HTML through a QTextDocument turns markup into plain rows; trimming
    // and dropping blank rows make spacing irrelevant, so "1a<BR>1b" gives {"1a", "1b"}.
    QTextDocument document;
    document.setHtml(label.text());
    QStringList rows = document.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &row : rows)
        row = row.trimmed();
    rows.removeAll(QString());
    return rows;
}

// A save-list label as tall as the given number of rows of its font.
void makeRowsHigh(THTMLabel &label, int rows)
{
    QFont font = label.font();
    // A fixed pixel size keeps the height of a row independent of the platform's default font.
    font.setPixelSize(15);
    label.setFont(font);
    // A separate label with the same font measures the height of the given rows at width 300, so
    // the label under test gets the size without any lines being added to it.
    THTMLabel probe;
    probe.setFont(font);
    probe.setHTMLLine(htmlLine(0, rows));
    label.resize(300, probe.heightForWidth(300));
}

} // namespace

void TestWidgets::hexShowsValue_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    // The value shows with a "0x" prefix, upper-case digits and no zero padding.
    QTest::newRow("zero") << 0 << "0x0";
    QTest::newRow("design address") << 0x31 << "0x31";
    QTest::newRow("upper-case digits") << 0xAB << "0xAB";
    QTest::newRow("Sens") << 2048 << "0x800";
}

void TestWidgets::hexShowsValue()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    THexSpinEdit edit;
    // The range reaches past 0x800 so the last row is shown unclamped.
    edit.setRange(0, 0xFFFF);
    edit.setValue(value);
    QCOMPARE(edit.text(), text);
}

void TestWidgets::hexTakesText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::newRow("with 0x") << "0x1f" << 0x1F;
    QTest::newRow("without 0x") << "7A" << 0x7A;
    QTest::newRow("upper-case X") << "0XFF" << 0xFF;
    // With the range 0 to 255 the last "0" would give 0x100, above the maximum, so that key is
    // refused and "0x10" remains.
    QTest::newRow("a digit beyond the maximum is refused") << "0x100" << 0x10;
    // The 'g' is refused and "0x1" remains.
    QTest::newRow("letters beyond F are refused") << "0x1g" << 0x1;
}

void TestWidgets::hexTakesText()
{
    QFETCH(QString, typed);
    QFETCH(int, value);
    THexSpinEdit edit;
    edit.setRange(0, 255);
    edit.setValue(0x31);
    QLineEdit *line = edit.findChild<QLineEdit *>();
    // Selecting all makes the typed text replace "0x31" rather than add to it.
    line->selectAll();
    QTest::keyClicks(&edit, typed);
    // Commits the typed text to the value without waiting for focus to leave.
    edit.interpretText();
    QCOMPARE(edit.value(), value);
}

void TestWidgets::wheelOnlyWithFocus_data()
{
    QTest::addColumn<QString>("kind");
    // The custom hex spin box and three stock Qt controls, each of which the wheel filter must
    // cover.
    for (const char *kind : {"THexSpinEdit", "QSpinBox", "QDoubleSpinBox", "QComboBox"})
        QTest::newRow(kind) << kind;
}

// Scrolling over a window passes a control that does not have the focus: only the focused one
// takes the wheel.
void TestWidgets::wheelOnlyWithFocus()
{
    QFETCH(QString, kind);
    FocusedWheel::install();
    QWidget window;
    QWidget *control = nullptr;
    std::function<double()> value;
    if (kind == QLatin1String("QComboBox")) {
        auto *combo = new QComboBox(&window);
        combo->addItems({"1 MBit/sec", "500 KBit/sec", "250 KBit/sec"});
        combo->setCurrentIndex(1);
        control = combo;
        // Each kind's state is read as a double, so one comparison serves every control.
        value = [combo] { return combo->currentIndex(); };
    } else if (kind == QLatin1String("QDoubleSpinBox")) {
        auto *spin = new QDoubleSpinBox(&window);
        spin->setValue(0.5);
        control = spin;
        value = [spin] { return spin->value(); };
    } else {
        auto *spin = kind == QLatin1String("QSpinBox") ? new QSpinBox(&window) : new THexSpinEdit(&window);
        spin->setRange(0, 255);
        spin->setValue(0x31);
        control = spin;
        value = [spin] { return spin->value(); };
    }
    // A line edit below the control, to hold the focus away from it.
    auto *other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    window.activateWindow();
    // Focus changes take effect only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    auto wheel = [control] {
        const QPointF at(5, 5);
        // An angle delta of -120 is one notch down, sent straight to the control at its point (5,
        // 5).
        QWheelEvent event(at, control->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(control, &event);
    };
    const double before = value();
    wheel();
    // Without focus the wheel leaves the value as it was.
    QCOMPARE(value(), before);
    control->setFocus();
    QVERIFY(control->hasFocus());
    wheel();
    // With focus the same notch changes it.
    QVERIFY(value() != before);
}

void TestWidgets::ledShowsPaletteOfColorIndex()
{
    TVrBlinkLed led;
    // Each palette index has a Low and a High colour; the lamp shows the High colour of the
    // current index.
    led.setPaletteColors(2, Qt::black, Qt::red);
    led.setPaletteColors(4, Qt::black, Qt::green);
    led.setColorIndex(2);
    QCOMPARE(led.lampColor(), QColor(Qt::red));
    led.setColorIndex(4);
    QCOMPARE(led.lampColor(), QColor(Qt::green));
    // setPaletteHigh changes only the High colour; Low stays black.
    led.setPaletteHigh(4, QColor(0xC0, 0xC0, 0xC0));
    QCOMPARE(led.lampColor(), QColor(0xC0, 0xC0, 0xC0));
    QCOMPARE(led.Palette(4).Low, QColor(Qt::black));
    // Out-of-range indices and palettes are ignored, not read out of bounds.
    led.setPaletteColors(5, Qt::white, Qt::white);
    // A palette index never set reads as an invalid QColor.
    QCOMPARE(led.Palette(5).High, QColor());
    led.setColorIndex(7);
    // An index with no palette shows black, not the colour of the index before.
    QCOMPARE(led.lampColor(), QColor(Qt::black));
}

void TestWidgets::shapeReportsMouseWithSender()
{
    // QSignalSpy can store the signal's QMouseEvent pointer only once the type is registered.
    qRegisterMetaType<QMouseEvent *>();
    TShape shape;
    shape.resize(11, 11);
    QSignalSpy down(&shape, &TShape::OnMouseDown);
    QSignalSpy up(&shape, &TShape::OnMouseUp);
    QTest::mousePress(&shape, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&shape, Qt::RightButton, {}, QPoint(5, 5));
    QCOMPARE(down.count(), 1);
    QCOMPARE(up.count(), 1);
    // The first argument of OnMouseDown is the shape that sent it.
    QCOMPARE(down.first().first().value<TShape *>(), &shape);
    shape.setBrushColor(Qt::yellow);
    // The brush colour is readable through the Qt property "BrushColor".
    QCOMPARE(shape.property("BrushColor").value<QColor>(), QColor(Qt::yellow));
}

// The position is held within [minimum, maximum]; a maximum below the minimum becomes an empty
// range at the minimum, so 4 and 1 hold 9 at 4.
void TestWidgets::progressHoldsPositionInRange_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("shown");
    QTest::newRow("within the range") << 0 << 20 << 7 << 7;
    QTest::newRow("at the maximum") << 0 << 5000 << 5000 << 5000;
    QTest::newRow("above the maximum: held at it") << 0 << 8 << 112 << 8;
    QTest::newRow("below the minimum: held at it") << 10 << 20 << 3 << 10;
    QTest::newRow("empty range") << 0 << 0 << 5 << 0;
    QTest::newRow("maximum below the minimum: empty range") << 4 << 1 << 9 << 4;
}

void TestWidgets::progressHoldsPositionInRange()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, position);
    QFETCH(int, shown);
    TProgressBar bar;
    // A value set before the range checks that setRange also moves an existing value into the new
    // range.
    bar.setValue(50);
    bar.setRange(minimum, maximum);
    bar.setValue(position);
    QCOMPARE(bar.value(), shown);
    QVERIFY(bar.maximum() >= bar.minimum());
    // A range that shrinks below the position takes the position with it.
    bar.setMaximum(bar.minimum());
    QCOMPARE(bar.value(), bar.minimum());
}

// An empty range looks like a bar at its start, not like Qt's busy indicator.
void TestWidgets::progressEmptyRangeDrawsEmptyBar()
{
    // Same size and no text for every bar, so the images compare pixel for pixel; the auto
    // parameter lets one lambda take both bar types.
    auto grabbed = [](auto &bar) {
        bar.resize(283, 20);
        bar.setTextVisible(false);
        return bar.grab().toImage();
    };
    TProgressBar empty;
    empty.setRange(0, 0);
    TProgressBar atStart;
    atStart.setRange(0, 10);
    QCOMPARE(grabbed(empty), grabbed(atStart));
    QProgressBar busy;
    busy.setRange(0, 0);
    QVERIFY(grabbed(busy) != grabbed(atStart)); // what the stand-in is there to avoid
}

namespace {
// A high-precision timer on a set clock: every expiry of its underlying timer comes late by a
// given time after the deadline it was armed for, and each beat's handler takes a while.
struct TimerOnSetClock
{
    explicit TimerOnSetClock(int hertz)
    {
        // The timer reads the time only from now; each beat's handler advances now by handlerNs,
        // as work inside a beat would.
        timer.setTimeSource([this] { return now; });
        timer.setFrequency(hertz);
        QObject::connect(&timer, &TVrHPTimer::OnHighPrecisionTimer, &timer, [this] {
            ++beats;
            now += handlerNs;
        });
        timer.setEnabled(true);
    }
    void expireAt(qint64 at)
    {
        // Time never runs backwards: an expiry asked for in the past happens at the current time.
        now = std::max(now, at);
        timer.expire();
    }

    TVrHPTimer timer;
    qint64 now = 1'000'000'000;
    // 0.3 ms of work in every beat.
    qint64 handlerNs = 300'000;
    int beats = 0;
};
} // namespace

void TestWidgets::timerKeepsRateOnAverage_data()
{
    QTest::addColumn<int>("hertz");
    QTest::addColumn<qint64>("lateNs");
    QTest::addColumn<int>("seconds");
    // Rows mix on-time beats, beats nearly a whole 5 ms period late, and periods that are no whole
    // number of milliseconds, such as 33 333 333.3 ns at 30 Hz.
    QTest::newRow("200 Hz, every beat 1 ms late") << 200 << qint64(1'000'000) << 25;
    QTest::newRow("200 Hz, every beat 4.5 ms late") << 200 << qint64(4'500'000) << 5;
    QTest::newRow("200 Hz, on time") << 200 << qint64(0) << 5;
    QTest::newRow("30 Hz, a period of 33 1/3 ms") << 30 << qint64(500'000) << 3;
    QTest::newRow("3 Hz") << 3 << qint64(2'000'000) << 3;
    QTest::newRow("1 Hz") << 1 << qint64(10'000'000) << 4;
}

// 5000 beats at 200 Hz take 25 s: each deadline counts from the start, not from the beat before.
void TestWidgets::timerKeepsRateOnAverage()
{
    QFETCH(int, hertz);
    QFETCH(qint64, lateNs);
    QFETCH(int, seconds);
    TimerOnSetClock t(hertz);
    const qint64 end = t.now + qint64(seconds) * 1'000'000'000;
    // Every expiry comes lateNs after the deadline, and the handler adds 0.3 ms more. Counted from
    // each beat, a 200 Hz period 1 ms late would stretch to 6.3 ms and fit only about 3968 beats
    // in 25 s; counted from the start, all 5000 fit.
    while (t.timer.nextDeadline() <= end)
        t.expireAt(t.timer.nextDeadline() + lateNs);
    QCOMPARE(t.beats, hertz * seconds);
}

// A page change stops and restarts the timer inside its own beat, at the page's rate.
void TestWidgets::timerRestartedByItsHandler()
{
    TimerOnSetClock t(200);
    // Connected after the struct's handler, so the beat is counted before the timer is stopped and
    // restarted at 5 Hz.
    QObject::connect(&t.timer, &TVrHPTimer::OnHighPrecisionTimer, &t.timer, [&t] {
        t.timer.setEnabled(false);
        t.timer.setFrequency(5);
        t.timer.setEnabled(true);
    });
    const qint64 start = t.now;
    t.expireAt(start + 5'000'000);
    QCOMPARE(t.beats, 1);
    // The new deadline counts 200 ms (one 5 Hz period) from the restart, after the handler's 0.3
    // ms.
    QCOMPARE(t.timer.nextDeadline(), t.now + 200'000'000);
    t.expireAt(t.now + 100'000'000); // the underlying timer early: no beat
    QCOMPARE(t.beats, 1);
    t.timer.setEnabled(false);
    t.expireAt(t.now + 500'000'000); // an expiry already queued when it was stopped
    QCOMPARE(t.beats, 1);
}

// After a long stall the timer goes on at its rate from then, without a burst of missed beats.
void TestWidgets::timerFarBehindSkipsMissedBeats()
{
    TimerOnSetClock t(200);
    // A two-second stall covers 400 periods at 200 Hz.
    const qint64 stalled = t.now + 2'000'000'000;
    t.expireAt(stalled);
    QCOMPARE(t.beats, 1);
    // The next deadline is one period after the late expiry itself, not after the handler's work.
    QCOMPARE(t.timer.nextDeadline(), stalled + 5'000'000);
    // An expiry before that deadline gives no beat: the deadlines passed during the stall are not
    // made up.
    t.expireAt(t.now);
    QCOMPARE(t.beats, 1);
}

void TestWidgets::formKeys_data()
{
    QTest::addColumn<QString>("focus"); // "edit" or "button"
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Clicks expected on the first button and on the button that gets the focus.
    QTest::addColumn<int>("firstClicks");
    QTest::addColumn<int>("focusedClicks");
    // In a plain QDialog, Enter in an edit presses the default or first auto-default button and
    // Escape rejects; each row checks the form does neither.
    QTest::newRow("Enter in an edit") << "edit" << int(Qt::Key_Return) << 0 << 0 << 0;
    QTest::newRow("keypad Enter in an edit") << "edit" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0 << 0;
    QTest::newRow("Escape in an edit") << "edit" << int(Qt::Key_Escape) << 0 << 0 << 0;
    QTest::newRow("Enter on a focused button") << "button" << int(Qt::Key_Return) << 0 << 0 << 1;
    QTest::newRow("Space on a focused button") << "button" << int(Qt::Key_Space) << 0 << 0 << 1;
    QTest::newRow("Escape on a focused button") << "button" << int(Qt::Key_Escape) << 0 << 0 << 0;
}

// A form has no default button and no Cancel button: Enter presses only the focused button and
// Escape leaves the form open.
void TestWidgets::formKeys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, firstClicks);
    QFETCH(int, focusedClicks);
    TForm form;
    auto *layout = new QVBoxLayout(&form);
    auto *first = new QPushButton(QStringLiteral("Clear List"), &form);
    auto *edit = new QLineEdit(&form);
    auto *focused = new QPushButton(QStringLiteral("Write Message"), &form);
    layout->addWidget(first);
    layout->addWidget(edit);
    layout->addWidget(focused);
    QSignalSpy firstSpy(first, &QPushButton::clicked);
    QSignalSpy focusedSpy(focused, &QPushButton::clicked);
    QSignalSpy rejected(&form, &QDialog::rejected);
    form.show();
    QWidget *target = focus == QLatin1String("edit") ? static_cast<QWidget *>(edit) : focused;
    target->setFocus();
    QCOMPARE(form.focusWidget(), target);

    // The key goes to the focused widget itself, as typing would.
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(firstSpy.count(), firstClicks);
    QCOMPARE(focusedSpy.count(), focusedClicks);
    QVERIFY(form.isVisible());
    QCOMPARE(rejected.count(), 0);
    // The first button must not have been made the default along the way.
    QVERIFY(!first->isDefault());
}

// Show on a form that is open behind another window brings it to the front and activates it.
void TestWidgets::formShowBringsVisibleFormToFront()
{
    TForm form;
    form.resize(200, 100);
    QWidget other;
    other.resize(300, 200);
    // Show is the form's own method; its second call, while the form is already visible behind
    // another window, must raise and activate it.
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(form.isVisible());
}

void TestWidgets::htmlLabelShowsNewestLines_data()
{
    QTest::addColumn<int>("rowsPerLine");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("keepNewest");
    QTest::addColumn<int>("shown");
    QTest::newRow("all fit") << 1 << 3 << true << 3;
    QTest::newRow("one line too many") << 1 << 4 << true << 3;
    // Three lines of two rows in a label three rows high: the newest fits whole, and the one
    // before would need four rows.
    QTest::newRow("blocks: the newest whole, no part of the one before") << 2 << 3 << true << 1;
    // A line of four rows does not fit three rows, yet it is still drawn, alone.
    QTest::newRow("a line taller than the label is still drawn") << 4 << 2 << true << 1;
    QTest::newRow("without the option every line is drawn") << 1 << 5 << false << 5;
}

// The label three rows high: its list keeps every line, and it draws the newest that fit whole.
void TestWidgets::htmlLabelShowsNewestLines()
{
    QFETCH(int, rowsPerLine);
    QFETCH(int, lines);
    QFETCH(bool, keepNewest);
    QFETCH(int, shown);
    THTMLabel label;
    label.setKeepNewestInView(keepNewest);
    makeRowsHigh(label, 3);
    for (int line = 0; line < lines; ++line)
        label.addHTMLLine(htmlLine(line, rowsPerLine));
    // The list keeps every line, whatever is drawn.
    QCOMPARE(label.HTMLText().size(), lines);
    QCOMPARE(label.shownLines(), shown);
    QStringList expected;
    // Expected rows are those of the last shown lines, oldest first.
    for (int line = lines - shown; line < lines; ++line)
        expected += htmlLine(line, rowsPerLine).split(QLatin1String("<BR>"));
    QCOMPARE(drawnRows(label), expected);
    // When the lines shown fit, the height the label asks for at its width stays within its actual
    // height; a line taller than the label can't meet that, so those rows skip the check.
    if (keepNewest && rowsPerLine <= 3)
        QVERIFY(label.heightForWidth(label.width()) <= label.height());
}

// The caption stands beside the line that was the newest when it was set: earlier lines make
// room for both, and a newer line pushes both out of view.
void TestWidgets::htmlLabelCaptionStandsBesideItsLine()
{
    THTMLabel label;
    label.setKeepNewestInView(true);
    makeRowsHigh(label, 3);
    for (int line = 0; line < 3; ++line)
        label.addHTMLLine(htmlLine(line, 2));
    // The trailing spaces and the newline are kept in the caption; drawnRows trims them away when
    // comparing.
    const QString caption = QStringLiteral("SENSITIVITY : 512  \nVOQ : 532");
    label.setCaption(caption);
    // Only the newest line is drawn, with the caption right after it; the earlier lines give way.
    QCOMPARE(label.shownLines(), 1);
    QCOMPARE(drawnRows(label), QStringList({"2a", "2b", "SENSITIVITY : 512", "VOQ : 532"}));
    QVERIFY(label.heightForWidth(label.width()) <= label.height());

    label.addHTMLLine(htmlLine(3, 2));
    // A newer line pushes the caption's line and the caption out of view, yet the caption stays
    // set.
    QCOMPARE(drawnRows(label), QStringList({"3a", "3b"}));
    QCOMPARE(label.Caption(), caption);

    label.resize(label.width(), label.height() * 2);
    label.show();
    QCOMPARE(drawnRows(label), QStringList({"1a", "1b", "2a", "2b", "SENSITIVITY : 512", "VOQ : 532", "3a", "3b"}));
}

void TestWidgets::htmlLabelShowsMoreOnceTaller()
{
    THTMLabel label;
    label.setKeepNewestInView(true);
    // Two rows high: one two-row line fits.
    makeRowsHigh(label, 2);
    for (int line = 0; line < 3; ++line)
        label.addHTMLLine(htmlLine(line, 2));
    label.show();
    QCOMPARE(label.shownLines(), 1);
    label.resize(label.width(), label.height() * 3);
    // At three times the height, six rows, all three lines fit: shownLines follows the resize.
    QCOMPARE(label.shownLines(), 3);
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
