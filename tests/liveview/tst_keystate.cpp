/*
 * Checks that KeyState, once installed, turns the application's key events into per-key states
 * that GetKeyState reads by virtual-key code. A reading below -50 counts as held, and anything
 * from -50 up counts as released. Each test presses keys on a throwaway widget, and cleanup
 * releases every key so no press carries into the next test.
 */
#include "KeyState.h"

#include <QApplication>
#include <QApplicationStateChangeEvent>
#include <QTest>
#include <QWidget>

class TestKeyState : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { KeyState::install(); }
    void cleanup() { KeyState::releaseAll(); }

    void keyEventsSetTheState_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("virtualKey");
        // The arrow keys have named VK_ constants. The letter rows give their codes directly.
        QTest::newRow("up") << int(Qt::Key_Up) << KeyState::VK_UP;
        QTest::newRow("down") << int(Qt::Key_Down) << KeyState::VK_DOWN;
        QTest::newRow("left") << int(Qt::Key_Left) << KeyState::VK_LEFT;
        QTest::newRow("right") << int(Qt::Key_Right) << KeyState::VK_RIGHT;
        QTest::newRow("R") << int(Qt::Key_R) << 0x52;
        QTest::newRow("L") << int(Qt::Key_L) << 0x4C;
    }
    void keyEventsSetTheState()
    {
        QFETCH(int, qtKey);
        QFETCH(int, virtualKey);
        QWidget widget;
        // Any reading from -50 up counts as released, and anything below counts as held.
        QVERIFY(KeyState::GetKeyState(virtualKey) >= -50);
        QTest::keyPress(&widget, Qt::Key(qtKey));
        QVERIFY(KeyState::GetKeyState(virtualKey) < -50);
        QTest::keyRelease(&widget, Qt::Key(qtKey));
        QVERIFY(KeyState::GetKeyState(virtualKey) >= -50);
    }

    void autoRepeatKeepsTheKeyHeld()
    {
        QWidget widget;
        QTest::keyPress(&widget, Qt::Key_Up);
        // The last argument marks the release as auto-repeat. While a key repeats, Qt sends
        // release and press pairs, and such a release must leave the key held.
        QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&widget, &repeatRelease);
        QVERIFY(KeyState::GetKeyState(KeyState::VK_UP) < -50);
    }

    // A key released while another program has the keyboard must not stay held.
    void leavingTheApplicationReleasesEveryKey()
    {
        QWidget widget;
        QTest::keyPress(&widget, Qt::Key_Left);
        QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
        // The state change is sent to the application object. Going inactive clears every key,
        // including one still physically down.
        QApplication::sendEvent(qApp, &inactive);
        QVERIFY(KeyState::GetKeyState(KeyState::VK_LEFT) >= -50);
    }

    void unknownCodesReadReleased()
    {
        // Negative codes, zero and codes from 256 up all read Released.
        for (int code : {-1, 0, 256, 100000})
            QCOMPARE(KeyState::GetKeyState(code), KeyState::Released);
        KeyState::setKeyDown(100000, true); // ignored, not written anywhere
    }
};

QTEST_MAIN(TestKeyState)
#include "tst_keystate.moc"
