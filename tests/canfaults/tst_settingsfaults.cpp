#include "Application.h"
#include "CanWindowFixture.h"
#include "ui_TransmissionStend.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Faults of the settings file and of the libraries as the user meets them: the exception of an
// initialisation started by a click reaches the application's handler and its error box, and a
// hardware position outside the list or a file that is no library gives the missing-library box.
class TestSettingsFaults : public QObject
{
    Q_OBJECT

    std::unique_ptr<CanWindowFixture> f;
    Ui::TTransMain *ui() { return f->window->ui.get(); }

    // "Initialize" pressed with the mouse, so the click travels through the application object.
    void clickInitialize()
    {
        f->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f->window.get()));
        QTest::mouseClick(ui()->btnInit, Qt::LeftButton);
    }
    bool connected() { return ui()->btnRelease->isEnabled() && !ui()->btnInit->isEnabled(); }

private slots:
    void init() { f = std::make_unique<CanWindowFixture>(); }
    void cleanup()
    {
        QFile::setPermissions(f->dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        f.reset();
    }

    void unwritableSettingsFile_data();
    void unwritableSettingsFile();
    void storedPositionWithoutEntry_data();
    void storedPositionWithoutEntry();
    void hardwareOutsideTheList();
    void fileThatIsNoLibrary();
};

void TestSettingsFaults::unwritableSettingsFile_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("read-only program folder") << true;
    QTest::newRow("a folder in the file's place") << false;
}

void TestSettingsFaults::unwritableSettingsFile()
{
    QFETCH(bool, readOnlyFolder);
    FakePcanState *dll = f->install("PCAN_USB", CanWindowFixture::Fake::PnPInit);
    f->window->LoadLastConnection();
    if (readOnlyFolder) {
        QVERIFY(QFile::setPermissions(f->dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        QFile probe(f->dir.filePath("probe"));
        if (probe.open(QIODevice::WriteOnly))
            QSKIP("folder permissions do not bind this user (root)");
    } else {
        QVERIFY(QDir(f->dir.path()).mkdir("Tarvix.INI"));
    }

    clickInitialize();
    QCOMPARE(f->messages.texts(), QStringList{"Unable to write to " + f->settingsFile()});
    QCOMPARE(f->messages.messages[0].title, QString("Tarvix"));
    QCOMPARE(f->messages.messages[0].icon, Dialogs::Icon::Error);
    QCOMPARE(dll->initCalls, 1);
    // Stopped after reading started, before the connected state.
    QVERIFY(f->window->tmrRead->Enabled());
    QVERIFY(!connected());
    QCOMPARE(ui()->txtInfo->text(), QString());
    QCOMPARE(f->window->btnInitTag, 1);

    // The window goes on: a second click gives the same box again.
    QTest::mouseClick(ui()->btnInit, Qt::LeftButton);
    QCOMPARE(f->messages.messages.size(), 2);
}

void TestSettingsFaults::storedPositionWithoutEntry_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("text");
    const QString noAddress = QStringLiteral("'0x' is not a valid integer value");
    const QString noInterrupt = QStringLiteral("'' is not a valid integer value");
    QTest::newRow("I/O address beyond the list") << QByteArray("[LastCANConnection]\nHardware=8\nIO=24\n") << noAddress;
    QTest::newRow("interrupt beyond the list")
        << QByteArray("[LastCANConnection]\nHardware=8\nInterrupt=0x7FFFFFFF\n") << noInterrupt;
    QTest::newRow("negative interrupt") << QByteArray("[LastCANConnection]\nHardware=8\nInterrupt=-5\n") << noInterrupt;
}

// The conversion error of an empty port or interrupt text is the application's error box.
void TestSettingsFaults::storedPositionWithoutEntry()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, text);
    FakePcanState *dll = f->install("PCAN_DNP", CanWindowFixture::Fake::PortInit);
    f->writeSettings(settings);
    f->window->LoadLastConnection();
    clickInitialize();
    QCOMPARE(f->messages.texts(), QStringList{text});
    QCOMPARE(f->messages.messages[0].title, QString("Tarvix"));
    QCOMPARE(dll->portInitCalls, 0);
    QCOMPARE(f->window->btnInitTag, 1);
    QVERIFY(!connected());
}

// "Hardware" beyond the list: no library is loaded, only the missing-library box, though all ten
// are there.
void TestSettingsFaults::hardwareOutsideTheList()
{
    for (const char *name : {"PCAN_ISA", "PCAN_DNP", "PCAN_DNG"})
        f->install(name, CanWindowFixture::Fake::PortInit);
    for (const char *name : {"PCAN_2ISA", "PCAN_PCI", "PCAN_2PCI", "PCAN_PCC", "PCAN_2PCC", "PCAN_USB", "PCAN_2USB"})
        f->install(name, CanWindowFixture::Fake::PnPInit);
    f->writeSettings("[LastCANConnection]\nHardware=12\n");
    f->window->LoadLastConnection();
    QCOMPARE(ui()->cbbHws->currentIndex(), -1);
    clickInitialize();
    QCOMPARE(f->messages.messages.size(), 1);
    QCOMPARE(f->messages.messages[0].title, QString("Dl Version"));
    QVERIFY(!f->window->Pcan->Module);
    QVERIFY(!connected());
    QCOMPARE(f->window->btnInitTag, 1);
}

void TestSettingsFaults::fileThatIsNoLibrary()
{
    QFile junk(f->dir.filePath("PCAN_USB.so"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("\x7f" "ELF but nothing after it");
    junk.close();
    f->window->LoadLastConnection();
    clickInitialize();
    QCOMPARE(f->messages.messages.size(), 1);
    QCOMPARE(f->messages.messages[0].title, QString("Dl Version"));
    QVERIFY(!f->window->Pcan->Module);
    QVERIFY(!connected());
    QVERIFY(!QFile::exists(f->settingsFile()));
}

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    TestSettingsFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsfaults.moc"
