// Prints what FreeType itself makes of each character of a text in a font
// file at a pixel size, unhinted, in the form the font test game logs:
// "glyph <c> <code> <size> <advance> <left> <top> <width> <-rows>".
//   FreeTypeGlyphProbe FONT SIZE TEXT
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0)
        return 1;
    const int size = std::atoi(argv[2]);
    FT_Set_Char_Size(face, 0, size * 64, 72, 72);
    for (const char* c = argv[3]; *c != 0; ++c)
    {
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(*c)), FT_LOAD_NO_HINTING) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            return 1;
        const FT_GlyphSlot g = face->glyph;
        std::printf("glyph %c %d %d %d %d %d %d %d\n", *c, int(*c), size,
                    int(std::floor(float(g->metrics.horiAdvance) / 64.0f + 0.5f)), g->bitmap_left, g->bitmap_top,
                    int(g->bitmap.width), -int(g->bitmap.rows));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
