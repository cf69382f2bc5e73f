#pragma once
// Keeps what remote peers send from filling the log: one line per key (a
// peer and a cause) per interval, the repeats in between counted and
// reported with the next line of that key. The table is bounded: past its
// size, keys whose interval has run out are forgotten, and when none has,
// every new key shares one overflow entry. Not thread-safe: one per thread.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

class LogRateLimit
{
public:
    explicit LogRateLimit(double intervalSeconds = 1.0, size_t maxKeys = 256)
        : m_Interval(intervalSeconds), m_MaxKeys(maxKeys)
    {
    }

    // Whether a line for (peer, cause) may go out at now (seconds, any
    // steady clock); when it may, heldBack gets how many were counted
    // without a line since the last one of that key.
    bool Allow(uint64_t peer, uint32_t cause, double now, uint64_t& heldBack)
    {
        heldBack = 0;
        const Key key{peer, cause};
        auto it = m_Entries.find(key);
        if (it == m_Entries.end())
        {
            if (m_Entries.size() >= m_MaxKeys)
                Forget(now);
            if (m_Entries.size() >= m_MaxKeys)
                it = m_Entries.try_emplace(Key{~uint64_t(0), ~uint32_t(0)}).first;
            else
                it = m_Entries.try_emplace(key).first;
            if (it->second.logged)
                return Count(it->second, now, heldBack);
            it->second.logged = true;
            it->second.last = now;
            return true;
        }
        return Count(it->second, now, heldBack);
    }

    // Lines held back in all, for statistics and tests.
    uint64_t HeldBackTotal() const { return m_HeldBackTotal; }

private:
    struct Key
    {
        uint64_t peer;
        uint32_t cause;
        bool operator==(const Key& other) const { return peer == other.peer && cause == other.cause; }
    };
    struct KeyHash
    {
        size_t operator()(const Key& k) const { return size_t(k.peer * 0x9E3779B97F4A7C15ull) ^ k.cause; }
    };
    struct Entry
    {
        double last = 0.0;
        uint64_t heldBack = 0;
        bool logged = false;
    };

    bool Count(Entry& e, double now, uint64_t& heldBack)
    {
        if (now - e.last >= m_Interval)
        {
            heldBack = e.heldBack;
            e.heldBack = 0;
            e.last = now;
            return true;
        }
        ++e.heldBack;
        ++m_HeldBackTotal;
        return false;
    }
    void Forget(double now)
    {
        // Entries still holding back repeats stay, so that no count is lost
        // while its interval runs.
        for (auto it = m_Entries.begin(); it != m_Entries.end();)
            if (now - it->second.last >= m_Interval && it->second.heldBack == 0)
                it = m_Entries.erase(it);
            else
                ++it;
    }

    double m_Interval;
    size_t m_MaxKeys;
    uint64_t m_HeldBackTotal = 0;
    std::unordered_map<Key, Entry, KeyHash> m_Entries;
};
