/*
 * Declares TShape's look as Qt properties, each a getter with a setter that repaints on change,
 * and three mouse signals that carry the shape and the Qt event; Tag is a plain public integer
 * that TShape itself never reads.
 */
#pragma once

#include <QColor>
#include <QWidget>

class QMouseEvent;

// A filled or outlined geometric shape. Its mouse events are signals so that a window can
// bind a handler to them by name (and several shapes to one handler).
class TShape : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor BrushColor READ BrushColor WRITE setBrushColor)
    Q_PROPERTY(bool BrushClear READ BrushClear WRITE setBrushClear)
    Q_PROPERTY(QColor PenColor READ PenColor WRITE setPenColor)
    Q_PROPERTY(int PenWidth READ PenWidth WRITE setPenWidth)
    Q_PROPERTY(ShapeType Shape READ Shape WRITE setShape)
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    // Square, RoundSquare and Circle draw in the largest square centred in the widget; the others
    // fill its whole rectangle.
    enum ShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };
    Q_ENUM(ShapeType)

    explicit TShape(QWidget *parent = nullptr);

    QColor BrushColor() const { return m_brushColor; }
    void setBrushColor(const QColor &color);
    bool BrushClear() const { return m_brushClear; }
    void setBrushClear(bool clear);
    QColor PenColor() const { return m_penColor; }
    void setPenColor(const QColor &color);
    int PenWidth() const { return m_penWidth; }
    void setPenWidth(int width);
    ShapeType Shape() const { return m_shape; }
    void setShape(ShapeType shape);

    int Tag = 0;

signals:
    // The sender argument lets one handler serve several shapes and tell them apart, for instance
    // by Tag.
    void OnMouseDown(TShape *sender, QMouseEvent *event);
    void OnMouseMove(TShape *sender, QMouseEvent *event);
    void OnMouseUp(TShape *sender, QMouseEvent *event);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // A new shape is a white rectangle with a black one-pixel outline.
    QColor m_brushColor = Qt::white;
    bool m_brushClear = false;
    QColor m_penColor = Qt::black;
    int m_penWidth = 1;
    ShapeType m_shape = stRectangle;
};
