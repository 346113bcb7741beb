/*
 * Paints TShape from its appearance properties and forwards its mouse events as signals. Each
 * setter returns early on an equal value and otherwise only schedules a repaint, so paintEvent
 * always reads the current values.
 */
#include "TShape.h"

#include <QMouseEvent>
#include <QPainter>

TShape::TShape(QWidget *parent) : QWidget(parent) {}

void TShape::setBrushColor(const QColor &color)
{
    if (color == m_brushColor)
        return;
    m_brushColor = color;
    update();
}

void TShape::setBrushClear(bool clear)
{
    if (clear == m_brushClear)
        return;
    m_brushClear = clear;
    update();
}

void TShape::setPenColor(const QColor &color)
{
    if (color == m_penColor)
        return;
    m_penColor = color;
    update();
}

void TShape::setPenWidth(int width)
{
    if (width == m_penWidth)
        return;
    m_penWidth = width;
    update();
}

void TShape::setShape(ShapeType shape)
{
    if (shape == m_shape)
        return;
    m_shape = shape;
    update();
}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen width of 0 or less draws no outline.
    painter.setPen(m_penWidth > 0 ? QPen(m_penColor, m_penWidth) : QPen(Qt::NoPen));
    painter.setBrush(m_brushClear ? QBrush(Qt::NoBrush) : QBrush(m_brushColor));
    // The pen is drawn inside the bounds, as the shape's size is its outer size.
    const qreal inset = m_penWidth / 2.0;
    // With pen width 4 on a 40 x 20 widget the area is 36 x 16 at (2, 2), so the stroke, centred
    // on the path, ends at the widget's edge.
    QRectF area = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const bool square = m_shape == stSquare || m_shape == stRoundSquare || m_shape == stCircle;
    if (square) {
        const qreal side = qMin(area.width(), area.height());
        // The square kinds use the largest centred square: 36 x 16 becomes 16 x 16.
        area = QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    }
    switch (m_shape) {
    case stRectangle:
    case stSquare:
        painter.drawRect(area);
        break;
    case stRoundRect:
    case stRoundSquare:
        painter.drawRoundedRect(area, area.width() / 4, area.height() / 4);
        break;
    case stEllipse:
    case stCircle:
        painter.drawEllipse(area);
        break;
    }
}

void TShape::mousePressEvent(QMouseEvent *event)
{
    // The base handler is not called, so the event stays accepted and is not passed on to the
    // parent.
    emit OnMouseDown(this, event);
}

void TShape::mouseMoveEvent(QMouseEvent *event)
{
    emit OnMouseMove(this, event);
}

void TShape::mouseReleaseEvent(QMouseEvent *event)
{
    emit OnMouseUp(this, event);
}
