/*
 * Turns strings into variable-length codes and back. The constructor builds one Huffman tree from
 * the fixed weights, then reads a code off it for each byte value. EncodeString writes a count and
 * looks the codes up in tables, while DecodeString walks the tree bit by bit, so both ends must
 * build it from the same weights.
 */
#include "Compat/RakNet/StringCompressor.h"

#include "Compat/RakNet/BitStream.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace RakNet
{
namespace
{
// Relative weight of a byte value; a heavier one never gets a longer code than a lighter one.
// Among the common letters e weighs 200 and u, the last at i = 11, 200 - 88 = 112. Changing a
// weight can change the codes and so the stream format.
unsigned Weight(int symbol)
{
    static const char common[] = "etaoinshrdlu";
    if (symbol == ' ')
        return 400;
    for (int i = 0; common[i]; ++i)
        if (symbol == common[i])
            return 200 - i * 8;
    if (symbol >= 'a' && symbol <= 'z')
        return 60;
    if ((symbol >= 'A' && symbol <= 'Z') || (symbol >= '0' && symbol <= '9'))
        return 30;
    if (symbol >= 32 && symbol < 127)
        return 12;
    return 1;
}
} // namespace

StringCompressor* StringCompressor::Instance()
{
    static StringCompressor instance;
    return &instance;
}

StringCompressor::StringCompressor()
{
    // Huffman's construction with ties broken by node number, so that every
    // build makes the same tree.
    struct Item
    {
        uint64_t weight;
        int node;
    };
    std::vector<Item> items;
    for (int s = 0; s < 256; ++s)
    {
        m_Nodes[s] = {{-1, -1}, s};
        items.push_back({Weight(s), s});
    }
    // Nodes 0 to 255 are the leaves; the 255 merges take 256 to 510, which fills m_Nodes exactly.
    int next = 256;
    auto less = [](const Item& a, const Item& b)
    { return a.weight != b.weight ? a.weight < b.weight : a.node < b.node; };
    while (items.size() > 1)
    {
        std::sort(items.begin(), items.end(), less);
        Item a = items[0], b = items[1];
        items.erase(items.begin(), items.begin() + 2);
        m_Nodes[next] = {{a.node, b.node}, -1};
        items.push_back({a.weight + b.weight, next});
        ++next;
    }
    m_Root = items[0].node;
    // Codes by walking down; no code is longer than 32 bits with these weights.
    struct Walk
    {
        int node;
        unsigned code;
        int length;
    };
    std::vector<Walk> stack = {{m_Root, 0, 0}};
    while (!stack.empty())
    {
        Walk w = stack.back();
        stack.pop_back();
        const Node& n = m_Nodes[w.node];
        if (n.symbol >= 0)
        {
            m_Codes[n.symbol] = w.code;
            m_Lengths[n.symbol] = static_cast<unsigned char>(w.length);
            continue;
        }
        stack.push_back({n.child[0], w.code << 1, w.length + 1});
        stack.push_back({n.child[1], (w.code << 1) | 1u, w.length + 1});
    }
}

void StringCompressor::EncodeString(const std::string& text, size_t maxCharacters, BitStream& output) const
{
    // A longer text is cut; 65535 is the most the 16-bit count can hold.
    size_t count = std::min({text.size(), maxCharacters, size_t(65535)});
    output.Write<uint16_t>(static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i)
    {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Highest bit first, since that bit is the branch taken at the root, where DecodeString
        // starts.
        for (int bit = m_Lengths[c] - 1; bit >= 0; --bit)
            output.WriteBit(((m_Codes[c] >> bit) & 1u) != 0);
    }
}

bool StringCompressor::DecodeString(std::string& text, size_t maxCharacters, BitStream& input) const
{
    text.clear();
    uint16_t count = 0;
    if (!input.Read(count) || count > maxCharacters)
        return false;
    // Filled apart, so that text stays empty when the bits run out midway.
    std::string result;
    result.reserve(count);
    for (unsigned i = 0; i < count; ++i)
    {
        int node = m_Root;
        while (m_Nodes[node].symbol < 0)
        {
            bool bit = false;
            if (!input.ReadBit(bit))
                return false;
            node = m_Nodes[node].child[bit ? 1 : 0];
        }
        result.push_back(static_cast<char>(m_Nodes[node].symbol));
    }
    text = std::move(result);
    return true;
}
} // namespace RakNet
