#pragma once

#include <QWidget>

// A progress bar with the behaviour the wizards' pages rely on: a position outside the range is
// held at its nearest end, and an empty range (minimum equal to maximum) shows an empty bar
// rather than a busy animation.
class TProgressBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(bool textVisible READ isTextVisible WRITE setTextVisible)
public:
    explicit TProgressBar(QWidget *parent = nullptr);

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int value() const { return m_value; }
    bool isTextVisible() const { return m_textVisible; }

    void setMinimum(int minimum) { setRange(minimum, qMax(minimum, m_maximum)); }
    void setMaximum(int maximum) { setRange(qMin(m_minimum, maximum), maximum); }
    // A maximum below the minimum is taken as the minimum.
    void setRange(int minimum, int maximum);
    void setValue(int value);
    void setTextVisible(bool visible);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_minimum = 0;
    int m_maximum = 100;
    int m_value = 0;
    bool m_textVisible = true;
};
