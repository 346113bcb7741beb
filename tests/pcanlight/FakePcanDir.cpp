/*
 * Points the program's executable path into a temporary directory and fills it with symbolic links
 * to built fake PCAN-Light libraries, so the binding finds only what a test links there. The
 * constructor sets the path and the destructor clears it.
 */
#include "FakePcanDir.h"

#include "ExeInfo.h"

#include <QDir>
#include <QFile>

FakePcanDir::FakePcanDir()
{
    ExeInfo::setExecutablePath(m_dir.filePath(QStringLiteral("Tarvix")));
}

FakePcanDir::~FakePcanDir()
{
    ExeInfo::setExecutablePath(QString());
}

bool FakePcanDir::install(const QString &variant, const QString &dllName)
{
    const QString target = QStringLiteral(FAKE_PCAN_DIR "/%1.so").arg(variant);
    remove(dllName);
    // QFile::link fails when the link name already exists, so the old entry is removed first.
    return QFile::link(target, m_dir.filePath(dllName + QStringLiteral(".so")));
}

bool FakePcanDir::installAll()
{
    const std::pair<const char *, const char *> shapes[] = {
        {"PCAN_ISA", "port"}, {"PCAN_2ISA", "port2"}, {"PCAN_PCI", "pnp"}, {"PCAN_2PCI", "pnp2"},
        {"PCAN_PCC", "pnp"},  {"PCAN_2PCC", "pnp2"},  {"PCAN_USB", "usb"}, {"PCAN_2USB", "usb2"},
        {"PCAN_DNP", "port"}, {"PCAN_DNG", "port"}};
    bool ok = true;
    for (const auto &[name, variant] : shapes)
        ok = install(QLatin1String(variant), QLatin1String(name)) && ok;
    return ok;
}

bool FakePcanDir::remove(const QString &dllName)
{
    return QFile::remove(m_dir.filePath(dllName + QStringLiteral(".so")));
}

bool FakePcanDir::installStandIn(const QString &dllName, const QString &programDir)
{
    const QString file = dllName + QStringLiteral(".so");
    remove(dllName);
    return QFile::link(QDir(programDir).filePath(file), m_dir.filePath(file));
}
