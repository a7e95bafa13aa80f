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
    EXPECT_EQ(ToUtf8(std::u16string{0xD83C, u'x', 0xDF0D, 0xD83C}), "\uFFFDx\uFFFD\uFFFD");
    EXPECT_EQ(ToUtf16("\xFFx\xE2\x82"), u"\uFFFDx\uFFFD");
}

}  // namespace
}  // namespace ZARN
