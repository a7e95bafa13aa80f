/*
 * Checks conversion between UTF-8 and UTF-16 both ways, the replacement of malformed input, and
 * the test for unpaired surrogates.
 */
#include "platform/os/unicode.h"

#include <gtest/gtest.h>

namespace ZARN {
namespace {

TEST(Unicode, ConvertsCharactersOfEveryLength) {
    const std::u16string wide = u"a\u00E9\u20AC\U0001F30D";
    const std::string narrow = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\x8D";
    EXPECT_EQ(ToUtf8(wide), narrow);
    EXPECT_EQ(ToUtf16(narrow), wide);
}

TEST(Unicode, ReplacesWhatIsInvalid) {
    // Each of the three surrogates lacks its partner, so each becomes one U+FFFD.
    EXPECT_EQ(ToUtf8(std::u16string{0xD83C, u'x', 0xDF0D, 0xD83C}), "\uFFFDx\uFFFD\uFFFD");
    // E2 82 begins a three-byte character; cut short, both bytes together give one U+FFFD.
    EXPECT_EQ(ToUtf16("\xFFx\xE2\x82"), u"\uFFFDx\uFFFD");
}

TEST(Unicode, TellsWhetherEverySurrogateHasItsPair) {
    const struct {
        std::u16string text;
        bool valid;
    } cases[] = {
        {u"", true},
        {u"a\uFFFD\U0001F30D", true},
        {{0xD83C}, false},
        {{u'x', 0xDF0D}, false},
        {{0xDF0D, 0xD83C}, false},
        {{0xD83C, 0xD83C, 0xDF0D}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidUtf16(c.text), c.valid) << c.text.size();
}

}  // namespace
}  // namespace ZARN
