#pragma once

#include <QFont>
#include <QString>

// The forms are drawn in Tahoma, 11 pixels. Linux has no Tahoma of its own; Debian's fonts-wine
// ships one with the same metrics in a folder fontconfig does not read, so it is registered with
// the application when the system has none (a system Tahoma wins). Without either face the
// program runs on in Qt's fallback at the same size.
namespace DesignFont {

inline constexpr const char *Family = "Tahoma";
inline constexpr int PixelSize = 11;
inline constexpr const char *WineFontDir = "/usr/share/wine/fonts";

// Tahoma at the forms' size.
QFont font();

// Registers tahoma.ttf and tahomabd.ttf from fontDir unless a Tahoma is known already, and makes
// font() the application's font, which the forms' size comes from. Call after the application
// object exists and before any window is made. True when Tahoma is there afterwards.
bool install(const QString &fontDir = QString::fromLatin1(WineFontDir));

} // namespace DesignFont
