#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// Counts the paint events of every widget while it is installed on the application: what the
// window draws while nothing changes.
class PaintCensus : public QObject
{
    Q_OBJECT
public:
    explicit PaintCensus(QObject *parent = nullptr);
    ~PaintCensus() override;

    int total() const;
    // The most painted widgets, "name:count" with the most first.
    QStringList top(int n) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHash<QString, int> m_paints;
};
