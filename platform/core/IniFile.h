#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A Windows profile (INI) file, read and written like the framework's INI-file class on the
// profile functions: sections and keys match without regard to case, values are trimmed, and
// every write goes to the file at once. A write that cannot reach the file raises
// EIniFileException "Unable to write to <file>".
// The file is the system's 8-bit text: every line that is not written comes back byte for byte,
// whatever its encoding or content. Only a regular file is read or written; anything else in its
// place (a pipe, a device, a directory) reads as no file and cannot be written.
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

    struct Line
    {
        QByteArray text;
        QByteArray end; // "\r\n", "\n", or nothing after the file's last line
    };
    QString text(int line) const { return QString::fromLatin1(m_lines[line].text); }

    QString m_fileName;
    QList<Line> m_lines;
};
