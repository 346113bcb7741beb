#pragma once

#include <QSpinBox>

// A spin edit that shows and takes its value as "0x" followed by upper-case hexadecimal digits.
// Typed text may omit the "0x"; lower-case digits are accepted.
class THexSpinEdit : public QSpinBox
{
    Q_OBJECT
public:
    explicit THexSpinEdit(QWidget *parent = nullptr);

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString &text) const override;
    QValidator::State validate(QString &input, int &pos) const override;

private:
    static QString digitsOf(const QString &text);
};
