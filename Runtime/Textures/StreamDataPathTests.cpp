/*
 * Runs ResolveStreamDataPath over a table of holding and stored paths, and checks the result, the
 * resolved path and the presence of an error text. A path with a zero byte is tested apart from
 * the table, whose plain C strings would end at that byte.
 */
#include "Runtime/Textures/StreamDataPath.h"

#include <gtest/gtest.h>

TEST(StreamDataPath, ResolvesOnlyBesideTheHoldingFileOrInsideItsArchive)
{
    const struct
    {
        const char* holding;
        const char* stored;
        const char* resolved; // null: refused
    } cases[] = {
        {"/game/Data/sharedassets0.assets", "sharedassets0.assets.resS", "/game/Data/sharedassets0.assets.resS"},
        {"level0", "level0.resS", "level0.resS"},
        {"/game/Data/level0", "sub/tex.resS", "/game/Data/sub/tex.resS"},
        {"/game/Data/level0", "..\\..\\etc\\passwd", nullptr},
        {"/game/Data/level0", "/etc/passwd", nullptr},
        {"/game/Data/level0", "C:/Windows/win.ini", nullptr},
        {"/game/Data/level0", "sub/../../x", nullptr},
        {"/game/Data/level0", "./x", nullptr},
        {"/game/Data/level0", "a//b", nullptr},
        {"/game/Data/level0", "~/x", nullptr},
        {"/game/Data/level0", "mem:/x", nullptr},
        {"/game/Data/level0", "archive:/CAB-1/CAB-1.resS", nullptr},
        {"archive:/CAB-1/CAB-1", "archive:/CAB-1/CAB-1.resS", "archive:/CAB-1/CAB-1.resS"},
        {"archive:/CAB-1/CAB-1", "CAB-1.resS", "archive:/CAB-1/CAB-1.resS"},
        {"archive:/CAB-1/CAB-1", "archive:/CAB-2/CAB-2.resS", nullptr},
        {"archive:/CAB-1/CAB-1", "archive:/CAB-1/../CAB-2/x", nullptr},
        {"", "level0.resS", nullptr},
    };
    for (const auto& c : cases)
    {
        QueltStr resolved, error;
        const bool ok = ResolveStreamDataPath(c.holding, c.stored, resolved, error);
        // EXPECT lets the loop go on after a failure, so the message names the pair of paths to
        // tell the rows apart.
        EXPECT_EQ(ok, c.resolved != nullptr) << c.holding << " + " << c.stored;
        // The null test stays although the line above compares the same facts: after a mismatch,
        // QueltStr would otherwise be built from a null pointer.
        if (ok && c.resolved != nullptr)
        {
            EXPECT_EQ(resolved, QueltStr(c.resolved));
        }
        else
        {
            EXPECT_FALSE(error.empty()) << c.stored;
        }
    }
    QueltStr resolved, error;
    // The length of 3 keeps the zero and the "b" in the string. Built from the literal alone it
    // would be just "a", a valid name.
    EXPECT_FALSE(ResolveStreamDataPath("/d/level0", QueltStr("a\0b", 3), resolved, error)) << "a zero byte";
}
