#pragma once

#include <QColor>
#include <QWidget>
#include <vector>

// A bar of segments, each with a value (its share of the bar's length) and a colour of its own.
// Vertical bars stack segment 0 at the bottom.
class TVrPercentBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int SegmentCount READ SegmentCount WRITE setSegmentCount)
    Q_PROPERTY(Qt::Orientation Orientation READ Orientation WRITE setOrientation)
public:
    explicit TVrPercentBar(QWidget *parent = nullptr);

    int SegmentCount() const { return int(m_segments.size()); }
    void setSegmentCount(int count);
    Qt::Orientation Orientation() const { return m_orientation; }
    void setOrientation(Qt::Orientation orientation);

    // Segments outside 0 .. SegmentCount - 1 are ignored (read back as 0 and invalid).
    int SegmentValue(int index) const;
    void setSegmentValue(int index, int value);
    QColor SegmentColor(int index) const;
    void setSegmentColor(int index, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Segment
    {
        int Value = 1;
        QColor Color = QColor(0xC0, 0xC0, 0xC0);
    };
    bool valid(int index) const { return index >= 0 && index < SegmentCount(); }

    std::vector<Segment> m_segments = std::vector<Segment>(16);
    Qt::Orientation m_orientation = Qt::Vertical;
};
