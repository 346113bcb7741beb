/*
 * Sets the program's windows up in a temporary directory that holds a copied jconfig.ABS, a linked
 * PCAN_USB.so and ExeInfo's executable path; if any step fails, created stays false and activate
 * reports false.
 */
#include "BusProgram.h"

#include "ExeInfo.h"
#include "MainForm.h"
#include "TarvixProgram.h"
#include "TransmissionStend.h"

#include <QCoreApplication>
#include <QFile>

BusProgram::BusProgram()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    if (!dir.isValid() || !QFile::copy(programDir + "/jconfig.ABS", dir.filePath("jconfig.ABS"))
        || !QFile::link(programDir + "/PCAN_USB.so", dir.filePath("PCAN_USB.so")))
        return;
    ExeInfo::setExecutablePath(dir.filePath("Tarvix"));
    created = CreateWindows();
}

BusProgram::~BusProgram()
{
    DestroyWindows();
    // Clears the executable path so that later code does not see the deleted temporary directory.
    ExeInfo::setExecutablePath({});
}

bool BusProgram::activate()
{
    if (!created)
        return false;
    MForm->FormActivate(MForm);
    return TransMain->Pcan->Bound;
}
