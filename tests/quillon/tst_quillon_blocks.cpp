// The blocks each export puts on the device socket and how it reads the driver's answers.
#include "tst_quillon.h"

#include "Quillon.h"
#include "StdoutCapture.h"

#include <QtTest>

using namespace QuillonDevice;

void tst_Quillon::writeBlock_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("identifier");
    QTest::addColumn<int>("typeBits");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("expected");
    // The expected block is sixteen bytes, traced for this row: channel 0 as one byte "00",
    // identifier 0x00FFFF00 as four little-endian bytes "00ffff00", type byte "02", length byte
    // "08", the eight data bytes, then one zero byte.
    QTest::newRow("extended request") << 0 << 0x00FFFF00 << 2 << 8
                                      << QByteArray("00" "00ffff00" "02" "08" "0102030405060708" "00");
    // Length 3 does not trim the payload: all eight data bytes still go out, and 0x123 is laid out
    // little-endian as "23010000".
    QTest::newRow("length 3 still carries eight bytes") << 0 << 0x123 << 0 << 3
                                                        << QByteArray("00" "23010000" "00" "03" "0102030405060708" "00");
    // Channel 0x0101 is cut to its low byte "01", and identifier 0x7FF becomes "ff070000".
    QTest::newRow("channel low byte only") << 0x0101 << 0x7FF << 1 << 0
                                           << QByteArray("01" "ff070000" "01" "00" "0102030405060708" "00");
}

void tst_Quillon::writeBlock()
{
    QFETCH(int, channel);
    QFETCH(int, identifier);
    QFETCH(int, typeBits);
    QFETCH(int, length);
    QFETCH(QByteArray, expected);
    // Every row needs a successful initialize() first, so that the write has an open handle to go
    // through.
    QCOMPARE(initialize(), ERR_NONE);
    const quint8 data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    QByteArray output;
    int result = -1;
    // StdoutCapture::of collects everything the call prints; a successful write must print nothing
    // at all.
    output = StdoutCapture::of([&] { result = WriteDatagram(quint16(channel), identifier, quint8(typeBits), quint8(length), data); });
    QCOMPARE(result, ERR_NONE);
    QCOMPARE(output, QByteArray());
    // Only Write blocks are counted, so the control blocks sent by initialize() do not disturb the
    // count of exactly one.
    const auto writes = sim->received(AdapterSim::Kind::Write);
    QCOMPARE(writes.size(), 1);
    // toHex gives lowercase digits, which is why the expected strings are written in lowercase.
    QCOMPARE(writes.first().input.toHex(), expected);
}

void tst_Quillon::writeFailures_data()
{
    QTest::addColumn<bool>("shortWrite");
    QTest::addColumn<QByteArray>("line");
    // The driver's code 0x1F appears in the message as lowercase hex after "0x".
    QTest::newRow("driver reports an error") << false << QByteArray("Error: Overlapped WriteFile failed with error 0x1f\n");
    // A short transfer has no driver error of its own but is still reported as a WriteFile
    // failure, with the code 0x18.
    QTest::newRow("short write") << true << QByteArray("Error: Overlapped WriteFile failed with error 0x18\n");
}

void tst_Quillon::writeFailures()
{
    QFETCH(bool, shortWrite);
    QFETCH(QByteArray, line);
    QCOMPARE(initialize(), ERR_NONE);
    // Each row switches on exactly one failure path, so the printed line identifies which of the
    // two was taken.
    if (shortWrite)
        sim->setShortTransfers(true);
    else
        sim->failWrites(0x1F);
    const quint8 data[8] = {};
    int result = -1;
    QCOMPARE(StdoutCapture::of([&] { result = WriteDatagram(0, 0x100, 0, 8, data); }), line);
    QCOMPARE(result, ERR_WRITE_FAIL);
}

void tst_Quillon::controlBlocks_data()
{
    // The arrays and outputs are static because the captureless lambdas can only reach static
    // data, and that data must still exist when controlBlocks later runs the call.
    static const int codes[4] = {0x11, 0x22, 0x133, 0x44};
    static const int masks[4] = {0xF0, 0x0F, 0xFF, 0x100};
    static int value;
    static quint8 status;
    QTest::addColumn<Call>("call");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("line");
    // The version request sends an empty input block and prints nothing on success, unlike the
    // other calls in the table.
    QTest::newRow("driver version") << Call([] { return RequestDriverVersion(&value); }) << IOCTL_DRIVER_VERSION
                                    << QByteArray() << QByteArray();
    // Only the low byte of each code and mask is sent: 0x133 becomes "33" and mask 0x100 becomes
    // "00". Channel 0x0201 appears little-endian as "0102", and 0x1303 and 0x104 are likewise cut
    // to "03" and "04".
    QTest::newRow("set hw filter") << Call([] { return SetHwFilter(0x0201, 0x1303, 0x104, codes, masks); })
                                   << IOCTL_SET_HW_FILTER << QByteArray("04" "00" "0102" "03" "11223344" "f00fff00" "00")
                                   << QByteArray("\nSet HW Filter successfull \n");
    // Channel 0x10203 keeps only its low 16 bits, sent little-endian as "0302", followed by ten
    // zero bytes. Null code and mask pointers are accepted because only the request block is
    // checked here.
    QTest::newRow("read hw filter") << Call([] { return ReadHwFilter(0x10203, &value, nullptr, nullptr); })
                                    << IOCTL_READ_HW_FILTER << QByteArray("0302" "00000000000000000000")
                                    << QByteArray("\nRead HW Filter successfull \n");
    // Traced: 0x1F3 is sent as "f3" then "00", channel 0x0201 as "0102", identifier and mask as
    // four little-endian bytes each, 0x101 as "01", then three zero bytes of padding.
    QTest::newRow("set sw filter") << Call([] { return SetSwFilter(0x0201, 0x1F3, 0x18FF1234, 0x1FFFFFFF, 0x101); })
                                   << IOCTL_SET_SW_FILTER
                                   << QByteArray("f3" "00" "0102" "3412ff18" "ffffff1f" "01" "000000")
                                   << QByteArray("\nSet SW Filter successfull \n");
    // Passing the same status pointer six times is harmless here, because the row only checks the
    // request "0501" followed by six zero bytes.
    QTest::newRow("read status") << Call([] { return ReadStatus(0x0105, &status, &status, &status, &status, &status, &status); })
                                 << IOCTL_READ_STATUS << QByteArray("0501" "000000000000")
                                 << QByteArray("\nRead Status successfull \n");
    // The config request, like the version request, sends an empty input block.
    QTest::newRow("read config") << Call([] { return ReadConfig(&value, &value, &value); }) << IOCTL_READ_CONFIG
                                 << QByteArray() << QByteArray("\nRead Config successfull \n");
}

void tst_Quillon::controlBlocks()
{
    QFETCH(Call, call);
    QFETCH(quint32, code);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, line);
    QCOMPARE(initialize(), ERR_NONE);
    int result = -1;
    // The printed line must match exactly, including the leading newline and the spelling of the
    // driver's messages.
    QCOMPARE(StdoutCapture::of([&] { result = call(); }), line);
    QCOMPARE(result, ERR_NONE);
    // Blocks are filtered by control code, so other control blocks, such as those sent during
    // initialize(), are not counted.
    const auto blocks = sim->received(AdapterSim::Kind::Control, code);
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(blocks.first().input.toHex(), input);
}

void tst_Quillon::controlFailures_data()
{
    // Static for the same reason as in controlBlocks_data: the captureless lambdas run after this
    // function has returned.
    static int value = 0;
    static quint8 status = 0;
    static const int four[4] = {};
    QTest::addColumn<Call>("call");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("driver version") << Call([] { return RequestDriverVersion(&value); }) << IOCTL_DRIVER_VERSION
                                    << int(ERR_IOCTL_FAIL) << QByteArray("Error: DeviceIoControl failed with error 0x%1\n");
    QTest::newRow("set hw filter") << Call([] { return SetHwFilter(0, 0, 0, four, four); }) << IOCTL_SET_HW_FILTER
                                   << int(ERR_HW_FILTER_FAIL) << QByteArray("Error: Set HW Filter failed with error 0x%1\n");
    QTest::newRow("read hw filter") << Call([] { return ReadHwFilter(0, &value, nullptr, nullptr); }) << IOCTL_READ_HW_FILTER
                                    << int(ERR_HW_FILTER_FAIL) << QByteArray("Error: Read HW Filter failed with error 0x%1\n");
    QTest::newRow("set sw filter") << Call([] { return SetSwFilter(0, 0, 0, 0, 0); }) << IOCTL_SET_SW_FILTER
                                   << int(ERR_SW_FILTER_FAIL) << QByteArray("Error: Set SW Filter failed with error 0x%1\n");
    QTest::newRow("read status") << Call([] { return ReadStatus(0, &status, &status, &status, &status, &status, &status); })
                                 << IOCTL_READ_STATUS << int(ERR_READ_STATUS_FAIL)
                                 << QByteArray("Error: Read Status failed with error 0x%1\n");
    QTest::newRow("read config") << Call([] { return ReadConfig(&value, &value, &value); }) << IOCTL_READ_CONFIG
                                 << int(ERR_READ_CONFIG_FAIL) << QByteArray("Error: Read Config failed with error 0x%1\n");
}

// Each failing code is tried once as refused by the driver and once answered with a short block.
void tst_Quillon::controlFailures()
{
    QFETCH(Call, call);
    QFETCH(quint32, code);
    QFETCH(int, result);
    QFETCH(QByteArray, line);
    QCOMPARE(initialize(), ERR_NONE);
    // The simulator refuses this code with 0x57, so the expected line reads "0x57".
    sim->failControl(code, 0x57);
    int got = -1;
    QCOMPARE(StdoutCapture::of([&] { got = call(); }), QByteArray(line).replace("%1", "57"));
    QCOMPARE(got, result);

    // The two set-filter calls expect no output block from the driver, so no short answer can be
    // provoked; they stop after the refusal case.
    const bool hasOutput = code != IOCTL_SET_HW_FILTER && code != IOCTL_SET_SW_FILTER;
    if (!hasOutput)
        return;
    // Clearing the refusal lets the second attempt reach the driver, so only the short answer
    // fails. It is reported with 0x18 and the same error result.
    sim->failControl(code, 0);
    sim->setShortTransfers(true);
    QCOMPARE(StdoutCapture::of([&] { got = call(); }), QByteArray(line).replace("%1", "18"));
    QCOMPARE(got, result);
}

void tst_Quillon::readBack()
{
    QCOMPARE(SetNumberofChannels(1), ERR_NONE);
    QCOMPARE(initialize(), ERR_NONE);
    sim->setDriverVersion(0x01020304);
    // These six status bytes are expected back, in the same order, from ReadStatus below.
    sim->setStatus({0x01, 0x80, 0xFF, 0x00, 0x7F, 0x10});

    int version = 0;
    StdoutCapture::of([&] { QCOMPARE(RequestDriverVersion(&version), ERR_NONE); });
    QCOMPARE(version, 0x01020304);

    const int codes[4] = {0x11, 0xFF, 0x80, 0x00};
    const int masks[4] = {0x01, 0x02, 0xFE, 0x7F};
    int number = -1;
    int codesBack[4] = {};
    int masksBack[4] = {};
    StdoutCapture::of([&] {
        // Every code and mask fits in one byte, so the low-byte cut seen in controlBlocks leaves
        // them unchanged and the read-back must equal them exactly.
        QCOMPARE(SetHwFilter(3, 0xF2, 1, codes, masks), ERR_NONE);
        QCOMPARE(ReadHwFilter(3, &number, codesBack, masksBack), ERR_NONE);
    });
    // The second SetHwFilter argument, 0xF2, is what ReadHwFilter reports as the number.
    QCOMPARE(number, 0xF2);
    QCOMPARE(QList<int>(codesBack, codesBack + 4), QList<int>(codes, codes + 4));
    QCOMPARE(QList<int>(masksBack, masksBack + 4), QList<int>(masks, masks + 4));

    quint8 s[6] = {};
    StdoutCapture::of([&] { QCOMPARE(ReadStatus(0, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5]), ERR_NONE); });
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(s), 6).toHex(), QByteArray("0180ff007f10"));

    int ioAddress = 0, mode = 0, bitRate = 0;
    StdoutCapture::of([&] { QCOMPARE(ReadConfig(&ioAddress, &mode, &bitRate), ERR_NONE); });
    QCOMPARE(ioAddress, 0x378);
    QCOMPARE(mode, 0x80);
    QCOMPARE(bitRate, 250000);
}

// Only the low 16 bits of the second value go out (bytes 6 and 7 stay reserved), and they come
// back widened without sign.
void tst_Quillon::modeLowHalfWithoutSign()
{
    int result = -1;
    // The helper is bypassed here so that the mode value can be chosen: 0x1234F00D has bits set
    // above 16.
    StdoutCapture::of([&] { result = InitializeDriver(0x378, 0x1234F00D, 250000); });
    QCOMPARE(result, ERR_NONE);
    const auto params = sim->received(AdapterSim::Kind::Control, IOCTL_INITIALIZE);
    QCOMPARE(params.size(), 1);
    // Bytes 4 to 7 of the initialize block hold the mode: its low half 0xF00D as "0df0", then two
    // zero bytes, so 0x1234 is dropped.
    QCOMPARE(params.first().input.mid(4, 4).toHex(), QByteArray("0df00000"));

    int ioAddress = 0, mode = 0, bitRate = 0;
    StdoutCapture::of([&] { result = ReadConfig(&ioAddress, &mode, &bitRate); });
    QCOMPARE(result, ERR_NONE);
    // 0xF00D has its top 16-bit bit set. Widening without sign yields 61453 rather than a negative
    // number.
    QCOMPARE(mode, 0xF00D);
}

void tst_Quillon::readDatagram()
{
    QCOMPARE(initialize(), ERR_NONE);
    sim->queueDatagram(0x18FF2105, 0x02, 5, QByteArray::fromHex("a1b2c3d4e5f60718"));
    int identifier = 0;
    quint8 typeBits = 0, length = 0;
    quint8 data[8] = {};
    int result = -1;
    // The read block is 24 bytes: only the low byte of channel 0x0102, "02", is sent, followed by
    // 23 zero bytes (checked at the end).
    QCOMPARE(StdoutCapture::of([&] { result = ReadDatagram(0x0102, &identifier, &typeBits, &length, data); }), QByteArray());
    QCOMPARE(result, ERR_NONE);
    QCOMPARE(identifier, 0x18FF2105);
    QCOMPARE(typeBits, quint8(2));
    QCOMPARE(length, quint8(5));
    // All eight data bytes are copied even though the queued length is 5.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(data), 8).toHex(), QByteArray("a1b2c3d4e5f60718"));
    const auto reads = sim->received(AdapterSim::Kind::Read);
    QCOMPARE(reads.size(), 1);
    QCOMPARE(reads.first().input, QByteArray(1, '\x02') + QByteArray(23, '\0'));
}

void tst_Quillon::readWithoutDatagram()
{
    QCOMPARE(initialize(), ERR_NONE);
    // The outputs are preset to non-zero values to show which ones the call writes: only the
    // identifier is reset to 0 when no datagram is waiting.
    int identifier = 0x555;
    quint8 typeBits = 9, length = 9;
    quint8 data[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    int result = -1;
    QCOMPARE(StdoutCapture::of([&] { result = ReadDatagram(0, &identifier, &typeBits, &length, data); }),
             QByteArray("There was no Datagram available \n"));
    QCOMPARE(result, ERR_NO_DATAGRAM);
    QCOMPARE(identifier, 0);
    QCOMPARE(typeBits, quint8(9));
    QCOMPARE(length, quint8(9));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(data), 8), QByteArray(8, '\x09'));
}

void tst_Quillon::readFailure()
{
    QCOMPARE(initialize(), ERR_NONE);
    sim->failReads(0x1F);
    int identifier = 0x555;
    quint8 length = 9;
    int result = -1;
    // Null type and data pointers are accepted. On a failed read the identifier is still set to 0
    // while the length is left untouched.
    QCOMPARE(StdoutCapture::of([&] { result = ReadDatagram(0, &identifier, nullptr, &length, nullptr); }),
             QByteArray("Error: Overlapped ReadFile failed with error 0x1f\n"));
    QCOMPARE(result, ERR_READ_FAIL);
    QCOMPARE(identifier, 0);
    QCOMPARE(length, quint8(9));

    // The read failure is cleared and a datagram is queued, so the read reaches the driver and
    // fails only because the transfer is short, which again prints 0x18.
    sim->failReads(0);
    sim->setShortTransfers(true);
    sim->queueDatagram(0x100, 0, 8, QByteArray(8, '\1'));
    QCOMPARE(StdoutCapture::of([&] { result = ReadDatagram(0, &identifier, nullptr, &length, nullptr); }),
             QByteArray("Error: Overlapped ReadFile failed with error 0x18\n"));
    QCOMPARE(result, ERR_READ_FAIL);
}

