/*
 * Shows and reads a QSpinBox value in base 16: textFromValue writes a 0x prefix and upper-case
 * digits, and digitsOf reduces typed text to an optional minus and bare digits, so validate and
 * valueFromText parse the same string.
 */
#include "THexSpinEdit.h"

THexSpinEdit::THexSpinEdit(QWidget *parent) : QSpinBox(parent)
{
    setDisplayIntegerBase(16);
}

QString THexSpinEdit::textFromValue(int value) const
{
    // Widened to qint64 before qAbs so the smallest int has a positive magnitude; -26 is written
    // as -0x1A.
    const QString digits = QString::number(qAbs(qint64(value)), 16).toUpper();
    return (value < 0 ? QStringLiteral("-0x") : QStringLiteral("0x")) + digits;
}

QString THexSpinEdit::digitsOf(const QString &text)
{
    QString digits = text.trimmed();
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative)
        digits.remove(0, 1);
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    return negative ? QLatin1Char('-') + digits : digits;
}

int THexSpinEdit::valueFromText(const QString &text) const
{
    bool ok = false;
    const int value = digitsOf(text).toInt(&ok, 16);
    return ok ? value : this->value();
}

QValidator::State THexSpinEdit::validate(QString &input, int &) const
{
    const QString digits = digitsOf(input);
    if (digits.isEmpty() || digits == QLatin1String("-"))
        return QValidator::Intermediate;
    bool ok = false;
    // Parsed as 64-bit so digits beyond the int range compare above maximum and are refused rather
    // than failing to parse.
    const qint64 value = digits.toLongLong(&ok, 16);
    if (!ok)
        return QValidator::Invalid;
    if (value > maximum())
        return QValidator::Invalid;
    return value < minimum() ? QValidator::Intermediate : QValidator::Acceptable;
}

