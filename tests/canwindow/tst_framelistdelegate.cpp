/*
 * Checks that FrameListDelegate paints frame-list cells exactly as the default delegate does.
 * makeList builds two identical QTreeWidgets from the same font and texts, and only one of them
 * gets the delegate. drawn gives both lists the same selection, enabled state and focus, then
 * grabs each viewport. drawsWhatTheStyleDraws requires the two images to be equal for every data
 * row. DesignFont::install runs in initTestCase, before the data function reads DesignFont::font.
 */
#include "DesignFont.h"
#include "FrameListDelegate.h"

#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <QTreeWidget>

// The frame lists draw their cells themselves, for speed; what they draw must be what the style
// draws, pixel for pixel.
class TestFrameListDelegate : public QObject
{
    Q_OBJECT

    static std::unique_ptr<QTreeWidget> makeList(const QFont &font, const QStringList &texts, bool ours)
    {
        auto list = std::make_unique<QTreeWidget>();
        list->setFont(font);
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setColumnCount(3);
        // Both lists get three fixed 60-pixel sections with no stretch, so their cell geometry
        // matches and any pixel difference comes from painting alone.
        list->header()->setStretchLastSection(false);
        for (int column = 0; column < 3; ++column)
            list->header()->resizeSection(column, 60);
        // Only the list under test gets the delegate; the other keeps the default one and serves
        // as the reference image.
        if (ours)
            list->setItemDelegate(new FrameListDelegate(list.get()));
        for (const QString &text : texts)
            list->addTopLevelItem(new QTreeWidgetItem(QStringList{text, text, QStringLiteral("0")}));
        // The height is 20 pixels plus 18 per row, so the eight texts below give 20 + 144 = 164
        // pixels.
        list->resize(220, 20 + 18 * int(texts.size()));
        return list;
    }

    static QImage drawn(QTreeWidget &list, int selectedRow, bool enabled)
    {
        list.setEnabled(enabled);
        // A negative row leaves no current item, so nothing is drawn selected.
        if (selectedRow >= 0)
            list.setCurrentItem(list.topLevelItem(selectedRow));
        // Focus is cleared on both lists so they are grabbed in the same focus state.
        list.clearFocus();
        list.show();
        return list.viewport()->grab().toImage();
    }

private slots:
    void initTestCase() { DesignFont::install(); }

    void drawsWhatTheStyleDraws_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("selectedRow");
        QTest::addColumn<bool>("enabled");
        // The texts cover an empty string, one far wider than its 60-pixel column, quotes and
        // braces, letter pairs that kerning can move closer, and a non-ASCII character.
        const QStringList frameTexts{QStringLiteral("12345"), QStringLiteral("FF 00 7A 3C 00 00 00 01 "),
                                     QStringLiteral("Extended"), QStringLiteral("0.99823"), QString(),
                                     QStringLiteral("AV Ty \"To\" {x}~"), QStringLiteral("20 µs"),
                                     QStringLiteral("a text much wider than its column")};
        QTest::newRow("design font") << DesignFont::font() << frameTexts << -1 << true;
        QTest::newRow("design font, a row selected") << DesignFont::font() << frameTexts << 1 << true;
        QTest::newRow("design font, disabled") << DesignFont::font() << frameTexts << 1 << false;
        QFont bold = DesignFont::font();
        bold.setBold(true);
        QTest::newRow("design font, bold") << bold << frameTexts << -1 << true;
        // A font other than the design font, at a pixel size, together with a selected row.
        QFont kerned(QStringLiteral("DejaVu Sans"));
        kerned.setPixelSize(13);
        QTest::newRow("a font that kerns") << kerned << frameTexts << 2 << true;
        QFont large(QStringLiteral("Nimbus Sans"));
        large.setPointSizeF(14.5);
        QTest::newRow("a large font in points") << large << frameTexts << 0 << true;
    }

    void drawsWhatTheStyleDraws()
    {
        QFETCH(QFont, font);
        QFETCH(QStringList, texts);
        QFETCH(int, selectedRow);
        QFETCH(bool, enabled);
        auto style = makeList(font, texts, false);
        auto ours = makeList(font, texts, true);
        QVERIFY(drawn(*ours, selectedRow, enabled) == drawn(*style, selectedRow, enabled));
    }
};

QTEST_MAIN(TestFrameListDelegate)
#include "tst_framelistdelegate.moc"
