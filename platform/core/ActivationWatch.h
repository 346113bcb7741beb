#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// Tells when a window becomes the program's active form: when it is activated coming from one of
// a chosen set of the program's windows, when it is activated for the first time, and when the
// program shows it (without a window manager a shown window never becomes active). Returns from
// other windows (a modal dialog, a message box) and from other programs are not reported.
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
    void windowActivated(QWidget *window, bool shown);

    QWidget *m_watched;
    SourceTest m_isReportedSource;
    QPointer<QWidget> m_lastActive;
    bool m_seen = false;
};
