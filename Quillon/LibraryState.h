// Process-wide state of the library. Callers use it from one thread, so there is no lock.
#pragma once

namespace LibraryState {

inline int deviceHandle = -1; // the open device socket, -1 while none is open
inline int channelCount = 2;  // sent with the next InitializeDriver

} // namespace LibraryState

// Writes a result through a caller's pointer; a null target is skipped.
template<typename T>
void store(T *target, T value)
{
    if (target)
        *target = value;
}
