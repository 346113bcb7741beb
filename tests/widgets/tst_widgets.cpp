#include "THexSpinEdit.h"
#include "TShape.h"
#include "TVrBlinkLed.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void hexShowsValue_data();
    void hexShowsValue();
    void hexTakesText_data();
    void hexTakesText();
    void ledShowsPaletteOfColorIndex();
    void shapeReportsMouseWithSender();
};

void TestWidgets::hexShowsValue_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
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
    QTest::newRow("a digit beyond the maximum is refused") << "0x100" << 0x10;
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
    line->selectAll();
    QTest::keyClicks(&edit, typed);
    edit.interpretText();
    QCOMPARE(edit.value(), value);
}

void TestWidgets::ledShowsPaletteOfColorIndex()
{
    TVrBlinkLed led;
    led.setPaletteColors(2, Qt::black, Qt::red);
    led.setPaletteColors(4, Qt::black, Qt::green);
    led.setColorIndex(2);
    QCOMPARE(led.lampColor(), QColor(Qt::red));
    led.setColorIndex(4);
    QCOMPARE(led.lampColor(), QColor(Qt::green));
    led.setPaletteHigh(4, QColor(0xC0, 0xC0, 0xC0));
    QCOMPARE(led.lampColor(), QColor(0xC0, 0xC0, 0xC0));
    QCOMPARE(led.Palette(4).Low, QColor(Qt::black));
    // Out-of-range indices and palettes are ignored, not read out of bounds.
    led.setPaletteColors(5, Qt::white, Qt::white);
    QCOMPARE(led.Palette(5).High, QColor());
    led.setColorIndex(7);
    QCOMPARE(led.lampColor(), QColor(Qt::black));
}

void TestWidgets::shapeReportsMouseWithSender()
{
    qRegisterMetaType<QMouseEvent *>();
    TShape shape;
    shape.resize(11, 11);
    QSignalSpy down(&shape, &TShape::OnMouseDown);
    QSignalSpy up(&shape, &TShape::OnMouseUp);
    QTest::mousePress(&shape, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&shape, Qt::RightButton, {}, QPoint(5, 5));
    QCOMPARE(down.count(), 1);
    QCOMPARE(up.count(), 1);
    QCOMPARE(down.first().first().value<TShape *>(), &shape);
    shape.setBrushColor(Qt::yellow);
    QCOMPARE(shape.property("BrushColor").value<QColor>(), QColor(Qt::yellow));
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
