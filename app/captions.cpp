// The caption table and its built-in texts.
#include "app/captions.h"

#include <cstring>

// Holds the caption texts in writable memory and fills them from a constant list that is checked
// at compile time.
char LangVett[CAPTION_ENTRIES][CAPTION_SIZE];
int LangVettLines = CAPTION_ENTRIES;

namespace {
struct builtin_caption {
    int entry;
    const char* text;
};

constexpr builtin_caption BUILTIN[] = {
#define QUESMAR_CAPTION_ROW(name, number, text) {number, text},
    QUESMAR_CAPTIONS(QUESMAR_CAPTION_ROW)
#undef QUESMAR_CAPTION_ROW
};
static_assert(sizeof BUILTIN / sizeof BUILTIN[0] == CAPTION_ENTRIES, "one text per entry");

constexpr bool numbered_in_order()
{
    // Together with the size check, this ensures that each entry gets exactly one text.
    for (int i = 0; i < CAPTION_ENTRIES; ++i)
        if (BUILTIN[i].entry != i) return false;
    return true;
}
static_assert(numbered_in_order(), "entries listed by number");
}  // namespace

void captions_load_builtin()
{
    for (const builtin_caption& c : BUILTIN) {
        std::size_t n = std::strlen(c.text);
        if (n > static_cast<std::size_t>(CAPTION_TEXT_MAX)) n = CAPTION_TEXT_MAX;
        std::memcpy(LangVett[c.entry], c.text, n);
        // Zeroing the rest ends the string and removes what a longer earlier text left behind.
        std::memset(LangVett[c.entry] + n, 0, CAPTION_SIZE - n);
    }
    LangVettLines = CAPTION_ENTRIES;
    Lang = 0;
}
