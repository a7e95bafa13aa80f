/*
 * Builds exceptions from UTF-16 text and checks the numeric code and the UTF-8 text that what()
 * returns.
 */
#include "pipeline/exception.h"

#include <gtest/gtest.h>

namespace ZARN {
namespace {

TEST(Exception, CarriesItsCodeAndAUtf8Message) {
    // Each case is held as a plain Exception, so code and message must survive conversion to that
    // type. U+1F30D takes two UTF-16 units and four UTF-8 bytes, so copying unit by unit would
    // fail.
    const struct {
        Exception exception;
        uint32_t code;
        const char* message;
    } cases[] = {
        {FileNotFoundException(u"\U0001F30D"), 1, "File '\U0001F30D' Not Found."},
        {FileCorruptedException(u""), 3, "File '' Is Corrupted."},
        {ResourceNotFoundException(u"r"), 4, "Resource 'r' Note Found."},
        {ServiceUnavailableException(u"s"), 5, "Service 's' Is Not Available"},
        {InvalidShaderException(u"s"), 0x8000, "Invalid Shader Asset 's"},
        {InvalidParameterException(u"p", u"v"), 0x8001, "Invalid Parameter 'p' with value of <v>"},
        {OutOfMemoryException(u"GPU"), 0x8002, "Out of 'GPU' Memory."},
    };
    for (const auto& [exception, code, message] : cases) {
        EXPECT_EQ(exception.GetCode(), ResultCode{code});
        EXPECT_STREQ(exception.what(), message);
    }
}

}  // namespace
}  // namespace ZARN
