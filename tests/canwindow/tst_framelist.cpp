/*
 * Checks the CAN window's frame list. FileFrame puts each frame into one row per identifier and
 * whole type byte, updating the count, receive time, cycle time, and the minimum and maximum cycle
 * within the limits typed into two edit boxes. FrameStatusList keeps one entry per row, and
 * CopyFrameList brings another QTreeWidget up to date, returning false when nothing changed since
 * the last copy. The helpers frame and at build the inputs, and PaintRecorder collects what the
 * copy repaints.
 */
#include "CanWindowFixture.h"

#include "ui_TransmissionStend.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QTest>
#include <QTreeWidget>

namespace {

// Len is the full size of the data list, but at most eight bytes are copied into Data.
CanFrame frame(quint32 id, quint8 type = 0, QList<quint8> data = {})
{
    CanFrame f;
    f.ID = id;
    f.MsgType = type;
    f.Len = quint8(data.size());
    for (int i = 0; i < data.size() && i < 8; ++i)
        f.Data[i] = data[i];
    return f;
}

CanTimestamp at(quint32 millis, quint16 micros = 0)
{
    CanTimestamp t;
    t.Millis = millis;
    t.Micros = micros;
    return t;
}

// The region each paint of a widget covered, in order.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    // Returning false lets every paint go on to the widget; the filter only adds its region.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

} // namespace

// Needed so that addColumn and QFETCH accept these two structs as test data.
Q_DECLARE_METATYPE(CanFrame)
Q_DECLARE_METATYPE(CanTimestamp)

class TestFrameList : public QObject
{
    Q_OBJECT

    std::unique_ptr<CanWindowFixture> f;
    TTransMain *w() { return f->window.get(); }
    QTreeWidget *list() { return f->window->ui->lstMessages; }
    // Returns the nine cell texts of a top-level row, or an empty list when row i does not exist.
    QStringList row(int i)
    {
        QStringList texts;
        const QTreeWidgetItem *item = list()->topLevelItem(i);
        for (int c = 0; item && c < 9; ++c)
            texts << item->text(c);
        return texts;
    }
    // The connected state enables the time-stamp boxes; the click shows the columns.
    void setChecked(QCheckBox *box, bool on)
    {
        box->setEnabled(true);
        if (box->isChecked() != on)
            box->click();
    }

private slots:
    void init() { f = std::make_unique<CanWindowFixture>(); }
    void cleanup() { f.reset(); }

    void designColumns()
    {
        QCOMPARE(list()->columnCount(), 9);
        const QStringList captions = {"Type", "ID", "Length", "Data", "Count", "Rcv Time", "Cycle Time",
                                      "MinCycle Time", "MaxCycle Time"};
        // The Type and Rcv Time columns are present but zero wide.
        const QList<int> widths = {0, 73, 45, 138, 49, 0, 90, 90, 90};
        for (int c = 0; c < 9; ++c) {
            QCOMPARE(list()->headerItem()->text(c), captions[c]);
            QCOMPARE(list()->header()->sectionSize(c), widths[c]);
        }
    }

    void cycleTimeOfTwoFrames()
    {
        // A row's first frame shows its receive time as the cycle time and leaves minimum and
        // maximum empty.
        w()->FileFrame(frame(0x123, 0, {1, 0xA2, 0xFF}), at(1223, 505));
        QCOMPARE(row(0), QStringList({"STANDARD", "123h", "3", "01 A2 FF ", "1", "1223.505", "1223.505", "", ""}));
        w()->FileFrame(frame(0x123, 0, {1, 0xA2, 0xFF}), at(1234, 5));
        QCOMPARE(list()->topLevelItemCount(), 1);
        // 1234.005 − 1223.505 = 10.5, which becomes the cycle, the minimum and the maximum
        // together.
        QCOMPARE(row(0), QStringList({"STANDARD", "123h", "3", "01 A2 FF ", "2", "1234.005", "10.5", "10.5", "10.5"}));
        QCOMPARE(w()->FrameStatusList.size(), size_t(1));
        QCOMPARE(w()->FrameStatusList[0].Row, 0);
    }

    void minimumAndMaximumWithinLimits_data()
    {
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("high");
        QTest::addColumn<QList<quint32>>("times");
        QTest::addColumn<QStringList>("expected"); // cycle, min, max
        // Cycles 100 and 1500; 1500 is above 1000, so the minimum and maximum stay at 100 while
        // the cycle cell still shows 1500.
        QTest::newRow("above upper limit") << "0" << "1000" << QList<quint32>{0, 100, 1600}
                                           << QStringList{"1500", "100", "100"};
        // Before any cycle falls within the limits, the minimum shows the upper limit and the
        // maximum shows the lower one.
        QTest::newRow("first cycle outside") << "0" << "1000" << QList<quint32>{0, 1500}
                                             << QStringList{"1500", "1000", "0"};
        QTest::newRow("negative cycle outside") << "0" << "1000" << QList<quint32>{500, 400}
                                                << QStringList{"-100", "1000", "0"};
        QTest::newRow("negative within") << "-200" << "1000" << QList<quint32>{500, 400}
                                         << QStringList{"-100", "-100", "-100"};
        // Cycles 20, 10 and 50 give a minimum of 10 and a maximum of 50.
        QTest::newRow("min and max move") << "0" << "1000" << QList<quint32>{0, 20, 30, 80}
                                          << QStringList{"50", "10", "50"};
        // With the upper limit unreadable, 1500 counts, so the maximum is 1500 and the minimum is
        // the later 100.
        QTest::newRow("upper limit text") << "0" << "abc" << QList<quint32>{0, 1500, 1600}
                                          << QStringList{"100", "100", "1500"};
        QTest::newRow("lower limit text") << "x" << "1000" << QList<quint32>{500, 400}
                                          << QStringList{"-100", "-100", "-100"};
    }

    // Free text in the limits never stops the filing: an unreadable limit does not limit.
    void minimumAndMaximumWithinLimits()
    {
        QFETCH(QString, low);
        QFETCH(QString, high);
        QFETCH(QList<quint32>, times);
        QFETCH(QStringList, expected);
        w()->ui->EditTimeStampModeMin->setText(low);
        w()->ui->EditTimeStampModeMax->setText(high);
        for (quint32 t : times)
            w()->FileFrame(frame(0x7FF), at(t));
        QCOMPARE(row(0).mid(6), expected);
        QCOMPARE(row(0)[4], QString::number(times.size()));
    }

    // Receive times read as the decimal numbers their texts show, micros of up to five digits
    // included; the cycle time is their difference with up to five decimals.
    void receiveTimesAndCycles_data()
    {
        QTest::addColumn<CanTimestamp>("first");
        QTest::addColumn<CanTimestamp>("second");
        QTest::addColumn<QStringList>("expected"); // receive time, cycle time
        // Micros below 1000 are padded to three digits, and 1010.505 − 1000.005 gives 10.5.
        QTest::newRow("micros below 1000") << at(1000, 5) << at(1010, 505) << QStringList{"1010.505", "10.5"};
        QTest::newRow("equal times") << at(7, 0) << at(7, 0) << QStringList{"7.000", "0"};
        QTest::newRow("backwards") << at(1010, 505) << at(1000, 5) << QStringList{"1000.005", "-10.5"};
        // Five-digit micros are shown as written: 1000.12345 − 1000.005 = 0.11845.
        QTest::newRow("five-digit micros") << at(1000, 5) << at(1000, 12345) << QStringList{"1000.12345", "0.11845"};
        QTest::newRow("four-digit micros") << at(1000, 1234) << at(1000, 5) << QStringList{"1000.005", "-0.1184"};
        // 3.000 − 2.999 = 0.001.
        QTest::newRow("below a millisecond") << at(2, 999) << at(3, 0) << QStringList{"3.000", "0.001"};
        QTest::newRow("whole range up") << at(0, 0) << at(4294967295u, 65535)
                                        << QStringList{"4294967295.65535", "4294967295.65535"};
        QTest::newRow("whole range down") << at(4294967295u, 999) << at(0, 0)
                                          << QStringList{"0.000", "-4294967295.999"};
    }

    void receiveTimesAndCycles()
    {
        QFETCH(CanTimestamp, first);
        QFETCH(CanTimestamp, second);
        QFETCH(QStringList, expected);
        w()->ui->EditTimeStampModeMin->setText("-1e12");
        w()->ui->EditTimeStampModeMax->setText("1e12");
        w()->FileFrame(frame(0x55), first);
        w()->FileFrame(frame(0x55), second);
        QCOMPARE(row(0).mid(5, 2), expected);
        QCOMPARE(row(0).mid(7), QStringList({expected[1], expected[1]}));
    }

    // Thousands of frames in a row, limits edited while they arrive, and the main window's copy
    // taken now and then: every cell shows what the last frame and the limits of its time make.
    void cellsAfterManyUpdates()
    {
        QTreeWidget copy;
        quint32 micros = 0;
        // (i·7 mod 13) ranges over 0 to 12, so cycles are whole milliseconds from 5 to 17, and
        // every receive time ends in ".000".
        const auto cycle = [](int i) { return 5000 + (i * 7 % 13) * 1000; }; // 5 to 17 ms
        for (int i = 0; i < 2000; ++i) {
            micros += quint32(cycle(i));
            w()->FileFrame(frame(0x1, 0, {quint8(i), quint8(i >> 8)}), at(micros / 1000, quint16(micros % 1000)));
            if (i == 999) {
                w()->ui->EditTimeStampModeMax->setText("9.5");
                // Row 0x2 starts at time 0 under the new 9.5 limit. Its next cycle is thousands of
                // milliseconds, which is outside the limit.
                w()->FileFrame(frame(0x2), at(0));
            }
            if (i >= 1000)
                w()->FileFrame(frame(0x2), at(micros / 1000, quint16(micros % 1000)));
            if (i % 97 == 0)
                w()->CopyFrameList(&copy);
        }
        // For i = 1999, the data bytes are 0x7CF split as CF 07, and the cycle is 1999·7 mod 13 =
        // 5, giving 10 ms. The maximum stays 17, since the later cycles above 9.5 no longer count.
        QCOMPARE(row(0), QStringList({"STANDARD", "001h", "2", "CF 07 ", "2000", QString::number(micros / 1000) + ".000",
                                      QString::number(cycle(1999) / 1000), "5", "17"}));
        // The second row began after the edit: its minimum started at the new upper limit.
        QCOMPARE(row(1).mid(4), QStringList({"1001", QString::number(micros / 1000) + ".000",
                                             QString::number(cycle(1999) / 1000), "5", "9"}));
        // The last copy was taken at i = 1940, and frames have arrived since, so this copy has
        // changes and returns true.
        QVERIFY(w()->CopyFrameList(&copy));
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 9; ++c)
                QCOMPARE(copy.topLevelItem(r)->text(c), list()->topLevelItem(r)->text(c));
    }

    // At 8,000 frames a second a row passes 2^31 frames in three days; its count goes on.
    void countPastThirtyTwoBits()
    {
        w()->FileFrame(frame(0x66), at(0));
        w()->FrameStatusList[0].Count = 2147483647;
        w()->FileFrame(frame(0x66), at(1));
        // One more than INT_MAX shows as 2147483648 rather than wrapping to a negative count.
        QCOMPARE(row(0)[4], QString("2147483648"));
    }

    void limitChangedLaterAppliesFromNextFrame()
    {
        w()->FileFrame(frame(0x10), at(0));
        w()->FileFrame(frame(0x10), at(50));
        w()->ui->EditTimeStampModeMax->setText("20");
        w()->FileFrame(frame(0x10), at(80));
        // The cycle of 30 is above the new limit of 20, so the minimum and maximum stay at the
        // earlier 50.
        QCOMPARE(row(0).mid(6), QStringList({"30", "50", "50"}));
        w()->FileFrame(frame(0x10), at(90));
        // The cycle of 10 lowers the minimum; the maximum only ever rises, so it stays at 50.
        QCOMPARE(row(0).mid(6), QStringList({"10", "10", "50"}));
    }

    void rowsByIdentifierAndWholeType_data()
    {
        QTest::addColumn<CanFrame>("second");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("id");
        // MsgType bit 1 marks an extended frame, shown with eight hex digits; bit 0 marks a remote
        // request, shown with "/RTR".
        QTest::newRow("extended, same number") << frame(0x123, 2) << "EXTENDED" << "00000123h";
        QTest::newRow("remote request") << frame(0x123, 1) << "STANDARD/RTR" << "123h";
        QTest::newRow("extended remote") << frame(0x123, 3) << "EXTENDED/RTR" << "00000123h";
        // Type 0x80 shows the same text as type 0 but still gets its own row, because rows are
        // matched on the whole type byte.
        QTest::newRow("bits above bit 1") << frame(0x123, 0x80) << "STANDARD" << "123h";
    }

    void rowsByIdentifierAndWholeType()
    {
        QFETCH(CanFrame, second);
        QFETCH(QString, type);
        QFETCH(QString, id);
        w()->FileFrame(frame(0x123), at(1));
        w()->FileFrame(second, at(2));
        QCOMPARE(list()->topLevelItemCount(), 2);
        QCOMPARE(row(1).mid(0, 2), QStringList({type, id}));
        QCOMPARE(row(0)[4], QString("1"));
        QCOMPARE(row(1)[4], QString("1"));
        w()->FileFrame(second, at(3));
        QCOMPARE(row(1)[4], QString("2"));
        QCOMPARE(row(0)[4], QString("1"));
    }

    void frameTexts_data()
    {
        QTest::addColumn<CanFrame>("sent");
        QTest::addColumn<QStringList>("texts"); // type, id, length, data
        CanFrame remote = frame(0x7FF, 1);
        remote.Len = 4;
        CanFrame tooLong = frame(0x1, 0, {1, 2, 3, 4, 5, 6, 7, 8});
        tooLong.Len = 15;
        // A remote request shows "Remote Request" in place of data bytes, whatever its length.
        QTest::newRow("remote request of length 4") << remote << QStringList{"STANDARD/RTR", "7FFh", "4", "Remote Request"};
        QTest::newRow("length 0") << frame(0x7FF) << QStringList{"STANDARD", "7FFh", "0", ""};
        QTest::newRow("request identifier") << frame(0x00FFFF00, 2, {3, 1, 0, 0, 0, 5, 0xFF, 0xFF})
                                            << QStringList{"EXTENDED", "00FFFF00h", "8", "03 01 00 00 00 05 FF FF "};
        // The length cell shows the stored Len of 15, but only the eight data bytes are listed.
        QTest::newRow("length beyond the data") << tooLong << QStringList{"STANDARD", "001h", "15", "01 02 03 04 05 06 07 08 "};
    }

    void frameTexts()
    {
        QFETCH(CanFrame, sent);
        QFETCH(QStringList, texts);
        w()->FileFrame(sent, CanTimestamp{});
        QCOMPARE(row(0).mid(0, 4), texts);
        QCOMPARE(row(0)[5], QString("0.000")); // a sent frame carries a zero time stamp
    }

    void sentAndReceivedMixInOneRow()
    {
        w()->FileFrame(frame(0x55), at(2000, 250));
        w()->FileFrame(frame(0x55), CanTimestamp{});
        // 0 − 2000.25 is below the default lower limit of 0, so the minimum and maximum keep their
        // starting values of 1000 and 0.
        QCOMPARE(row(0).mid(5), QStringList({"0.000", "-2000.25", "1000", "0"}));
    }

    void lengthAndDataFollowTheLastFrame()
    {
        w()->FileFrame(frame(0x55, 0, {1, 2}), at(0));
        w()->FileFrame(frame(0x55, 0, {9}), at(1));
        QCOMPARE(row(0).mid(2, 3), QStringList({"1", "09 ", "2"}));
        QCOMPARE(w()->FrameStatusList[0].Frame.Len, quint8(1));
    }

    void clearStartsAgainAtRowZero()
    {
        w()->FileFrame(frame(0x1), at(0));
        w()->FileFrame(frame(0x2), at(0));
        w()->FileFrame(frame(0x2), at(5));
        // Clearing empties both the widget and FrameStatusList, so the next frame starts again at
        // row 0 with a count of 1.
        w()->ui->Button1->click();
        QCOMPARE(list()->topLevelItemCount(), 0);
        QVERIFY(w()->FrameStatusList.empty());
        w()->FileFrame(frame(0x2), at(9));
        QCOMPARE(list()->topLevelItemCount(), 1);
        QCOMPARE(row(0)[1], QString("002h"));
        QCOMPARE(row(0)[4], QString("1"));
        QCOMPARE(row(0)[6], QString("9.000")); // a new row shows its receive time as cycle time
    }

    void doubleClicksClear()
    {
        w()->FileFrame(frame(0x1), at(0));
        w()->lstMessagesDblClick(nullptr);
        QCOMPARE(list()->topLevelItemCount(), 0);
        w()->ui->txtInfo->setText("Message was successfully SENT.\r\n");
        w()->txtInfoDblClick(nullptr);
        QCOMPARE(w()->ui->txtInfo->text(), QString());
    }

    void timeStampOffLeavesTimeCells()
    {
        setChecked(w()->ui->chbTimeStamp, false);
        QCOMPARE(list()->columnCount(), 5);
        w()->FileFrame(frame(0x1), at(100));
        w()->FileFrame(frame(0x1), at(200));
        // With time stamps off, only the count moves, and the time cells stay empty.
        QCOMPARE(row(0).mid(4), QStringList({"2", "", "", "", ""}));
        QCOMPARE(w()->FrameStatusList[0].Cells, 4);

        // Switched on again: the first update has no previous receive time, the next one has.
        w()->ui->EditTimeStampModeMax->setText("500");
        setChecked(w()->ui->chbTimeStamp, true);
        w()->FileFrame(frame(0x1), at(300));
        // The first update after switching back has no previous time, so the cycle is empty and
        // the limits 500 and 0 start the minimum and maximum.
        QCOMPARE(row(0).mid(4), QStringList({"3", "300.000", "", "500", "0"}));
        w()->FileFrame(frame(0x1), at(310));
        QCOMPARE(row(0).mid(4), QStringList({"4", "310.000", "10", "10", "10"}));
    }

    void minimumOffMaximumOn()
    {
        setChecked(w()->ui->chbTimeStampModeMin, false);
        w()->FileFrame(frame(0x1), at(0));
        w()->FileFrame(frame(0x1), at(40));
        // With the minimum switched off, its cell keeps the upper limit of 1000, while the maximum
        // follows the 40 ms cycle.
        QCOMPARE(row(0).mid(6), QStringList({"40", "1000", "40"}));
        w()->FileFrame(frame(0x1), at(50));
        QCOMPARE(row(0).mid(6), QStringList({"10", "1000", "40"}));
    }

    void columnSwitch_data()
    {
        QTest::addColumn<bool>("cycle");
        QTest::addColumn<bool>("minimum");
        QTest::addColumn<bool>("maximum");
        QTest::addColumn<QStringList>("added");
        // The column headers added when time stamps are switched back on differ from the design's
        // captions.
        QTest::newRow("all") << true << true << true
                             << QStringList{"Rcv Time", "Rcv Step Time", "Rcv Step Min Time", "Rcv Step Max Time"};
        QTest::newRow("no maximum") << true << true << false
                                    << QStringList{"Rcv Time", "Rcv Step Time", "Rcv Step Min Time"};
        QTest::newRow("no cycle") << false << true << true << QStringList{"Rcv Time"};
    }

    void columnSwitch()
    {
        QFETCH(bool, cycle);
        QFETCH(bool, minimum);
        QFETCH(bool, maximum);
        QFETCH(QStringList, added);
        w()->FileFrame(frame(0x1), at(7));
        setChecked(w()->ui->chbTimeStamp, false);
        QCOMPARE(list()->columnCount(), 5);
        QVERIFY(!w()->ui->EditTimeStampModeMin->isEnabled());
        QCOMPARE(row(0)[5], QString("7.000")); // cells stay
        // The mode boxes change while time stamps are off; their effect shows only when
        // chbTimeStamp is clicked on again.
        w()->ui->chbTimeStampMode->setChecked(cycle);
        w()->ui->chbTimeStampModeMin->setChecked(minimum);
        w()->ui->chbTimeStampModeMax->setChecked(maximum);
        setChecked(w()->ui->chbTimeStamp, true);
        QVERIFY(w()->ui->EditTimeStampModeMin->isEnabled());
        QCOMPARE(list()->columnCount(), 5 + added.size());
        for (int i = 0; i < added.size(); ++i)
            QCOMPARE(list()->headerItem()->text(5 + i), added[i]);
        QCOMPARE(list()->header()->sectionSize(5), 0);
    }

    void copyForTheMainWindow()
    {
        QTreeWidget copy;
        w()->FileFrame(frame(0x1), at(0));
        w()->FileFrame(frame(0x2), at(0));
        QVERIFY(w()->CopyFrameList(&copy));
        QCOMPARE(copy.columnCount(), 9);
        // The first copy takes the list's columns and widths, for example 73 for the ID column.
        QCOMPARE(copy.header()->sectionSize(1), 73);
        QCOMPARE(copy.topLevelItemCount(), 2);
        QVERIFY(!w()->CopyFrameList(&copy)); // nothing new: nothing copied

        w()->FileFrame(frame(0x2), at(20));
        w()->FileFrame(frame(0x3), at(20));
        QVERIFY(w()->CopyFrameList(&copy));
        QCOMPARE(copy.topLevelItemCount(), 3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 9; ++c)
                QCOMPARE(copy.topLevelItem(r)->text(c), list()->topLevelItem(r)->text(c));

        w()->Button1Click(nullptr);
        w()->FileFrame(frame(0x9), at(1));
        QVERIFY(w()->CopyFrameList(&copy));
        QCOMPARE(copy.topLevelItemCount(), 1);
        QCOMPARE(copy.topLevelItem(0)->text(1), QString("009h"));

        setChecked(w()->ui->chbTimeStamp, false);
        // Changing the column count counts as a change, so the copy is redone with five columns.
        QVERIFY(w()->CopyFrameList(&copy));
        QCOMPARE(copy.columnCount(), 5);
    }

    // A copy visits only the rows changed since it was taken, whatever order they changed in:
    // two copies brought up to date at different times both end equal to the list.
    void copiesFollowChangesInAnyOrder()
    {
        QTreeWidget often;
        QTreeWidget seldom;
        const auto sameAsList = [this](const QTreeWidget &copy) {
            if (copy.topLevelItemCount() != list()->topLevelItemCount())
                return false;
            for (int r = 0; r < copy.topLevelItemCount(); ++r)
                for (int c = 0; c < list()->columnCount(); ++c)
                    if (copy.topLevelItem(r)->text(c) != list()->topLevelItem(r)->text(c))
                        return false;
            return true;
        };
        // A fixed seed repeats the same identifiers on every run. The range widens each round, so
        // new rows keep appearing alongside old ones.
        QRandomGenerator random(7);
        quint32 millis = 0;
        for (int round = 0; round < 30; ++round) {
            // Some rows again and again, the oldest and new ones among them.
            for (int k = 0; k < 12; ++k) {
                // Every fourth frame goes to identifier 0, so the oldest row keeps changing.
                const quint32 id = k % 4 == 0 ? 0 : random.bounded(quint32(40 + round));
                w()->FileFrame(frame(id, 0, {quint8(round), quint8(k)}), at(millis += 3));
            }
            // A clear midway checks that copies follow the list down to fewer rows.
            if (round == 17)
                w()->Button1Click(nullptr);
            w()->CopyFrameList(&often);
            QVERIFY2(sameAsList(often), qPrintable(QStringLiteral("round %1").arg(round)));
            if (round % 3 == 2) {
                w()->CopyFrameList(&seldom);
                QVERIFY2(sameAsList(seldom), qPrintable(QStringLiteral("round %1").arg(round)));
            }
        }
    }

    // The main window's copy repaints the cells whose texts changed, and not the ones that stayed.
    void copyRepaintsWhatChanged_data()
    {
        QTest::addColumn<quint32>("millis");
        QTest::addColumn<quint8>("byte");
        QTest::addColumn<QList<int>>("changed");
        // Setup leaves row 0x1 with a cycle, minimum and maximum of 10. A frame at 20 repeats the
        // cycle, so only the count changes; column 5 is zero wide and left out.
        QTest::newRow("same cycle") << 20u << quint8(1) << QList<int>{4};
        // A cycle of 5 changes the count, the cycle and the minimum.
        QTest::newRow("new minimum") << 15u << quint8(1) << QList<int>{4, 6, 7};
        QTest::newRow("new maximum") << 40u << quint8(1) << QList<int>{4, 6, 8};
        // The data byte changes the data cell; the length stays 1.
        QTest::newRow("new data") << 20u << quint8(2) << QList<int>{3, 4};
    }

    void copyRepaintsWhatChanged()
    {
        QFETCH(quint32, millis);
        QFETCH(quint8, byte);
        QFETCH(QList<int>, changed);
        QTreeWidget copy;
        copy.resize(700, 200);
        w()->FileFrame(frame(0x1, 0, {1}), at(0));
        w()->FileFrame(frame(0x1, 0, {1}), at(10));
        w()->FileFrame(frame(0x2, 0, {1}), at(10));
        w()->CopyFrameList(&copy);
        copy.show();
        QVERIFY(QTest::qWaitForWindowExposed(&copy));
        // Flushes the paints from showing the copy before the recorder starts, so it sees only the
        // update's repaints.
        QCoreApplication::processEvents();

        PaintRecorder recorder(copy.viewport());
        w()->FileFrame(frame(0x1, 0, {byte}), at(millis));
        QVERIFY(w()->CopyFrameList(&copy));
        QCoreApplication::processEvents();

        const QRect row = copy.visualItemRect(copy.topLevelItem(0));
        // The second row did not change, so none of its area may be repainted.
        QVERIFY(!recorder.painted.intersects(copy.visualItemRect(copy.topLevelItem(1))));
        for (int column = 1; column < copy.columnCount(); ++column) {
            const int width = copy.header()->sectionSize(column);
            // Zero-wide columns (Type and Rcv Time) cover no area to check.
            if (width == 0)
                continue;
            const QRect cell(copy.header()->sectionViewportPosition(column), row.top(), width, row.height());
            QVERIFY2(recorder.painted.intersects(cell) == changed.contains(column),
                     qPrintable(QStringLiteral("column %1").arg(column)));
        }
    }

    // Hundreds of identifiers at bus load: rows are found by hash and updated in place.
    void manyIdentifiersKeepTheirRows()
    {
        for (quint32 t = 0; t < 20; ++t)
            for (quint32 id = 0; id < 400; ++id)
                w()->FileFrame(frame(0x18FF0000 + id, 2, {quint8(id)}), at(t * 10, quint16(id)));
        QCOMPARE(list()->topLevelItemCount(), 400);
        // Row 399 is identifier 0x18FF0000 + 399 = 18FF018Fh, with data 399 mod 256 = 8F. Its last
        // frame came at t = 19, which is 190 ms and 399 µs, and each cycle is 10 ms.
        QCOMPARE(row(399).mid(1, 7), QStringList({"18FF018Fh", "1", "8F ", "20", "190.399", "10", "10"}));
        // Rows keep the order in which their identifiers first appeared.
        for (int r = 0; r < 400; ++r)
            QCOMPARE(w()->FrameStatusList[size_t(r)].Row, r);
    }
};

QTEST_MAIN(TestFrameList)
#include "tst_framelist.moc"
