/*
 * Writes a list of images as one GIF89a file. writeGif quantises the first frame to an 8-bit
 * palette, pads that palette to 256 entries and stores it as the global colour table, then maps
 * every frame onto the same table. Each frame gets a graphic control extension, an image
 * descriptor and pixel data compressed by lzw. lzw packs its variable-width codes through
 * BitWriter, and the resulting bytes are cut into data sub-blocks of at most 255 bytes.
 */
#include "GifWriter.h"

#include <QFile>
#include <vector>

namespace {

class BitWriter
{
public:
    // Codes go in least-significant bit first: each code sits above the bits still pending, and
    // whole bytes leave from the bottom of m_acc; after one 9-bit code, one byte is out and 1 bit
    // waits.
    void put(int code, int width)
    {
        m_acc |= quint32(code) << m_bits;
        m_bits += width;
        while (m_bits >= 8) {
            m_bytes.push_back(char(m_acc & 0xFF));
            m_acc >>= 8;
            m_bits -= 8;
        }
    }
    // A last partial byte is sent with its unused high bits zero, since m_acc was shifted down.
    QByteArray finish()
    {
        if (m_bits > 0)
            m_bytes.push_back(char(m_acc & 0xFF));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint32 m_acc = 0;
    int m_bits = 0;
};

// LZW with 8-bit symbols, the code table restarted when it fills.
QByteArray lzw(const QImage &indexed)
{
    constexpr int Clear = 256, End = 257, MaxCode = 4096;
    // Dense dictionary: entry prefix*256+c holds the code for the string "prefix then byte c", or
    // -1 while unassigned.
    std::vector<int> table(size_t(MaxCode) * 256, -1);
    BitWriter out;
    // Codes 0-255 are the single bytes, so the first new string gets 258 and codes start 9 bits
    // wide.
    int next = End + 1, width = 9;
    out.put(Clear, width);
    int prefix = -1;
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar *line = indexed.constScanLine(y);
        for (int x = 0; x < indexed.width(); ++x) {
            const int c = line[x];
            if (prefix < 0) {
                prefix = c;
                continue;
            }
            int &slot = table[size_t(prefix) * 256 + size_t(c)];
            if (slot >= 0) {
                prefix = slot;
                continue;
            }
            out.put(prefix, width);
            if (next < MaxCode) {
                slot = next++;
                // Assigning code 512 leaves next at 513, so the codes that follow are 10 bits
                // wide; the width stops at 12.
                if (next > (1 << width) && width < 12)
                    ++width;
            } else {
                // With all 4096 codes used, Clear goes out at the current width and the table
                // restarts at 9 bits, beginning anew from the current pixel.
                out.put(Clear, width);
                std::fill(table.begin(), table.end(), -1);
                next = End + 1;
                width = 9;
            }
            prefix = c;
        }
    }
    // Flushes the last pending string; an empty image has none.
    if (prefix >= 0)
        out.put(prefix, width);
    out.put(End, width);
    return out.finish();
}

void putWord(QByteArray &b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

} // namespace

bool writeGif(const QString &path, const QList<QImage> &frames, int delayCs)
{
    if (frames.isEmpty())
        return false;
    const QImage first = frames.first().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    QList<QRgb> colours = first.colorTable();
    // Padded to exactly 256 entries, the size the header's flag byte below declares for the global
    // table.
    colours.resize(256, qRgb(0, 0, 0));

    QByteArray gif("GIF89a");
    putWord(gif, first.width());
    putWord(gif, first.height());
    gif.append(char(0xF7)).append(char(0)).append(char(0));
    for (QRgb c : colours)
        gif.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    // The looping extension is written only for animations; a single frame stays still.
    if (frames.size() > 1)
        gif.append(QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19));

    for (const QImage &frame : frames) {
        const QImage indexed = frame.convertToFormat(QImage::Format_Indexed8, colours, Qt::ThresholdDither);
        gif.append("\x21\xF9\x04\x04", 4);
        putWord(gif, delayCs);
        gif.append(char(0)).append(char(0));
        gif.append(char(0x2C));
        putWord(gif, 0);
        putWord(gif, 0);
        putWord(gif, indexed.width());
        putWord(gif, indexed.height());
        gif.append(char(0));
        // Minimum code size 8 matches lzw's Clear code of 256.
        gif.append(char(8));
        const QByteArray data = lzw(indexed);
        // Each sub-block is a length byte and up to 255 data bytes: 600 bytes become blocks of
        // 255, 255 and 90, and the zero byte after them ends the frame.
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const qsizetype n = std::min<qsizetype>(255, data.size() - at);
            gif.append(char(n)).append(data.mid(at, n));
        }
        gif.append(char(0));
    }
    gif.append(char(0x3B));

    QFile file(path);
    // True only if the file opens and the whole buffer is written.
    return file.open(QIODevice::WriteOnly) && file.write(gif) == gif.size();
}
