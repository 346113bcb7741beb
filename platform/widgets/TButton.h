#pragma once

#include <QPushButton>

// A push button whose caption can wrap onto several lines within the button, as the VCL's
// button does with WordWrap; without it the caption stays on one line.
class TButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE setWordWrap)
public:
    explicit TButton(QWidget *parent = nullptr);

    bool WordWrap() const { return m_wordWrap; }
    void setWordWrap(bool wrap);

    // The flags the caption is drawn with.
    int textFlags() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_wordWrap = false;
};
