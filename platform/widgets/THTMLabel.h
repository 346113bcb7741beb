#pragma once

#include <QLabel>
#include <QStringList>

// A label that shows a list of HTML lines (<BR>, <FONT color>, <b>, <I> …) and an optional
// caption, beside the line that was the newest when the caption was set (beside the first after
// setHTMLText). A line feed inside a line or the caption breaks the line.
// With KeepNewestInView, lines that no longer fit make room for newer ones: the label draws as
// many of the newest lines as it holds whole, and the list keeps them all.
class THTMLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(bool KeepNewestInView READ KeepNewestInView WRITE setKeepNewestInView)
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

    bool KeepNewestInView() const { return m_keepNewestInView; }
    void setKeepNewestInView(bool keep);

    // How many of the newest lines are drawn.
    int shownLines() const { return m_shownLines; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    QString html(qsizetype firstLine) const;
    bool fitsHeight();

    QStringList m_lines;
    QString m_caption;
    qsizetype m_captionLine = 0;
    bool m_keepNewestInView = false;
    int m_shownLines = 0;
};
