/*
 * Tests CursorClip, which confines the cursor to a TRect. clamp is checked on its own as a pure
 * function of a point and a box. ClipCursor, SetCursorPos and GetCursorPos are checked together on
 * the real cursor. Two further tests show that a mouse event brings a stray cursor back into the
 * box, and that the application going inactive drops the clip. cleanup clears the clip after each
 * test so it never carries into the next one.
 */
#include "CursorClip.h"

#include <QApplication>
#include <QApplicationStateChangeEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <climits>

class TestCursorClip : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { CursorClip::ClipCursor(nullptr); }

    void clampKeepsExclusiveEdges_data()
    {
        QTest::addColumn<TRect>("rect");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QPoint>("held");
        // The fields are Left, Top, Right and Bottom; Right and Bottom are exclusive, so the
        // farthest point held is (29, 39).
        const TRect box{10, 20, 30, 40};
        QTest::newRow("inside") << box << QPoint(15, 25) << QPoint(15, 25);
        QTest::newRow("left, above") << box << QPoint(0, 0) << QPoint(10, 20);
        QTest::newRow("right edge is outside") << box << QPoint(30, 40) << QPoint(29, 39);
        QTest::newRow("far right, below") << box << QPoint(500, 500) << QPoint(29, 39);
        // A box with zero width has no column inside it, so x is held at Left.
        QTest::newRow("zero width holds its Left") << TRect{10, 20, 10, 40} << QPoint(50, 25)
                                                   << QPoint(10, 25);
        QTest::newRow("edges at the ends of int")
            << TRect{INT_MIN, INT_MIN, INT_MIN, INT_MIN} << QPoint(5, 5) << QPoint(INT_MIN, INT_MIN);
        // When Right is less than Left and Bottom less than Top, the point is held at Left and
        // Top.
        QTest::newRow("inverted holds Left and Top") << TRect{30, 40, 10, 20} << QPoint(0, 0)
                                                     << QPoint(30, 40);
    }
    void clampKeepsExclusiveEdges()
    {
        QFETCH(TRect, rect);
        QFETCH(QPoint, position);
        QFETCH(QPoint, held);
        QCOMPARE(CursorClip::clamp(position, rect), held);
    }

    void clipConfinesReadsAndMoves()
    {
        CursorClip::SetCursorPos(QPoint(5, 5));
        const TRect box{100, 100, 200, 150};
        CursorClip::ClipCursor(&box);
        QCOMPARE(CursorClip::clip(), std::optional<TRect>(box));
        // Setting the clip moves the cursor from (5, 5) to (100, 100) at once.
        QCOMPARE(QCursor::pos(), QPoint(100, 100)); // pulled in at once
        CursorClip::SetCursorPos(QPoint(1000, 1000));
        // (1000, 1000) is held at (199, 149), one less than Right 200 and Bottom 150.
        QCOMPARE(CursorClip::GetCursorPos(), QPoint(199, 149));

        // A null box removes the clip, and positions then pass unchanged.
        CursorClip::ClipCursor(nullptr);
        QVERIFY(!CursorClip::clip());
        CursorClip::SetCursorPos(QPoint(1000, 1000));
        QCOMPARE(CursorClip::GetCursorPos(), QPoint(1000, 1000));
    }

    // The cursor moved by something else comes back on the next mouse event.
    void filterMovesTheCursorBack()
    {
        const TRect box{100, 100, 200, 150};
        CursorClip::ClipCursor(&box);
        QCursor::setPos(QPoint(300, 20));
        QWidget widget;
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(300, 20), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &move);
        // The stray point (300, 20) clamps to (199, 100): x stops one short of Right, and y rises
        // to Top.
        QCOMPARE(QCursor::pos(), QPoint(199, 100));
    }

    void leavingTheApplicationLosesTheClip()
    {
        const TRect box{100, 100, 200, 150};
        CursorClip::ClipCursor(&box);
        QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
        QApplication::sendEvent(qApp, &inactive);
        QVERIFY(!CursorClip::clip());
    }
};

QTEST_MAIN(TestCursorClip)
#include "tst_cursorclip.moc"
