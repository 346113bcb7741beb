#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

// Keeps a window from being repainted much more often than once per interval (a repaint up to a
// quarter of the interval early passes). Its widgets still mark what changed at once; a repaint
// that comes too soon after the last is put off to the end of the interval and then shows
// everything marked meanwhile. Frames handed over many times a second would otherwise repaint
// the indicators they change after every hand-over.
class RepaintPacer : public QObject
{
    Q_OBJECT
public:
    RepaintPacer(QWidget *window, int intervalMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void repaintNow();

    QWidget *m_window;
    int m_intervalMs;
    QElapsedTimer m_sinceRepaint;
    QTimer m_later;
    bool m_releasing = false;
};
