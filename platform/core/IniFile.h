#pragma once

#include <QString>
#include <QStringList>

// A Windows profile (INI) file, read and written like the framework's INI-file class on the
// profile functions: sections and keys match without regard to case, values are trimmed, and
// every write goes to the file at once. A write that cannot reach the file raises
// EIniFileException "Unable to write to <file>".
class TIniFile
{
public:
    explicit TIniFile(const QString &fileName);

    const QString &FileName() const { return m_fileName; }

    QString ReadString(const QString &section, const QString &ident, const QString &defaultValue) const;
    // Decimal, or hexadecimal after "0x"/"0X" or "$"; anything else gives defaultValue.
    int ReadInteger(const QString &section, const QString &ident, int defaultValue) const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &ident) const;

    void WriteString(const QString &section, const QString &ident, const QString &value);
    void WriteInteger(const QString &section, const QString &ident, int value);

private:
    void load();
    void save() const;
    int sectionLine(const QString &section) const; // -1 when absent
    int keyLine(int sectionAt, const QString &ident) const;
    int sectionEnd(int sectionAt) const;           // one past its last non-blank line

    QString m_fileName;
    QStringList m_lines;
};
