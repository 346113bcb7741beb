#include "DamagedTrees.h"

#include <QByteArray>
#include <QFile>

#include <sqlite3.h>

namespace {

// The file's layout: a header of 100 bytes on page 1, numbers big-endian; on a b-tree page the
// type, the cell count at 3, the content's start at 5, an interior page's right-most child at 8
// the count of fragmented bytes at 7, and the cell pointers after the header (12 bytes on an
// interior page, 8 on a leaf).
constexpr int PageSizeAt = 16;
constexpr int PageCountAt = 28;
constexpr char InteriorTable = 0x05;
constexpr char LeafTable = 0x0D;
constexpr int CellCountAt = 3;
constexpr int ContentStartAt = 5;
constexpr int RightChildAt = 8;
constexpr int FragmentedAt = 7;
constexpr int InteriorHeader = 12;
constexpr int LeafHeader = 8;

quint32 get(const QByteArray &bytes, qsizetype at, int width)
{
    quint32 value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}

void put(QByteArray &bytes, qsizetype at, int width, quint32 value)
{
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[at + i] = char(value & 0xFF);
}

int rootPage(const QString &file, const QString &table, QString &error)
{
    sqlite3 *db = nullptr;
    int root = 0;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        const QByteArray sql =
            "select rootpage from sqlite_master where type = 'table' and name = '" + table.toUtf8()
            + "'";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            root = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    if (root == 0)
        error = QStringLiteral("no table %1 in %2").arg(table, file);
    sqlite3_close(db);
    return root;
}

class PageFile
{
public:
    explicit PageFile(const QString &name) : m_file(name)
    {
        if (m_file.open(QIODevice::ReadOnly))
            m_bytes = m_file.readAll();
        m_file.close();
        if (m_bytes.size() >= 100) {
            const int size = int(get(m_bytes, PageSizeAt, 2));
            m_pageSize = size == 1 ? 65536 : size;
        }
    }

    bool isValid() const { return m_pageSize > 0; }
    int pageSize() const { return m_pageSize; }
    int pageCount() const { return int(m_bytes.size() / m_pageSize); }
    QByteArray page(int number) const { return m_bytes.mid(offset(number), m_pageSize); }

    // A page beyond the last one makes the file longer.
    void setPage(int number, const QByteArray &bytes)
    {
        if (offset(number) + m_pageSize > m_bytes.size())
            m_bytes.resize(offset(number) + m_pageSize, '\0');
        m_bytes.replace(offset(number), m_pageSize, bytes);
        put(m_bytes, PageCountAt, 4, quint32(pageCount()));
    }

    bool save()
    {
        return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)
               && m_file.write(m_bytes) == m_bytes.size() && m_file.flush();
    }

private:
    qsizetype offset(int number) const { return qsizetype(number - 1) * m_pageSize; }

    QFile m_file;
    QByteArray m_bytes;
    int m_pageSize = 0;
};

// An interior page as full as it goes of cells that all lead to child, all with key 1, below the
// rowid of the one row beneath them all: the keys pass, only the references are wrong.
QByteArray interiorPage(int pageSize, int child)
{
    constexpr int CellBytes = 4 + 1; // the child, then its key as a varint of one byte
    const int cells = (pageSize - InteriorHeader) / (2 + CellBytes);
    QByteArray page(pageSize, '\0');
    page[0] = InteriorTable;
    put(page, CellCountAt, 2, quint32(cells));
    put(page, RightChildAt, 4, quint32(child));
    int content = pageSize;
    for (int i = 0; i < cells; ++i) {
        content -= CellBytes;
        put(page, InteriorHeader + 2 * i, 2, quint32(content));
        put(page, content, 4, quint32(child));
        page[content + 4] = 1;
    }
    put(page, ContentStartAt, 2, quint32(content));
    return page;
}

// A leaf of one row (rowid 100, one integer): the engine takes a leaf without a cell for damage.
QByteArray leafOfOneRow(int pageSize)
{
    static const char cell[] = {3, 100, 2, 1, 7}; // payload size, rowid, record header, value
    constexpr int cellBytes = sizeof cell;
    QByteArray page(pageSize, '\0');
    page[0] = LeafTable;
    put(page, CellCountAt, 2, 1);
    put(page, ContentStartAt, 2, quint32(pageSize - cellBytes));
    put(page, LeafHeader, 2, quint32(pageSize - cellBytes));
    page.replace(pageSize - cellBytes, cellBytes, cell, cellBytes);
    return page;
}

} // namespace

int pointEveryChildAtOne(const QString &file, const QString &table, int levels, QString &error)
{
    const int root = rootPage(file, table, error);
    PageFile pages(file);
    if (!root || !pages.isValid()) {
        error = error.isEmpty() ? QStringLiteral("cannot read %1").arg(file) : error;
        return 0;
    }
    const int first = pages.pageCount() + 1;
    int parent = root;
    for (int level = 0; level < levels; ++level) {
        const int child = first + level;
        pages.setPage(parent, interiorPage(pages.pageSize(), child));
        parent = child;
    }
    pages.setPage(parent, leafOfOneRow(pages.pageSize()));
    if (!pages.save()) {
        error = QStringLiteral("cannot write %1").arg(file);
        return 0;
    }
    return parent;
}

int dropOneChild(const QString &file, const QString &table, QString &error)
{
    const int root = rootPage(file, table, error);
    PageFile pages(file);
    if (!root || !pages.isValid()) {
        error = error.isEmpty() ? QStringLiteral("cannot read %1").arg(file) : error;
        return 0;
    }
    QByteArray page = pages.page(root);
    const int cells = int(get(page, CellCountAt, 2));
    if (page[0] != InteriorTable || cells < 2) {
        error = QStringLiteral("the root of %1 has no children to spare").arg(table);
        return 0;
    }
    // The second cell goes: its pointer is taken out of the array, its bytes count as fragments
    // as the engine would count them, so that only the lost child is wrong.
    constexpr int dropped = 1;
    const int cellAt = int(get(page, InteriorHeader + 2 * dropped, 2));
    const int child = int(get(page, cellAt, 4));
    int cellBytes = 4;
    while (quint8(page[cellAt + cellBytes++]) & 0x80) {
    }
    page[FragmentedAt] = char(quint8(page[FragmentedAt]) + cellBytes);
    const int pointerAt = InteriorHeader + 2 * dropped;
    page.remove(pointerAt, 2);
    page.insert(InteriorHeader + 2 * (cells - 1), 2, '\0');
    put(page, CellCountAt, 2, quint32(cells - 1));
    pages.setPage(root, page);
    if (!pages.save()) {
        error = QStringLiteral("cannot write %1").arg(file);
        return 0;
    }
    return child;
}
