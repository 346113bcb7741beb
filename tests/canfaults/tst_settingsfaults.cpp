#include "Application.h"
#include "Exceptions.h"
#include "CanWindowFixture.h"
#include "ui_TransmissionStend.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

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
    void linesNotWrittenComeBackByteForByte_data();
    void linesNotWrittenComeBackByteForByte();
    void settingsFileThatIsNoFile_data();
    void settingsFileThatIsNoFile();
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

void TestSettingsFaults::linesNotWrittenComeBackByteForByte_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    const QByteArray saved = "Manufacturer=0\r\nHardware=7\r\nBaudrates=3\r\nMsgType=0\r\nIO=2\r\n"
                             "Interrupt=5\r\nCannells=1\r\n";
    // Windows-1252: e acute, degree sign, euro sign (0x80, no character of its own in Latin-1).
    const QByteArray comment = "; R\xE9glage 20\xB0" "C \x80 \x93quoted\x94";
    QTest::newRow("Windows-1252 comments")
        << QByteArray(comment + "\r\n[Atelier]\r\nNom=Op\xE9rateur\r\n\r\n[LastCANConnection]\r\n"
                      "; derni\xE8re connexion\r\nManufacturer=0\r\nHardware=1\r\nBaudrates=1\r\n"
                      "MsgType=1\r\nIO=1\r\nInterrupt=1\r\nCannells=0\r\n\r\n" + comment + "\n")
        << QByteArray(comment + "\r\n[Atelier]\r\nNom=Op\xE9rateur\r\n\r\n[LastCANConnection]\r\n"
                      "; derni\xE8re connexion\r\n" + saved + "\r\n" + comment + "\n");

    // Every byte value, NULs and lone carriage returns among them, no line end at the close.
    QByteArray binary;
    quint32 state = 20261212;
    while (binary.size() < 4095) {
        state = state * 1664525u + 1013904223u;
        binary.append(char(state >> 24));
    }
    binary.replace('[', '(').append('Z');
    QTest::newRow("binary content") << binary
                                    << binary + "\r\n\r\n[LastCANConnection]\r\n" + saved;
}

// Only the keys written change; the rest of the file, whatever its bytes, stays as it was.
void TestSettingsFaults::linesNotWrittenComeBackByteForByte()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    f->writeSettings(before);
    ui()->BrandCB->setCurrentIndex(0);
    f->window->BrandCBChange(nullptr);
    ui()->cbbHws->setCurrentIndex(7);
    ui()->cbbBaudrates->setCurrentIndex(3);
    ui()->cbbMsgType->setCurrentIndex(0);
    ui()->cbbIO->setCurrentIndex(2);
    ui()->cbbInterrupt->setCurrentIndex(5);
    ui()->cbbCannells->setCurrentIndex(1);
    f->window->SaveLastConnection();
    QCOMPARE(f->readSettings(), after);

    f->window->LoadLastConnection();
    QCOMPARE(ui()->cbbHws->currentIndex(), 7);
    QCOMPARE(ui()->cbbInterrupt->currentIndex(), 5);
}

void TestSettingsFaults::settingsFileThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a named pipe without writer") << "fifo";
    QTest::newRow("a device without end") << "/dev/zero";
}

// Read as no file, so the defaults, without waiting on it or reading it forever; writing it
// fails as an unwritable file does, and it stays what it was.
void TestSettingsFaults::settingsFileThatIsNoFile()
{
    QFETCH(QString, kind);
    const QByteArray file = QFile::encodeName(f->settingsFile());
    if (kind == "fifo")
        QCOMPARE(mkfifo(file.constData(), 0600), 0);
    else
        QVERIFY(QFile::link(kind, f->settingsFile()));
    f->window->LoadLastConnection();
    QCOMPARE(ui()->BrandCB->currentIndex(), 0);
    QCOMPARE(ui()->cbbHws->currentIndex(), 6);
    QCOMPARE(ui()->cbbBaudrates->currentIndex(), 2);
    try {
        f->window->SaveLastConnection();
        QFAIL("written");
    } catch (const EIniFileException &e) {
        QCOMPARE(e.Message(), "Unable to write to " + f->settingsFile());
    }
    struct stat info{};
    QCOMPARE(lstat(file.constData(), &info), 0);
    QVERIFY(kind == "fifo" ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode));
}

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    TestSettingsFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsfaults.moc"
