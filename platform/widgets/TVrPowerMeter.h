#pragma once

#include <QWidget>

// A bar meter: a bar from the minimum to Value inside MinValue .. MaxValue, with a scale mark
// every Increment and the value written through UnitsText (a format with one %s).
class TVrPowerMeter : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int MinValue READ MinValue WRITE setMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE setMaxValue)
    Q_PROPERTY(int Value READ Value WRITE setValue)
    Q_PROPERTY(int Increment READ Increment WRITE setIncrement)
    Q_PROPERTY(QString UnitsText READ UnitsText WRITE setUnitsText)
    Q_PROPERTY(Qt::Orientation Orientation READ Orientation WRITE setOrientation)
public:
    explicit TVrPowerMeter(QWidget *parent = nullptr);

    int MinValue() const { return m_min; }
    void setMinValue(int value);
    int MaxValue() const { return m_max; }
    void setMaxValue(int value);
    // Kept within MinValue .. MaxValue.
    int Value() const { return m_value; }
    void setValue(int value);
    int Increment() const { return m_increment; }
    void setIncrement(int increment);
    QString UnitsText() const { return m_units; }
    void setUnitsText(const QString &units);
    Qt::Orientation Orientation() const { return m_orientation; }
    void setOrientation(Qt::Orientation orientation);

    // The value as the meter writes it.
    QString valueText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void clampValue();

    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    int m_increment = 10;
    QString m_units = QStringLiteral("%s ");
    Qt::Orientation m_orientation = Qt::Vertical;
};
