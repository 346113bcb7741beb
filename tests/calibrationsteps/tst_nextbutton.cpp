#include "CalibrationMaster.h"
#include "CalibrationStepsFixture.h"
#include "Clock.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "TVrHPTimer.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"

#include <QApplication>
#include <QTest>

using namespace JoystickProtocol;

// A double click on Next, whether both presses come before the page's next tick or a tick falls
// between them, does what one press does: the same requests, the same pages.
class TestNextButton : public QObject
{
    Q_OBJECT
private slots:
    void doubleClickIsOnePress_data();
    void doubleClickIsOnePress();
    void laterPressCounts();

private:
    struct Outcome
    {
        QList<QList<int>> requests; // command, arg, value1, value2 of each request answered
        QList<int> pages;           // every page shown, the first included
        int subStep = 0;
    };
    enum Presses { One, TwoBeforeATick, TwoAroundATick };

    // The page brought to where it waits for Next, the presses, then a dozen ticks answered.
    Outcome run(int page, Presses presses);
    void reachNext(int page);
    void tickAndAnswer(Outcome &outcome);

    std::unique_ptr<CalibrationStepsFixture> f;
};

void TestNextButton::doubleClickIsOnePress_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pageAfter"); // where one press leads within the dozen ticks
    const std::pair<int, int> pages[] = {{10, 11}, {23, 23}, {25, 26}, {26, 28}, {29, 29}, {50, 2}, {51, 10}};
    for (const auto &[page, after] : pages) {
        QTest::addRow("page %d, two before a tick", page) << page << after;
        QTest::addRow("page %d, a tick between", page) << page << after;
    }
}

void TestNextButton::doubleClickIsOnePress()
{
    QFETCH(int, page);
    QFETCH(int, pageAfter);
    const bool around = QString::fromLatin1(QTest::currentDataTag()).endsWith(QLatin1String("between"));

    const Outcome one = run(page, One);
    QCOMPARE(one.pages.last(), pageAfter);
    const Outcome two = run(page, around ? TwoAroundATick : TwoBeforeATick);
    QCOMPARE(two.pages, one.pages);
    QCOMPARE(two.requests, one.requests);
    QCOMPARE(two.subStep, one.subStep);
}

// Past the double-click interval and after a tick, a press counts again.
void TestNextButton::laterPressCounts()
{
    f = std::make_unique<CalibrationStepsFixture>();
    QVERIFY(f->ready());
    f->openPage(50, -1);
    f->wizard().NextButtonClick();
    f->wizard().NextButtonClick();
    QCOMPARE(f->wizard().SubStep, 1);
    f->wizard().CalibrationTimerHighPrecisionTimer();
    f->wizard().CalibrationTimer->setEnabled(false);
    f->wizard().NextButtonClick();
    QCOMPARE(f->wizard().SubStep, 0); // the double click's second press, on the page it built
    Clock::advance(quint32(QApplication::doubleClickInterval()));
    f->wizard().NextButtonClick();
    QCOMPARE(f->wizard().SubStep, 1);
    f.reset();
}

TestNextButton::Outcome TestNextButton::run(int page, Presses presses)
{
    f = std::make_unique<CalibrationStepsFixture>();
    if (!f->ready())
        return {};
    reachNext(page);
    Outcome outcome;
    outcome.pages << f->wizard().Tag;
    f->wizard().NextButtonClick();
    if (presses == TwoBeforeATick)
        f->wizard().NextButtonClick();
    tickAndAnswer(outcome);
    if (presses == TwoAroundATick) {
        Clock::advance(100);
        f->wizard().NextButtonClick();
    }
    for (int t = 0; t < 12; ++t)
        tickAndAnswer(outcome);
    outcome.subStep = f->wizard().SubStep;
    f.reset();
    return outcome;
}

void TestNextButton::tickAndAnswer(Outcome &outcome)
{
    f->tick();
    if (!f->request().isEmpty())
        outcome.requests << f->request();
    f->answer();
    if (outcome.pages.last() != f->wizard().Tag)
        outcome.pages << f->wizard().Tag;
}

void TestNextButton::reachNext(int page)
{
    TMForm &model = f->form();
    f->prepareSensors(2, 1);
    model.SaveDone = 1; // as the save of the page before left it
    switch (page) {
    case 10:
        f->openPage(10, -1);
        model.Sensors[0].Selected = 1;
        f->tick();
        f->wui().FilterComboBox->setCurrentIndex(4); // a FILTER other than the joystick's: saved
        break;
    case 25:
        f->openPage(25, 0);
        f->wizard().SubStep = 2; // centred
        f->tick();
        break;
    case 26:
        f->openPage(26, 0);
        f->tick();
        break;
    case 51:
        f->wizard().AxisLetter = QStringLiteral("X");
        model.Sensors[0].Calibrated = 1;
        f->openPage(51, 0);
        break;
    default: // 23 and 29 leave on their first tick; 50 waits from its start
        f->openPage(page, 0);
        break;
    }
    QVERIFY(f->wui().NextButton->isVisibleTo(&f->wizard()));
}

QTEST_MAIN(TestNextButton)
#include "tst_nextbutton.moc"
