#pragma once
// Texts in bit streams: a 16-bit character count, then each character's
// Huffman code from one fixed tree that favours printable text. The tree is
// built once and never changes; it may be used from any thread.

#include <cstddef>
#include <string>

namespace RakNet
{
class BitStream;

class StringCompressor
{
public:
    static StringCompressor* Instance();

    // Writes at most maxCharacters characters of text.
    void EncodeString(const std::string& text, size_t maxCharacters, BitStream& output) const;
    // False (text empty) when the stream ends early or the count exceeds
    // maxCharacters; nothing beyond the stream is read.
    bool DecodeString(std::string& text, size_t maxCharacters, BitStream& input) const;

private:
    StringCompressor();
    struct Node
    {
        int child[2];
        int symbol;
    };
    Node m_Nodes[511];
    int m_Root = 0;
    unsigned m_Codes[256];
    unsigned char m_Lengths[256];
};
} // namespace RakNet
