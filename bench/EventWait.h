#pragma once

#include <functional>

// Waits in a local event loop until the condition holds or the time is up. Unlike
// QTest::qWaitFor it never sleeps between checks, so the GUI probe sees only real blocking.
namespace EventWait {
bool until(const std::function<bool()> &condition, int timeoutMs, int checkEveryMs = 5);
void runFor(int ms);
}
