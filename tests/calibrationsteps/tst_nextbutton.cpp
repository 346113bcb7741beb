#include "CalibrationMaster.h"
#include "CalibrationStepsFixture.h"
#include "Clock.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "TVrHPTimer.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>

using namespace JoystickProtocol;

// Next and Back count only where the page waits for them, and a second press within the
// double-click interval is the same press: whatever a person's timing, the wizard does what the
// counted presses alone would do, and writes only the sensor its page names.
class TestNextButton : public QObject
{
    Q_OBJECT
private slots:
    void extraPressesChangeNothing_data();
    void extraPressesChangeNothing();
    void laterPressCounts();
    void spaceTwiceAcrossPageChange();
    void pageChangeNeverFocusesExit_data();
    void pageChangeNeverFocusesExit();

private:
    struct Outcome
    {
        QList<QList<int>> requests; // command, arg, value1, value2 of each request answered
        QList<int> pages;           // every page shown, the first included
        int subStep = 0;
        int wrongSensorWrites = 0; // writes and saves while the joystick had another sensor selected
    };

    // A fresh wizard brought to the row's starting point; the sensor the joystick has selected.
    int prepare(const QString &start);
    // Runs the script: N/B a press of Next/Back, t or tK one or K ticks (each after the page's
    // period on the clock, its request answered), wK K ms on the clock, h holds the answers and a
    // gives them again. n and b are presses that must change nothing.
    Outcome run(const QString &start, const QString &script);
    void tickAndAnswer(Outcome &outcome, bool answering);

    std::unique_ptr<CalibrationStepsFixture> f;
    int m_joystickSensor = -1; // the sensor the joystick has selected, as its answers tell
};

void TestNextButton::extraPressesChangeNothing_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("pageAfter"); // where the counted presses lead

    // A double click, with and without a tick between its presses.
    QTest::newRow("page 10, double click") << "10" << "N w100 n t12" << 11;
    QTest::newRow("page 10, a tick between") << "10" << "N t w100 n t12" << 11;
    QTest::newRow("page 25, double click") << "25" << "N w100 n t12" << 26;
    QTest::newRow("page 25, a tick between") << "25" << "N t w100 n t12" << 26;
    QTest::newRow("page 26, double click") << "26" << "N w100 n t12" << 28;
    QTest::newRow("page 26, a tick between") << "26" << "N t w100 n t12" << 28;
    QTest::newRow("page 50, double click") << "50" << "N w100 n t3" << 2;
    QTest::newRow("page 50, a tick between") << "50" << "N t w100 n t3" << 2;
    QTest::newRow("page 51, double click") << "51" << "N w100 n t3" << 10;
    QTest::newRow("page 51, a tick between") << "51" << "N t w100 n t3" << 10;
    QTest::newRow("Skip axis, double click") << "skip" << "B w100 b t12" << 10;

    // A second deliberate press before the step machine has moved on.
    QTest::newRow("page 10, again a second later, before a tick") << "10" << "N w1000 n t12" << 11;
    QTest::newRow("page 25, again a second later, before a tick") << "25" << "N w1000 n t12" << 26;
    QTest::newRow("page 26, again while the save waits") << "26" << "N t h w600 n t3 w600 n a t12" << 28;

    // A press before the page waits for it.
    QTest::newRow("page 10 at the start of a run") << "10 fresh" << "w12 n t3 w1000 N t12" << 11;
    QTest::newRow("page 10 right after page 29") << "29" << "t w12 n t3 w1000 N t12" << 11;
    QTest::newRow("Skip axis, then Set 251 ms later") << "skip" << "B w251 n t3 w1000 N t12" << 11;
    QTest::newRow("page 23 before its first tick") << "23" << "w12 n t10" << 25;
    QTest::newRow("page 29 before its first tick") << "29" << "w12 n t3" << 10;
    QTest::newRow("page 25 before the centre is found") << "25 centring" << "w12 n t3" << 25;
}

void TestNextButton::extraPressesChangeNothing()
{
    QFETCH(QString, start);
    QFETCH(QString, script);
    QFETCH(int, pageAfter);
    QString reference = script;
    reference.remove(QRegularExpression(QStringLiteral("\\b[nb]\\b ?")));

    const Outcome expected = run(start, reference);
    QCOMPARE(expected.pages.last(), pageAfter);
    const Outcome outcome = run(start, script);
    QCOMPARE(outcome.pages, expected.pages);
    QCOMPARE(outcome.requests, expected.requests);
    QCOMPARE(outcome.subStep, expected.subStep);
    QCOMPARE(expected.wrongSensorWrites, 0);
    QCOMPARE(outcome.wrongSensorWrites, 0);
}

// Past the double-click interval a press on the page the first one built counts.
void TestNextButton::laterPressCounts()
{
    const Outcome outcome = run(QStringLiteral("25"), QStringLiteral("N t w100 n w400 N t"));
    QCOMPARE(outcome.pages, (QList<int>{25, 26}));
    QVERIFY(!outcome.requests.isEmpty());
    QCOMPARE(outcome.requests.last().first(), CMD_SAVE);
}

// Space on page 25's Next, again 150 ms later on page 26, then once more five seconds later: the
// first moves on, the second is the same press, the third saves. The wizard stays open.
void TestNextButton::spaceTwiceAcrossPageChange()
{
    prepare(QStringLiteral("25"));
    TMasterForm &w = f->wizard();
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    f->wui().NextButton->setFocus();
    const auto space = [&w] { QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key_Space); };

    space();
    f->tick();
    QCOMPARE(w.Tag, 26);
    Clock::advance(150);
    space();
    f->tick();
    QVERIFY(w.isVisible());
    QCOMPARE(w.SubStep, 0);
    Clock::advance(5000);
    space();
    f->tick();
    QVERIFY(w.isVisible());
    QVERIFY(f->requested(CMD_SAVE));
    f.reset();
}

void TestNextButton::pageChangeNeverFocusesExit_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("focused"); // the widget holding the focus before the change
    QTest::newRow("page 25's Next, page 26 built") << "25" << "NextButton";
    QTest::newRow("page 10's filter, page 11 built") << "10" << "FilterComboBox";
    QTest::newRow("page 12's Back, page 11 built") << "12" << "BackButton";
}

void TestNextButton::pageChangeNeverFocusesExit()
{
    QFETCH(QString, start);
    QFETCH(QString, focused);
    prepare(start);
    TMasterForm &w = f->wizard();
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto *widget = w.findChild<QWidget *>(focused);
    widget->setFocus();
    QCOMPARE(w.focusWidget(), widget);
    const int page = w.Tag;
    if (focused == QLatin1String("NextButton"))
        w.NextButtonClick();
    else if (focused == QLatin1String("BackButton"))
        w.BackButtonClick();
    else
        w.NextButtonClick();
    for (int t = 0; t < 40 && w.Tag == page; ++t) {
        f->tick();
        f->answer();
    }
    QVERIFY(w.Tag != page);
    QVERIFY(w.focusWidget() != f->wui().ExitButton);
    QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key_Space);
    QVERIFY(w.isVisible());
    f.reset();
}

int TestNextButton::prepare(const QString &start)
{
    f.reset(); // one left by a failed row
    f = std::make_unique<CalibrationStepsFixture>();
    if (!f->ready())
        return -1;
    TMForm &model = f->form();
    f->prepareSensors(2, 1);
    model.SaveDone = 1; // as the save of the page before left it
    const QString page = start.section(QLatin1Char(' '), 0, 0);
    if (start == QLatin1String("10 fresh")) {
        f->openPage(10, -1);
        f->wui().FilterComboBox->setCurrentIndex(4);
        return 1; // the last sensor page 4 read
    }
    if (page == QLatin1String("10") || page == QLatin1String("skip")) {
        f->openPage(10, -1);
        model.Sensors[0].Selected = 1;
        f->tick();
        f->wui().FilterComboBox->setCurrentIndex(4); // a FILTER other than the joystick's: saved
        return 0;
    }
    if (page == QLatin1String("12")) {
        f->openPage(12, 0);
        return 0;
    }
    if (start == QLatin1String("25")) {
        f->openPage(25, 0);
        f->wizard().SubStep = 2; // centred
        f->tick();
        return 0;
    }
    if (page == QLatin1String("25")) { // still centring: the output far off the middle
        f->openPage(25, 0);
        model.Sensors[0].LiveValue = 900;
        return 0;
    }
    if (page == QLatin1String("26")) {
        f->openPage(26, 0);
        f->tick();
        return 0;
    }
    if (page == QLatin1String("29"))
        model.Sensors[0].Calibrated = 1;
    if (page == QLatin1String("51")) {
        f->wizard().AxisLetter = QStringLiteral("X");
        model.Sensors[0].Calibrated = 1;
    }
    f->openPage(page.toInt(), 0);
    return 0;
}

TestNextButton::Outcome TestNextButton::run(const QString &start, const QString &script)
{
    Outcome outcome;
    m_joystickSensor = prepare(start);
    if (!f)
        return outcome;
    outcome.pages << f->wizard().Tag;
    bool answering = true;
    for (const QString &token : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QChar kind = token.front();
        const int count = token.size() > 1 ? token.mid(1).toInt() : 1;
        if (kind == QLatin1Char('N') || kind == QLatin1Char('n'))
            f->wizard().NextButtonClick();
        else if (kind == QLatin1Char('B') || kind == QLatin1Char('b'))
            f->wizard().BackButtonClick();
        else if (kind == QLatin1Char('w'))
            Clock::advance(quint32(count));
        else if (kind == QLatin1Char('h'))
            answering = false;
        else if (kind == QLatin1Char('a'))
            answering = true;
        else if (kind == QLatin1Char('t'))
            for (int k = 0; k < count; ++k)
                tickAndAnswer(outcome, answering);
    }
    outcome.subStep = f->wizard().SubStep;
    f.reset();
    return outcome;
}

// Every write and save reaches the joystick with the sensor the page names selected.
void TestNextButton::tickAndAnswer(Outcome &outcome, bool answering)
{
    Clock::advance(quint32(1000 / f->wizard().CalibrationTimer->Frequency()));
    f->tick();
    if (answering && !f->request().isEmpty()) {
        const QList<int> request = f->request();
        outcome.requests << request;
        const int command = request.first();
        if (command == CMD_SELECT_SENSOR)
            m_joystickSensor = request.last();
        if ((command == CMD_WRITE_PARAM || command == CMD_SAVE) && m_joystickSensor != f->wizard().SensorIndex)
            ++outcome.wrongSensorWrites;
        f->answer();
    }
    if (outcome.pages.last() != f->wizard().Tag)
        outcome.pages << f->wizard().Tag;
}

QTEST_MAIN(TestNextButton)
#include "tst_nextbutton.moc"
