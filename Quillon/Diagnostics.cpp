/*
 * Writes each diagnostic line immediately through printf formatting.
 */
#include "Diagnostics.h"

#include <cstdarg>
#include <cstdio>

void Diagnostics::line(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}
