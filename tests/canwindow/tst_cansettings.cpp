/*
 * Checks how the CAN window keeps its last connection in an INI file: where the file lives, how
 * TIniFile reads integers and rewrites keys, what LoadLastConnection sets the seven choice boxes
 * to, and when btnInitClick writes them back. init builds a new CanWindowFixture before every test
 * and cleanup drops it, so each test starts from its own window and file state.
 */
#include "CanWindowFixture.h"

#include "Exceptions.h"
#include "IniFile.h"
#include "ui_TransmissionStend.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestCanSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<CanWindowFixture> f;
    TTransMain *w() { return f->window.get(); }
    Ui::TTransMain *ui() { return f->window->ui.get(); }
    // Listed in the order the keys are written: Manufacturer, Hardware, Baudrates, MsgType, IO,
    // Interrupt, Cannells, so the expected lists below line up with the stored file.
    QList<int> positions()
    {
        return {ui()->BrandCB->currentIndex(),  ui()->cbbHws->currentIndex(),   ui()->cbbBaudrates->currentIndex(),
                ui()->cbbMsgType->currentIndex(), ui()->cbbIO->currentIndex(), ui()->cbbInterrupt->currentIndex(),
                ui()->cbbCannells->currentIndex()};
    }

private slots:
    void init() { f = std::make_unique<CanWindowFixture>(); }
    void cleanup() { f.reset(); }

    void fileBesideTheExecutable()
    {
        QCOMPARE(f->settingsFile(), f->dir.filePath("Tarvix.INI"));
    }

    // Every unreadable value falls back to the default of 2 passed to ReadInteger. Hex needs a 0x
    // or 0X prefix ("0X1f" gives 31), blanks around the number are dropped, and a value past the
    // int range also gives the default.
    void readInteger_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("value");
        QTest::newRow("decimal") << QByteArray("3") << 3;
        QTest::newRow("0x hexadecimal") << QByteArray("0x3") << 3;
        QTest::newRow("0X upper case") << QByteArray("0X1f") << 31;
        QTest::newRow("0x alone") << QByteArray("0x") << 2;
        QTest::newRow("not a number") << QByteArray("abc") << 2;
        QTest::newRow("empty") << QByteArray("") << 2;
        QTest::newRow("negative") << QByteArray("-1") << -1;
        QTest::newRow("blanks around") << QByteArray("  7  ") << 7;
        QTest::newRow("too large") << QByteArray("99999999999") << 2;
        QTest::newRow("trailing garbage") << QByteArray("4x") << 2;
    }

    void readInteger()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, value);
        // Section and key are stored in lower case but read as "LastCANConnection" and
        // "Baudrates", so the lookup must ignore case. The leading comment line must not disturb
        // the section.
        f->writeSettings("; comment\r\n[lastcanconnection]\r\nbaudrates=" + stored + "\r\n");
        QCOMPARE(TIniFile(f->settingsFile()).ReadInteger("LastCANConnection", "Baudrates", 2), value);
    }

    // Hardware is replaced in place. The new IO key goes after the section's last non-blank line,
    // here the comment, ahead of the blank line. The new section is appended at the end after a
    // blank CR LF line.
    void writeKeepsTheRestOfTheFile()
    {
        f->writeSettings("[Other]\nKey=1\n\n[LastCANConnection]\nHardware=3\n; note\n\n[Tail]\nX=y\n");
        TIniFile ini(f->settingsFile());
        ini.WriteInteger("LastCANConnection", "Hardware", 5);
        ini.WriteInteger("LastCANConnection", "IO", 4);
        ini.WriteString("New", "A", "b");
        // Lines not written keep their own line ends; the lines written end in CR LF.
        QCOMPARE(f->readSettings(), QByteArray("[Other]\nKey=1\n\n[LastCANConnection]\nHardware=5\n; note\n"
                                               "IO=4\r\n\n[Tail]\nX=y\n\r\n[New]\r\nA=b\r\n"));
        QCOMPARE(TIniFile(f->settingsFile()).ReadInteger("LastCANConnection", "IO", 0), 4);
    }

    // Without a settings file every box takes its built-in position, for example USB 1-CH at
    // hardware index 6.
    void noFileGivesTheDefaults()
    {
        w()->LoadLastConnection();
        QCOMPARE(positions(), QList<int>({0, 6, 2, 1, 4, 1, 0}));
        QCOMPARE(ui()->cbbHws->currentText(), QString("USB 1-CH"));
        QCOMPARE(ui()->cbbIO->currentText(), QString("0220"));
        QCOMPARE(ui()->cbbInterrupt->currentText(), QString("4"));
        QCOMPARE(w()->BaudCode, 0x011C);
        QVERIFY(!QFile::exists(f->settingsFile())); // reading creates nothing
    }

    void storedPositions_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<int>>("expected");
        // Row order is the same as the positions() list; any key that is not stored keeps its
        // default from noFileGivesTheDefaults.
        QTest::newRow("all seven") << QByteArray("[LastCANConnection]\nManufacturer=0\nHardware=0\nBaudrates=3\n"
                                                 "MsgType=0\nIO=18\nInterrupt=3\nCannells=1\n")
                                   << QList<int>{0, 0, 3, 0, 18, 3, 1};
        // A stored index past the end of the hardware list shows as -1, no selection, rather than
        // falling back to 6.
        QTest::newRow("hardware beyond the list") << QByteArray("[LastCANConnection]\nHardware=12\n")
                                                  << QList<int>{0, -1, 2, 1, 4, 1, 0};
        QTest::newRow("hexadecimal and garbage") << QByteArray("[LastCANConnection]\nBaudrates=0x3\nIO=garbage\n")
                                                 << QList<int>{0, 6, 3, 1, 4, 1, 0};
        QTest::newRow("no maker") << QByteArray("[LastCANConnection]\nManufacturer=7\n")
                                  << QList<int>{-1, 6, 2, 1, 4, 1, 0};
        QTest::newRow("stored address overrides WSCAN's") << QByteArray("[LastCANConnection]\nManufacturer=1\nHardware=0\nIO=2\n")
                                                          << QList<int>{1, 0, 2, 1, 2, 1, 0};
        // The explicit length of 38 keeps the embedded NUL and the bytes after it. The header
        // lacks its closing bracket, so Hardware=1 is not read and all seven boxes keep their
        // defaults.
        QTest::newRow("binary garbage") << QByteArray("\x01\xff[\x00=\n=\n[LastCANConnection\nHardware=1\n", 38)
                                        << QList<int>{0, 6, 2, 1, 4, 1, 0};
    }

    void storedPositions()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<int>, expected);
        f->writeSettings(file);
        w()->LoadLastConnection();
        QCOMPARE(positions(), expected);
    }

    // The main window's activation: load, then initialise.
    void firstStartWithoutFileOrDriver()
    {
        w()->LoadLastConnection();
        w()->btnInitClick(nullptr);
        QCOMPARE(f->messages.messages.size(), 1);
        QCOMPARE(f->messages.messages[0].title, QString("Dl Version"));
        QVERIFY(!QFile::exists(f->settingsFile()));
    }

    void successWritesAllSevenKeys()
    {
        // With a driver installed, initialisation succeeds and writes every key. The written
        // values equal the default positions, with CR LF line ends.
        FakePcanState *dll = f->install("PCAN_USB", CanWindowFixture::Fake::PnPInit);
        w()->LoadLastConnection();
        w()->btnInitClick(nullptr);
        QCOMPARE(dll->initCalls, 1);
        QCOMPARE(dll->msgType, 1);
        QCOMPARE(f->readSettings(), QByteArray("[LastCANConnection]\r\nManufacturer=0\r\nHardware=6\r\nBaudrates=2\r\n"
                                               "MsgType=1\r\nIO=4\r\nInterrupt=1\r\nCannells=0\r\n"));
    }

    void interruptComesBack()
    {
        f->install("PCAN_ISA", CanWindowFixture::Fake::PortInit);
        f->choose(0, 0);
        ui()->cbbInterrupt->setCurrentIndex(5);
        w()->btnInitClick(nullptr);
        QCOMPARE(TIniFile(f->settingsFile()).ReadInteger("LastCANConnection", "Interrupt", -9), 5);

        // A fresh window proves that the interrupt at index 5, shown as "10", comes back through
        // the file and not from the old widgets.
        f->window = std::make_unique<TTransMain>();
        w()->LoadLastConnection();
        QCOMPARE(ui()->cbbInterrupt->currentText(), QString("10"));
        QCOMPARE(ui()->cbbHws->currentText(), QString("ISA"));
    }

    void winSystemsLeavesTheFile()
    {
        f->writeSettings("[LastCANConnection]\r\nManufacturer=0\r\nHardware=9\r\n");
        f->choose(1, 0);
        // Points the device root at a path that the test never creates. Initialising maker 1 then
        // leaves the stored keys byte for byte as they were.
        qputenv("QUILLON_DEVICE_ROOT", QFile::encodeName(f->dir.filePath("no-devices")));
        w()->btnInitClick(nullptr);
        QCOMPARE(f->readSettings(), QByteArray("[LastCANConnection]\r\nManufacturer=0\r\nHardware=9\r\n"));
        w()->LoadLastConnection();
        QCOMPARE(ui()->BrandCB->currentText(), QString("P-CAN"));
        QCOMPARE(ui()->cbbHws->currentText(), QString("DONGLE"));
    }

    // A settings file that cannot be written stops the initialisation before the connected state.
    void unwritableFile()
    {
        FakePcanState *dll = f->install("PCAN_USB", CanWindowFixture::Fake::PnPInit);
        // A directory with the settings file's name makes the write fail.
        QVERIFY(QDir(f->dir.path()).mkdir("Tarvix.INI"));
        w()->LoadLastConnection();
        try {
            w()->btnInitClick(nullptr);
            QFAIL("no exception");
        } catch (const EIniFileException &e) {
            QCOMPARE(e.Message(), "Unable to write to " + f->settingsFile());
        }
        // The driver was initialised once before the failed write, yet the window stays
        // unconnected: Init enabled, Write disabled, no info text.
        QCOMPARE(dll->initCalls, 1);
        QVERIFY(ui()->btnInit->isEnabled());
        QVERIFY(!ui()->btnWrite->isEnabled());
        QCOMPARE(ui()->txtInfo->text(), QString());
    }
};

QTEST_MAIN(TestCanSettings)
#include "tst_cansettings.moc"
