#pragma once
// Which message counters of a secured session have been seen: the newest and
// the 64 before it. A counter seen before, or older than the window, is a
// replay (ENet's framing is in clear, so a sealed message can be wrapped in
// a fresh datagram). Plain value; one per connection and direction.

#include <cstdint>

namespace RakNet
{
class ReplayWindow
{
public:
    // True, and remembered, when the counter is new; counters start at 1.
    bool Accept(uint64_t counter)
    {
        if (counter == 0)
            return false;
        if (counter > m_Newest)
        {
            uint64_t shift = counter - m_Newest;
            m_Seen = shift >= 64 ? 0 : m_Seen << shift;
            m_Seen |= 1;
            m_Newest = counter;
            return true;
        }
        uint64_t age = m_Newest - counter;
        if (age >= 64 || (m_Seen >> age) & 1)
            return false;
        m_Seen |= uint64_t(1) << age;
        return true;
    }

private:
    uint64_t m_Newest = 0;
    uint64_t m_Seen = 0; // bit i: counter m_Newest - i was seen
};
} // namespace RakNet
