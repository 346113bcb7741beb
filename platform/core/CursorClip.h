#pragma once

#include <QPoint>
#include <optional>

// A rectangle in screen pixels whose right and bottom edges are exclusive: it holds the
// columns Left..Right - 1 and the rows Top..Bottom - 1.
struct TRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    bool operator==(const TRect &) const = default;
};

// The screen cursor: its position, moving it, and a clip rectangle that confines it.
// While a clip is set, every position read is inside it, and an application-wide event
// filter moves the real cursor back whenever it leaves. Leaving the application (another
// program takes the mouse) loses the clip, as the desktop would.
class CursorClip
{
public:
    static QPoint GetCursorPos();
    static void SetCursorPos(QPoint position);
    // nullptr releases the cursor.
    static void ClipCursor(const TRect *rect);
    static std::optional<TRect> clip();

    // The point of the clip nearest to position. An empty box (Right <= Left or
    // Bottom <= Top) still holds its Left column and Top row.
    static QPoint clamp(QPoint position, const TRect &rect);

    // Starts enforcing the clip on the application's mouse events (idempotent).
    static void install();
};
