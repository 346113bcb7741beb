/*
 * Builds the forms' font. When no Tahoma family is registered, it adds two font files from the
 * given folder before making that font the application default.
 */
#include "DesignFont.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>

namespace DesignFont {

namespace {
bool known()
{
    return QFontDatabase::families().contains(QString::fromLatin1(Family), Qt::CaseInsensitive);
}
} // namespace

QFont font()
{
    QFont tahoma(QString::fromLatin1(Family));
    tahoma.setPixelSize(PixelSize);
    return tahoma;
}

bool install(const QString &fontDir)
{
    if (!known()) {
        const QDir dir(fontDir);
        for (const char *file : {"tahoma.ttf", "tahomabd.ttf"})
            QFontDatabase::addApplicationFont(dir.filePath(QString::fromLatin1(file)));
    }
    QApplication::setFont(font());
    // Asked again after registering, so files that are missing or cannot be loaded give false.
    return known();
}

} // namespace DesignFont
