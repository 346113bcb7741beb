// Reads a fuzz input as a stream of small numbers; past its end everything reads as 0.
#pragma once

#include <cstddef>
#include <cstdint>

class FuzzInput
{
public:
    FuzzInput(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_at >= m_size; }
    std::size_t left() const { return m_size - m_at; }
    std::uint8_t byte() { return atEnd() ? 0 : m_data[m_at++]; }
    std::uint16_t u16() { return std::uint16_t(byte() | byte() << 8); }
    std::uint32_t u32() { return std::uint32_t(u16()) | std::uint32_t(u16()) << 16; }
    // low .. high, both included, from as few bytes as the span needs.
    int range(int low, int high)
    {
        const std::uint32_t span = std::uint32_t(high - low) + 1;
        const std::uint32_t raw = span <= 0x100 ? byte() : span <= 0x10000 ? u16() : u32();
        return low + int(raw % span);
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};
