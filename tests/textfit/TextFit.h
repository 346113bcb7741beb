#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// Finds the texts a window draws that a person cannot read whole, in the font they are drawn
// with: labels (with word wrap where they ask for it, and the lines of a label against its
// height), button, check box and radio button texts, group box titles, tab texts, the captions
// of the blinking LEDs, the items of drop-down lists, what line edits and spin edits show, and
// the column headers of list views. Only what is visible counts, and the room ends where a
// parent clips it.
namespace TextFit {

struct Cut
{
    QString widget; // object name, or the class when it has none
    QString text;
    QSize need;
    QSize room;
    QString describe() const;
};

QList<Cut> cutTexts(const QWidget *window);

// A text that fits its widget but cannot be read as its own: covered by a widget drawn above
// it, or the caption of a check box or radio button that stands nearer another one's indicator.
struct Overlap
{
    QString widget;
    QString text;
    QString other;
    QString problem;
    QString describe() const;
};

QList<Overlap> overlappedTexts(const QWidget *window);

} // namespace TextFit
