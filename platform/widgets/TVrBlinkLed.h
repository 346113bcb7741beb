#pragma once

#include "TTimer.h"

#include <QColor>
#include <QWidget>
#include <array>

// A lamp with a caption beside it. The lamp shows one of four colour pairs (low = dark phase,
// high = lit phase), chosen by ColorIndex 1..4; 0 shows the lamp off. While Blink is on it
// alternates between the pair's two colours every BlinkSpeed milliseconds.
class TVrBlinkLed : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(int ColorIndex READ ColorIndex WRITE setColorIndex)
    Q_PROPERTY(bool Blink READ Blink WRITE setBlink)
    Q_PROPERTY(int BlinkSpeed READ BlinkSpeed WRITE setBlinkSpeed)
    Q_PROPERTY(QColor FontColor READ FontColor WRITE setFontColor)
public:
    struct ColorPair
    {
        QColor Low;
        QColor High;
    };
    static constexpr int PaletteCount = 4;

    explicit TVrBlinkLed(QWidget *parent = nullptr);

    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);
    int ColorIndex() const { return m_colorIndex; }
    void setColorIndex(int index);
    bool Blink() const { return m_blinkTimer.Enabled(); }
    void setBlink(bool blink);
    int BlinkSpeed() const { return m_blinkTimer.Interval(); }
    void setBlinkSpeed(int ms) { m_blinkTimer.setInterval(ms); }
    QColor FontColor() const { return m_fontColor; }
    void setFontColor(const QColor &color);

    // Palette1 .. Palette4 of the lamp; index 1..4, others are ignored.
    ColorPair Palette(int index) const;
    void setPaletteColors(int index, const QColor &low, const QColor &high);
    void setPaletteHigh(int index, const QColor &high);
    // The colour the lamp shows now.
    QColor lampColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Where the caption is drawn, below the lamp.
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect lampRect() const;

    QString m_caption;
    int m_colorIndex = 1;
    bool m_lowPhase = false;
    QColor m_fontColor = Qt::black;
    std::array<ColorPair, PaletteCount> m_palettes;
    TTimer m_blinkTimer{nullptr, 500, false};
};
