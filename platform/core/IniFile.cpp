/*
 * Keeps the file as a list of raw byte lines, each with its own line end, loaded once at
 * construction. Reads look for the first section header matching without regard to case, then the
 * first matching key before the next header. Each write changes one line or inserts lines, then
 * rewrites the whole file through QSaveFile. Lines become text as Latin-1 only for matching, so
 * lines that are not written keep their bytes.
 */
#include "IniFile.h"

#include "Exceptions.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Any trimmed line starting with '[' that has a ']' is a header; what follows the first ']' is
// ignored, so "[Main] ; note" names Main.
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

// A line is split at its first '=', so "a=b=c" gives key a and value b=c; a line starting with ';'
// is never a key, even with an '='.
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
    // One matching pair of either quote kind is stripped: 'x' gives x, while a value opened with
    // one kind and closed with the other stays as it is.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
        && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

bool parseInteger(const QString &text, int *out)
{
    QString digits = text;
    int base = 10;
    // Needs more than two characters, so "0x" alone falls to decimal, where toInt fails and the
    // caller's default is used.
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
        // At most eight hex digits fit 32 bits. Read unsigned and then cast, "$FFFFFFFF" wraps to
        // -1. A sign or any character outside 0-9 and A-F is refused before toUInt sees it.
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

// The whole content of a regular file; nothing for anything else. Opened without waiting, so a
// pipe without a writer does not hold the caller.
QByteArray readRegularFile(const QString &fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray content;
    struct stat info{};
    // fstat on the opened descriptor checks the same file that is then read, not whatever the name
    // points to later.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char chunk[65536];
        for (;;) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            // An interrupted read is retried; any other error ends the loop, keeping what was read
            // so far.
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            content.append(chunk, got);
        }
    }
    ::close(fd);
    return content;
}

// A missing file may be made; something else in its place is not replaced.
bool writable(const QString &fileName)
{
    struct stat info{};
    // stat follows symbolic links, so a link to a regular file counts as writable.
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode);
}

} // namespace

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName)
{
    load();
}

void TIniFile::load()
{
    const QByteArray content = readRegularFile(m_fileName);
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype newline = content.indexOf('\n', start);
        Line line;
        // A last line without a newline keeps an empty end, so saving writes the file back without
        // one. A trailing newline adds no empty line, because start reaches the size and the loop
        // ends.
        if (newline < 0) {
            line.text = content.mid(start);
            start = content.size();
        } else {
            // Only a '\r' directly before '\n' is taken as part of the end: "a\r\nb" gives line
            // "a" ending "\r\n", then "b" with no end.
            const bool crlf = newline > start && content[newline - 1] == '\r';
            line.text = content.mid(start, newline - start - (crlf ? 1 : 0));
            line.end = crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
            start = newline + 1;
        }
        m_lines.append(line);
    }
}

int TIniFile::sectionLine(const QString &section) const
{
    QString name;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (isSectionHeader(text(i), &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TIniFile::sectionEnd(int sectionAt) const
{
    // Blank lines before the next header stay after an inserted key: with the header at 3, a key
    // at 4, a blank line at 5 and a header at 6, the end is 5.
    int end = sectionAt + 1;
    for (int i = sectionAt + 1; i < m_lines.size() && !isSectionHeader(text(i)); ++i) {
        if (!text(i).trimmed().isEmpty())
            end = i + 1;
    }
    return end;
}

int TIniFile::keyLine(int sectionAt, const QString &ident) const
{
    QString key, value;
    for (int i = sectionAt + 1; i < m_lines.size() && !isSectionHeader(text(i)); ++i) {
        if (splitKey(text(i), &key, &value) && key.compare(ident, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &defaultValue) const
{
    const int at = sectionLine(section);
    const int line = at < 0 ? -1 : keyLine(at, ident);
    // A key that exists only under another section still gives the default.
    if (line < 0)
        return defaultValue;
    QString key, value;
    splitKey(text(line), &key, &value);
    return unquoted(value);
}

int TIniFile::ReadInteger(const QString &section, const QString &ident, int defaultValue) const
{
    int value = 0;
    // A missing key reads as an empty string, which parseInteger refuses, so the default is
    // returned.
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
    static const QByteArray newLine = QByteArrayLiteral("\r\n");
    // Written with toLatin1, so characters outside Latin-1 do not reach the file as given.
    const QByteArray entry = (ident + QLatin1Char('=') + value).toLatin1();
    // A line the file ends without gets its line end before anything follows it.
    const auto endLast = [this] {
        if (!m_lines.isEmpty() && m_lines.last().end.isEmpty())
            m_lines.last().end = newLine;
    };
    int at = sectionLine(section);
    if (at < 0) {
        endLast();
        // A new section is set off by one blank line, but only when the file's last line is not
        // already blank.
        if (!m_lines.isEmpty() && !text(int(m_lines.size()) - 1).trimmed().isEmpty())
            m_lines.append({QByteArray(), newLine});
        m_lines.append({(QLatin1Char('[') + section + QLatin1Char(']')).toLatin1(), newLine});
        m_lines.append({entry, newLine});
    } else if (const int line = keyLine(at, ident); line >= 0) {
        // Replacing a key keeps that line's own end and writes ident in the case the caller gave.
        m_lines[line].text = entry;
    } else {
        const int end = sectionEnd(at);
        // Only the file's last line can lack an end; inserting anywhere earlier follows a line
        // that already has one.
        if (end == m_lines.size())
            endLast();
        m_lines.insert(end, {entry, newLine});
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
    // When no temporary file can be made beside the target, QSaveFile writes the target in place
    // instead.
    file.setDirectWriteFallback(true);
    // Checked first, so a directory, pipe or device in the file's place fails rather than being
    // replaced by the commit's rename.
    bool ok = writable(m_fileName) && file.open(QIODevice::WriteOnly);
    if (ok) {
        QByteArray content;
        for (const Line &line : m_lines)
            content += line.text + line.end;
        // A short write or a failed commit throws, but the change stays in m_lines, so later reads
        // and writes still see it.
        ok = file.write(content) == content.size() && file.commit();
    }
    if (!ok)
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(m_fileName));
}
