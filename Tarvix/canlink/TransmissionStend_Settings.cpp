// The settings file: the list positions of the last adapter choice that worked.
#include "TransmissionStend.h"

#include "ui_TransmissionStend.h"

#include "ExeInfo.h"
#include "IniFile.h"

#include <QFileInfo>

namespace {
// The INI section under which LoadLastConnection and SaveLastConnection keep the seven list
// positions.
const QString section = QStringLiteral("LastCANConnection");
}

QString TTransMain::SettingsFileName()
{
    const QFileInfo exe(ExeInfo::executablePath());
    // The file sits beside the executable with the suffix replaced: "app.exe" gives "app.INI", and
    // a name with no suffix such as "app" gives "app.INI" as well.
    const QString base = exe.suffix().isEmpty() ? exe.fileName() : exe.completeBaseName();
    return exe.absolutePath() + QLatin1Char('/') + base + QStringLiteral(".INI");
}

void TTransMain::LoadLastConnection()
{
    const TIniFile ini(SettingsFileName());
    // Brand, hardware and baud rate each get their change handler run right after being set,
    // before the next list is set. The other four lists are only set. A missing key gives the
    // default written as the third argument.
    ui->BrandCB->setCurrentIndex(ini.ReadInteger(section, QStringLiteral("Manufacturer"), 0));
    BrandCBChange(this);
    ui->cbbHws->setCurrentIndex(ini.ReadInteger(section, QStringLiteral("Hardware"), 6));
    cbbHwsChange(this);
    ui->cbbBaudrates->setCurrentIndex(ini.ReadInteger(section, QStringLiteral("Baudrates"), 2));
    cbbBaudratesChange(this);
    ui->cbbMsgType->setCurrentIndex(ini.ReadInteger(section, QStringLiteral("MsgType"), 1));
    ui->cbbIO->setCurrentIndex(ini.ReadInteger(section, QStringLiteral("IO"), 4));
    ui->cbbInterrupt->setCurrentIndex(ini.ReadInteger(section, QStringLiteral("Interrupt"), 1));
    ui->cbbCannells->setCurrentIndex(ini.ReadInteger(section, QStringLiteral("Cannells"), 0));
}

void TTransMain::SaveLastConnection()
{
    TIniFile ini(SettingsFileName());
    // The same seven keys that LoadLastConnection reads, written from the lists' current
    // positions.
    ini.WriteInteger(section, QStringLiteral("Manufacturer"), ui->BrandCB->currentIndex());
    ini.WriteInteger(section, QStringLiteral("Hardware"), ui->cbbHws->currentIndex());
    ini.WriteInteger(section, QStringLiteral("Baudrates"), ui->cbbBaudrates->currentIndex());
    ini.WriteInteger(section, QStringLiteral("MsgType"), ui->cbbMsgType->currentIndex());
    ini.WriteInteger(section, QStringLiteral("IO"), ui->cbbIO->currentIndex());
    ini.WriteInteger(section, QStringLiteral("Interrupt"), ui->cbbInterrupt->currentIndex());
    ini.WriteInteger(section, QStringLiteral("Cannells"), ui->cbbCannells->currentIndex());
}
