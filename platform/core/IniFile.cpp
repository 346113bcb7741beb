#include "IniFile.h"

#include "Exceptions.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

bool isSectionHeader(const QString &line, QString *name = nullptr)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    if (name)
        *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool splitKey(const QString &line, QString *key, QString *value)
{
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.trimmed().startsWith(QLatin1Char(';')))
        return false;
    *key = line.left(eq).trimmed();
    *value = line.mid(eq + 1).trimmed();
    return true;
}

QString unquoted(const QString &value)
{
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
        && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

bool parseInteger(const QString &text, int *out)
{
    QString digits = text;
    int base = 10;
    if (digits.size() > 2 && digits[0] == QLatin1Char('0')
        && (digits[1] == QLatin1Char('x') || digits[1] == QLatin1Char('X'))) {
        digits = digits.mid(2);
        base = 16;
    } else if (digits.startsWith(QLatin1Char('$'))) {
        digits = digits.mid(1);
        base = 16;
    }
    bool ok = false;
    if (base == 16) {
        const bool plain = !digits.isEmpty() && digits.size() <= 8
                           && std::all_of(digits.cbegin(), digits.cend(), [](QChar c) {
                                  const char16_t u = c.toUpper().unicode();
                                  return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F');
                              });
        if (plain)
            *out = int(digits.toUInt(&ok, 16));
        return ok;
    }
    *out = digits.toInt(&ok, 10);
    return ok;
}

} // namespace

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName)
{
    load();
}

void TIniFile::load()
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.readAll());
    m_lines = text.split(QLatin1Char('\n'));
    for (QString &line : m_lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

int TIniFile::sectionLine(const QString &section) const
{
    QString name;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (isSectionHeader(m_lines[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TIniFile::sectionEnd(int sectionAt) const
{
    int end = sectionAt + 1;
    for (int i = sectionAt + 1; i < m_lines.size() && !isSectionHeader(m_lines[i]); ++i) {
        if (!m_lines[i].trimmed().isEmpty())
            end = i + 1;
    }
    return end;
}

int TIniFile::keyLine(int sectionAt, const QString &ident) const
{
    QString key, value;
    for (int i = sectionAt + 1; i < m_lines.size() && !isSectionHeader(m_lines[i]); ++i) {
        if (splitKey(m_lines[i], &key, &value) && key.compare(ident, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &defaultValue) const
{
    const int at = sectionLine(section);
    const int line = at < 0 ? -1 : keyLine(at, ident);
    if (line < 0)
        return defaultValue;
    QString key, value;
    splitKey(m_lines[line], &key, &value);
    return unquoted(value);
}

int TIniFile::ReadInteger(const QString &section, const QString &ident, int defaultValue) const
{
    int value = 0;
    return parseInteger(ReadString(section, ident, QString()), &value) ? value : defaultValue;
}

bool TIniFile::SectionExists(const QString &section) const
{
    return sectionLine(section) >= 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &ident) const
{
    const int at = sectionLine(section);
    return at >= 0 && keyLine(at, ident) >= 0;
}

void TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    const QString entry = ident + QLatin1Char('=') + value;
    int at = sectionLine(section);
    if (at < 0) {
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines.append(QString());
        m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        m_lines.append(entry);
    } else if (const int line = keyLine(at, ident); line >= 0) {
        m_lines[line] = entry;
    } else {
        m_lines.insert(sectionEnd(at), entry);
    }
    save();
}

void TIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TIniFile::save() const
{
    QSaveFile file(m_fileName);
    file.setDirectWriteFallback(true);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        const QByteArray text = (m_lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8();
        ok = file.write(text) == text.size() && file.commit();
    }
    if (!ok)
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(m_fileName));
}
