#pragma once

#include <QtGlobal>

#include <random>

// The one source of chance of a run: the same seed gives the same throws on every machine
// (no library distribution in between, whose results may differ between implementations).
class Dice
{
public:
    explicit Dice(quint64 seed) : m_engine(seed) {}

    // A whole number in [low, high].
    int between(int low, int high)
    {
        if (high <= low)
            return low;
        return low + int(m_engine() % quint64(high - low + 1));
    }
    bool chance(int percent) { return between(0, 99) < percent; }
    bool chancePerTenThousand(int n) { return between(0, 9999) < n; }
    template<typename T, size_t N>
    const T &pick(const T (&choices)[N])
    {
        return choices[size_t(between(0, int(N) - 1))];
    }

private:
    std::mt19937_64 m_engine;
};
