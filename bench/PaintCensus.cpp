/*
 * Counts paint events of every object while an instance lives. The constructor installs an
 * application-wide event filter and the destructor removes it, so the count covers exactly the
 * instance's lifetime. Counts are keyed by object name, or by class name when the object has none;
 * total sums them and top lists the most painted.
 */
#include "PaintCensus.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>

PaintCensus::PaintCensus(QObject *parent) : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

PaintCensus::~PaintCensus()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool PaintCensus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        // A viewport is named after the view it belongs to.
        const bool viewport = watched->objectName().isEmpty() || watched->objectName().startsWith(QLatin1String("qt_"));
        const QObject *named = viewport && watched->parent() ? watched->parent() : watched;
        const QString name = named->objectName().isEmpty() ? QString::fromLatin1(named->metaObject()->className())
                                                           : named->objectName();
        ++m_paints[name];
    }
    // The event is passed on unchanged; the filter only counts.
    return QObject::eventFilter(watched, event);
}

int PaintCensus::total() const
{
    int sum = 0;
    for (int count : m_paints)
        sum += count;
    return sum;
}

QStringList PaintCensus::top(int n) const
{
    QList<std::pair<int, QString>> counts;
    for (auto it = m_paints.cbegin(); it != m_paints.cend(); ++it)
        counts.append({it.value(), it.key()});
    // Highest count first. std::sort is not stable, so names with equal counts come out in no
    // fixed order.
    std::sort(counts.begin(), counts.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList out;
    for (int i = 0; i < std::min<int>(n, int(counts.size())); ++i)
        out << counts[i].second + QLatin1Char(':') + QString::number(counts[i].first);
    return out;
}
