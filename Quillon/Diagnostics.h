// The library's diagnostic lines on standard output, flushed at once so that they keep their
// place among the caller's own output.
#pragma once

namespace Diagnostics {

void line(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Diagnostics
