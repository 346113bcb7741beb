#pragma once

#include <QLabel>
#include <QStringList>

// A label that shows a list of HTML lines (<BR>, <FONT color>, <b>, <I> …) and an optional
// caption, to the right of the lines when there are both. A line feed inside a line or the
// caption breaks the line.
class THTMLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
public:
    explicit THTMLabel(QWidget *parent = nullptr);

    QStringList HTMLText() const { return m_lines; }
    void setHTMLText(const QStringList &lines);
    // Clears the list and makes text its one line.
    void setHTMLLine(const QString &text) { setHTMLText({text}); }
    void addHTMLLine(const QString &text);
    void clearHTML() { setHTMLText({}); }

    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);

private:
    void render();

    QStringList m_lines;
    QString m_caption;
};
