#include "CanWindowFixture.h"
#include "ui_TransmissionStend.h"

#include <QComboBox>
#include <QPushButton>
#include <QWheelEvent>
#include <QtTest>

// Enter and Escape in the CAN window: the window has no default and no Cancel button, so Enter in
// an edit presses nothing (the frame list keeps its rows) and Escape leaves the window open.
class TestCanWindowKeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<CanWindowFixture> f;
    TTransMain &w() { return *f->window; }
    int rows() { return w().ui->lstMessages->topLevelItemCount(); }

private slots:
    void init();
    void cleanup() { f.reset(); }

    void noDefaultButton();
    void keysInAnEdit_data();
    void keysInAnEdit();
    void enterOnFocusedButtonPressesIt();
    void wheelPassesUnfocusedChoice();
};

void TestCanWindowKeys::init()
{
    f = std::make_unique<CanWindowFixture>();
    CanFrame frame;
    frame.ID = 0x123;
    frame.Len = 1;
    w().FileFrame(frame, {});
    frame.ID = 0x456;
    w().FileFrame(frame, {});
    w().ui->txtInfo->setPlainText(QStringLiteral("Active Hardware: USB 1-CH"));
    w().show();
    QCOMPARE(rows(), 2);
}

void TestCanWindowKeys::noDefaultButton()
{
    for (const QPushButton *button : w().findChildren<QPushButton *>()) {
        QVERIFY2(!button->isDefault(), qPrintable(button->objectName()));
        QVERIFY2(!button->autoDefault(), qPrintable(button->objectName()));
    }
}

void TestCanWindowKeys::keysInAnEdit_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("key");
    for (const char *edit : {"txtID", "txtData0", "txtData7", "txtIdFrom", "txtIdTo", "ediDeviceNumber",
                             "EditTimeStampModeMin", "EditTimeStampModeMax", "nudLength"}) {
        QTest::addRow("Enter in %s", edit) << edit << int(Qt::Key_Return);
        QTest::addRow("Escape in %s", edit) << edit << int(Qt::Key_Escape);
    }
    QTest::newRow("keypad Enter in txtID") << "txtID" << int(Qt::Key_Enter);
    QTest::newRow("Escape in the hardware list") << "cbbHws" << int(Qt::Key_Escape);
}

void TestCanWindowKeys::keysInAnEdit()
{
    QFETCH(QString, edit);
    QFETCH(int, key);
    QSignalSpy rejected(&w(), &QDialog::rejected);
    auto *target = w().findChild<QWidget *>(edit);
    QVERIFY(target);
    target->setEnabled(true);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(rows(), 2);
    QCOMPARE(w().ui->txtInfo->toPlainText(), QStringLiteral("Active Hardware: USB 1-CH"));
    QVERIFY(w().isVisible());
    QCOMPARE(rejected.count(), 0);
}

// As with any button that has the focus, Enter presses "Clear List" itself.
void TestCanWindowKeys::enterOnFocusedButtonPressesIt()
{
    w().ui->Button1->setFocus();
    QTest::keyClick(w().ui->Button1, Qt::Key_Return);
    QCOMPARE(rows(), 0);
}

// Scrolling over the window does not change the baud rate unless its list has the focus.
void TestCanWindowKeys::wheelPassesUnfocusedChoice()
{
    QComboBox *baud = w().ui->cbbBaudrates;
    QVERIFY(baud->isEnabled());
    const int position = baud->currentIndex();
    w().ui->txtID->setFocus();
    const QPointF at(5, 5);
    QWheelEvent event(at, baud->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(baud, &event);
    QCOMPARE(baud->currentIndex(), position);
}

QTEST_MAIN(TestCanWindowKeys)
#include "tst_canwindowkeys.moc"
