#include <gmock/gmock.h>

#include "codec/format/crc32.h"
#include "support/odhd/encoding.h"

namespace ZARN::Codec {
namespace {

using namespace Testing;

TEST(EncodedSample, HasTheKnownBytes) {
    const struct {
        HostFrame picture;
        size_t size;
        uint32_t crc;
    } cases[] = {
        {Paint("BGRa", 64, 32,
               [](int, int) {
                   return Rgba8{255, 255, 255};
               }),
         3040, 0x7674BE69},
        {Paint("BGRa", 240, 100, RampsAndCheckers), 18164, 0xFCA9AB83},
    };
    for (const auto& test : cases) {
        EncodedBytes sample = EncodePicture(test.picture);
        ASSERT_EQ(sample.size(), test.size);
        std::fill_n(sample.begin() + 104, 92, 0);  // The GUID and the time.
        EXPECT_EQ(Crc32(sample), test.crc);
    }
}

}  // namespace
}  // namespace ZARN::Codec
