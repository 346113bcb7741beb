#pragma once

#include <QPlainTextEdit>

// The CAN window's "Information" memo. It keeps the text exactly as the window wrote it
// (CR LF line ends included) and shows it with plain line breaks.
class InfoMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit InfoMemo(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString m_text;
};
