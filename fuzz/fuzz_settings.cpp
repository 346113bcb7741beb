// The settings file's reader: any content as Tarvix.INI, its keys read and written back. What
// was written must read back, and a second reader must see what the first one wrote.
#include "IniFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir *directory = nullptr;

const char *const keys[] = {"Manufacturer", "Hardware", "Baudrates", "MsgType", "IO", "Interrupt", "Cannells"};

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_settings: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!directory)
        directory = new QTemporaryDir;
    const QString file = directory->filePath(QStringLiteral("Tarvix.INI"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail("cannot write the file");
        out.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const QString section = QStringLiteral("LastCANConnection");
    TIniFile ini(file);
    int sum = 0;
    for (const char *key : keys)
        sum += ini.ReadInteger(section, QLatin1String(key), 0);
    ini.ReadString(section, QStringLiteral("Hardware"), QString());
    ini.SectionExists(QStringLiteral("Other"));

    // Written positions come back, from this reader and from a new one.
    const int value = size > 0 ? data[0] - 1 : 7;
    ini.WriteInteger(section, QLatin1String(keys[size % 7]), value);
    ini.WriteInteger(section, QStringLiteral("Baudrates"), sum & 0xFF);
    const TIniFile again(file);
    if (ini.ReadInteger(section, QLatin1String(keys[size % 7]), -99) != (size % 7 == 2 ? (sum & 0xFF) : value))
        fail("a written key does not read back");
    if (again.ReadInteger(section, QStringLiteral("Baudrates"), -99) != (sum & 0xFF))
        fail("a written key does not read back from the file");
    return 0;
}
