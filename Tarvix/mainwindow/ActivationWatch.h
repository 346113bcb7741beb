#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// Tells when a window becomes the program's active window coming from one of a chosen set of the
// program's windows, or for the first time (or is first shown). Returns from other windows (a modal dialog, a message
// box) and from other programs are not reported.
class ActivationWatch : public QObject
{
    Q_OBJECT
public:
    using SourceTest = std::function<bool(const QWidget *previous)>;

    ActivationWatch(QWidget *watched, SourceTest isReportedSource);
    ~ActivationWatch() override;

signals:
    void activated();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void windowActivated(QWidget *window);

    QWidget *m_watched;
    SourceTest m_isReportedSource;
    QPointer<QWidget> m_lastActive;
    bool m_seen = false;
};
