// The one UTF-8 check: what counts as text, and where the first fault is.
#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One table drives both functions: util::first_invalid_utf8 gives the offset of the first bad
// sequence, or the text's size if there is none, and util::is_utf8 must agree with it.
TEST(Utf8Test, FindsTheFirstSequenceThatIsNotUtf8) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t first_invalid;  // the text's size when all of it is valid
    };
    // The offset is where the bad sequence starts, not the byte that reveals it: the surrogate
    // after "x" gives 1, the cut sequence after "ab" gives 2. The valid text of 12 is 7 letters
    // with a two-byte ê, a space and a three-byte ✓: 8 + 1 + 3.
    const Case cases[] = {
        {"empty", "", 0},
        {"ASCII", "plain", 5},
        {"NUL is a character", std::string("a\0b", 3), 3},
        {"two- and three-byte characters", "fenêtre ✓", 12},
        {"last code point", "\xF4\x8F\xBF\xBF", 4},
        {"noncharacter U+FFFE", "\xEF\xBF\xBE", 3},
        {"byte that never occurs", "ab\xFF", 2},
        {"overlong NUL", "\xC0\x80", 0},
        {"overlong three-byte form", "\xE0\x80\xAF", 0},
        {"surrogate", "x\xED\xA0\x80", 1},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"sequence cut at the end", "ab\xE2\x82", 2},
        {"continuation byte alone", "\x80", 0},
        {"five-byte form", "\xF8\x88\x80\x80\x80", 0},
        {"fault after a NUL", std::string("\0\xFF", 2), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(util::first_invalid_utf8(c.text), c.first_invalid);
        EXPECT_EQ(util::is_utf8(c.text), c.first_invalid == c.text.size());
    }
}

}  // namespace
