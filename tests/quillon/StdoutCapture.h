#pragma once

#include <QByteArray>

// Captures what is written to file descriptor 1 while it lives (stdio is flushed on both ends).
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    QByteArray text();

    // Runs call with standard output captured and returns what it wrote.
    template<typename Call>
    static QByteArray of(Call call)
    {
        StdoutCapture capture;
        call();
        return capture.text();
    }

private:
    void restore();

    int saved = -1;
    int file = -1;
};
