/*
 * Builds the CAN window for tests with its executable path pointed into the fixture's temporary
 * directory, copies fake PCAN-Light libraries there and holds them open, and reads or writes the
 * window's settings file. The path is set before the window exists, and on teardown the window is
 * destroyed first, then the libraries are closed, then the path is cleared.
 */
#include "CanWindowFixture.h"

#include "ExeInfo.h"
#include "ui_TransmissionStend.h"

#include <QFile>
#include <QTest>

#include <dlfcn.h>

CanWindowFixture::CanWindowFixture()
{
    // Set before the window is constructed, so anything the window derives from its executable
    // path at construction already points into the temporary directory.
    ExeInfo::setExecutablePath(dir.filePath(QStringLiteral("Tarvix")));
    window = std::make_unique<TTransMain>();
}

CanWindowFixture::~CanWindowFixture()
{
    // The window goes first, while the fake libraries it may be using are still held open by this
    // fixture.
    window.reset();
    for (void *handle : m_handles)
        dlclose(handle);
    ExeInfo::setExecutablePath({});
}

FakePcanState *CanWindowFixture::install(const QString &bareName, Fake kind)
{
    const char *source = kind == Fake::PortInit ? FAKE_PCAN_PORT
                         : kind == Fake::PnPInit ? FAKE_PCAN_PNP
                                                 : FAKE_PCAN_INCOMPLETE;
    const QString target = dir.filePath(bareName + QStringLiteral(".so"));
    // Drops a copy left by an earlier install under the same name, because QFile::copy does not
    // overwrite an existing file.
    QFile::remove(target);
    if (!QFile::copy(QString::fromLocal8Bit(source), target))
        qFatal("cannot copy %s", source);
    // This extra load raises the library's reference count, so when the window unloads it, the
    // library and its FakePcanState stay in memory.
    void *handle = dlopen(QFile::encodeName(target).constData(), RTLD_NOW);
    if (!handle)
        qFatal("cannot load %s", dlerror());
    m_handles.append(handle);
    return reinterpret_cast<FakePcanStateFn>(dlsym(handle, "FakePcan_State"))();
}

void CanWindowFixture::writeSettings(const QByteArray &text) const
{
    QFile file(settingsFile());
    // QVERIFY returns from this function on failure, so nothing is written and the test is marked
    // failed.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray CanWindowFixture::readSettings() const
{
    QFile file(settingsFile());
    // A missing or unreadable settings file reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void CanWindowFixture::choose(int brand, int hardware, int baudrate)
{
    window->ui->BrandCB->setCurrentIndex(brand);
    // Each change handler is called right after its own list is set, in the order maker, hardware,
    // baud rate.
    window->BrandCBChange(nullptr);
    window->ui->cbbHws->setCurrentIndex(hardware);
    window->cbbHwsChange(nullptr);
    window->ui->cbbBaudrates->setCurrentIndex(baudrate);
    window->cbbBaudratesChange(nullptr);
}
