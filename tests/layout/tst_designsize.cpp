// The main window at its design client area (what a display without a window manager gives) and
// at its minimum height: every control of every page has room and takes a click; the parameter
// list's columns; the bar buttons' pictures and hints.

#include "CalibrationMaster.h"
#include "DesignFont.h"
#include "MainForm.h"
#include "MainWindowFixture.h"
#include "TVrHPTimer.h"
#include "ui_MainForm.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QChartView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QTest>
#include <memory>

class TestDesignSize : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlsHaveRoom_data();
    void controlsHaveRoom();
    void saveAllTakesAClick_data();
    void saveAllTakesAClick();
    void sensorChoicesStandUnderTheirNumbers();
    void parameterColumns_data();
    void parameterColumns();
    void barButtonPicturesAndHints_data();
    void barButtonPicturesAndHints();

private:
    void showAt(QSize size, int page);
    std::unique_ptr<MainWindowFixture> fixture;
};

namespace {

const QSize DesignSize(1319, 661);
const QSize MinimumHeight(1319, 440);

// The controls a person uses; the picture's drawings and the curve dots are placed by the
// re-layout and may reach past their panels.
bool isControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractItemView *>(w)
        || qobject_cast<const QGroupBox *>(w) || qobject_cast<const QChartView *>(w)
        || (qobject_cast<const QLabel *>(w) && !static_cast<const QLabel *>(w)->text().isEmpty())
        || w->inherits("TVrBlinkLed");
}

// What a layout may shrink a widget to: the minimum size the form sets, else the one the
// widget asks for.
QSize leastSize(const QWidget *w)
{
    const QSize hint = w->minimumSizeHint().expandedTo(QSize(0, 0));
    const QSize set = w->minimumSize();
    return QSize(set.width() > 0 ? set.width() : hint.width(), set.height() > 0 ? set.height() : hint.height())
        .boundedTo(w->maximumSize());
}

// The LEDs stand at Top = 20 + 55 k in their group boxes: the eighth row ends 450 pixels down,
// below the group boxes of a window 440 high. The design is kept; they show again from 460 up.
const QStringList LowWindowCuts = {QStringLiteral("ButtonL7"), QStringLiteral("AuxIn7Led")};

QStringList problemsOf(const QWidget *window, const QStringList &known)
{
    QStringList problems;
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (const QWidget *w : widgets) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))
            || !w->isVisibleTo(window) || !isControl(w) || known.contains(w->objectName()))
            continue;
        const QString name = w->objectName();
        const QRect at = w->geometry();
        if (at.width() <= 0 || at.height() <= 0) {
            problems << QStringLiteral("%1 is %2 x %3").arg(name).arg(at.width()).arg(at.height());
            continue;
        }
        if (!w->parentWidget()->rect().contains(at))
            problems << QStringLiteral("%1 at %2,%3 %4 x %5 leaves its parent %6 (%7 x %8)")
                            .arg(name).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())
                            .arg(w->parentWidget()->objectName())
                            .arg(w->parentWidget()->width()).arg(w->parentWidget()->height());
        const QSize least = leastSize(w);
        if (at.width() < least.width() || at.height() < least.height())
            problems << QStringLiteral("%1 is %2 x %3, needs %4 x %5")
                            .arg(name).arg(at.width()).arg(at.height()).arg(least.width()).arg(least.height());
    }
    return problems;
}

} // namespace

void TestDesignSize::initTestCase()
{
    QVERIFY(DesignFont::install());
}

void TestDesignSize::init()
{
    fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture->ready());
}

void TestDesignSize::cleanup()
{
    fixture.reset();
}

void TestDesignSize::showAt(QSize size, int page)
{
    TMForm &form = fixture->form();
    form.ui->PageControl1->setCurrentIndex(page);
    form.resize(size);
    form.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(form.size(), size);
}

void TestDesignSize::controlsHaveRoom_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("page");
    const char *pages[] = {"Messages", "Setup", "Joystick Info", "Exchange Log"};
    for (int page = 0; page < 4; ++page) {
        QTest::addRow("design size, %s", pages[page]) << DesignSize << page;
        QTest::addRow("minimum height, %s", pages[page]) << MinimumHeight << page;
    }
}

// Positive size, inside the parent, and no smaller than the control can be drawn.
void TestDesignSize::controlsHaveRoom()
{
    QFETCH(QSize, size);
    QFETCH(int, page);
    showAt(size, page);
    const QStringList problems = problemsOf(&fixture->form(), size == MinimumHeight ? LowWindowCuts : QStringList());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestDesignSize::saveAllTakesAClick_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("design size") << DesignSize;
    QTest::newRow("minimum height") << MinimumHeight;
}

// A click where SAVE ALL is drawn lands on it and opens the calibration wizard at page 22.
void TestDesignSize::saveAllTakesAClick()
{
    QFETCH(QSize, size);
    showAt(size, 1);
    TMForm &form = fixture->form();
    const QWidget *saveAll = form.ui->Button12;
    const QPoint at = saveAll->mapTo(&form, saveAll->rect().center());
    QCOMPARE(form.childAt(at), saveAll);
    MasterForm->Tag = 0;
    form.CurrentSensor = 0;
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, at);
    QCOMPARE(MasterForm->Tag, 22);
    QVERIFY(MasterForm->isVisible());
    MasterForm->CalibrationTimer->setEnabled(false);
}

// Each of the eight sensor buttons has its round mark under its number in "Sensor:   1 ... 8".
void TestDesignSize::sensorChoicesStandUnderTheirNumbers()
{
    showAt(DesignSize, 1);
    TMForm &form = fixture->form();
    const QLabel *caption = form.ui->Label8;
    const QString text = caption->text();
    const QFontMetrics metrics = caption->fontMetrics();
    for (int k = 0; k < 8; ++k) {
        const QString digit = QString::number(k + 1);
        const int at = int(text.indexOf(digit));
        const int numberCentre = caption->mapTo(&form, caption->contentsRect().topLeft()).x()
            + metrics.horizontalAdvance(text.left(at)) + metrics.horizontalAdvance(digit) / 2;
        const QRadioButton *choice = form.SensorChoiceButton(k);
        QStyleOptionButton option;
        option.initFrom(choice);
        const QRect mark = choice->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, choice);
        const int markCentre = choice->mapTo(&form, mark.center()).x();
        QVERIFY2(qAbs(markCentre - numberCentre) <= 2,
                 qPrintable(QStringLiteral("sensor %1: mark at %2, number at %3").arg(k + 1).arg(markCentre).arg(numberCentre)));
    }
}

void TestDesignSize::parameterColumns_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("design size") << DesignSize;
    QTest::newRow("minimum height") << MinimumHeight;
    QTest::newRow("1600 x 900 screen") << QSize(1600, 870);
}

// "Num" 35 and "Value" 70 pixels whatever the width; "Name" fills the rest.
void TestDesignSize::parameterColumns()
{
    QFETCH(QSize, size);
    showAt(size, 1);
    const QTreeWidget *list = fixture->form().ui->ParamListView;
    const QHeaderView *header = list->header();
    QCOMPARE(header->count(), 3);
    QCOMPARE(header->sectionSize(0), 35);
    QCOMPARE(header->sectionSize(2), 70);
    QVERIFY(header->sectionSize(1) > 35);
    QCOMPARE(header->length(), list->viewport()->width());
}

void TestDesignSize::barButtonPicturesAndHints_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("picture");
    QTest::newRow("CAN window") << "Button6" << "Operate and setup the CAN conection" << ":/pictures/can_window.png";
    QTest::newRow("Save profile") << "Button23" << "Save profile in the library" << "";
}

// An image button shows its picture, not an empty square.
void TestDesignSize::barButtonPicturesAndHints()
{
    QFETCH(QString, button);
    QFETCH(QString, hint);
    QFETCH(QString, picture);
    const QAbstractButton *b = fixture->form().findChild<QAbstractButton *>(button);
    QVERIFY(b);
    QCOMPARE(b->toolTip(), hint);
    if (picture.isEmpty())
        return;
    QVERIFY(b->text().isEmpty());
    const QImage expected(picture);
    QVERIFY(!expected.isNull());
    QCOMPARE(b->iconSize(), expected.size());
    QCOMPARE(b->icon().pixmap(expected.size()).toImage().convertToFormat(expected.format()), expected);
}

QTEST_MAIN(TestDesignSize)
#include "tst_designsize.moc"
