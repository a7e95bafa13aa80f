#include "platform/gpu/device.h"

#include <numeric>
#include <thread>

#include <gmock/gmock.h>

namespace ZARN::Platform {
namespace {

using testing::Each;
using testing::ElementsAre;
using Bytes = std::vector<uint8_t>;

Bytes Read(GpuDevice& device, const GpuTexture& texture) {
    GpuReadback readback(device);
    readback.Start(texture);
    const std::span<const uint8_t> bytes = readback.Wait();
    EXPECT_TRUE(readback.IsReady());
    return {bytes.begin(), bytes.end()};
}

TEST(GpuDevice, PaddedPlanesAreUploadedCopiedAndReadBackPacked) {
    GpuDevice device;
    const TextureDescription nv12 = {.format = PixelFormat::Nv12, .width = 3, .height = 2};
    const GpuTexture first = device.CreateTexture(nv12);
    const GpuTexture second = device.CreateTexture(nv12);
    Bytes memory(24);
    std::iota(memory.begin(), memory.end(), 0);

    const PlanePixels planes[] = {{memory.data(), 8}, {memory.data() + 16, 8}};
    device.Upload(first, planes);
    device.Copy(first, second);
    EXPECT_THAT(Read(device, second), ElementsAre(0, 1, 2, 8, 9, 10, 16, 17, 18, 19));
}

TEST(GpuDevice, AReadbackKeepsThePictureAsItWasAtTheStart) {
    GpuDevice device;
    const GpuTexture texture =
        device.CreateTexture({.format = PixelFormat::Bgra8, .width = 1, .renderTarget = true});
    device.Clear(texture.RenderTargetViews(), {1, 0, 0, 1});
    GpuReadback readback(device);
    readback.Start(texture);
    device.Clear(texture.RenderTargetViews(), {0, 0, 1, 0});

    const std::span<const uint8_t> bytes = readback.Wait();
    EXPECT_THAT(Bytes(bytes.begin(), bytes.end()), ElementsAre(0, 0, 255, 255));
}

TEST(GpuDevice, RefusesWhatItCannotMakeAndCarriesOn) {
    GpuDevice device;
    EXPECT_FALSE(device.CreateTexture({.format = PixelFormat::Unknown, .width = 4}));
    EXPECT_FALSE(device.CreateTexture({.format = PixelFormat::R8, .width = 0}));
    EXPECT_FALSE(device.CreateTexture({.format = PixelFormat::R8, .width = 1U << 30}));
    EXPECT_FALSE(device.CreateBuffer({}));
    EXPECT_THROW(device.Draw({}), GpuError);
    for (const auto dimension : {ImageDimension::Texture1D, ImageDimension::Texture3D}) {
        EXPECT_TRUE(
            device.CreateTexture({.dimension = dimension, .format = PixelFormat::A8, .width = 4}));
    }
}

TEST(GpuDevice, ThreadsShareDevicesWithoutDisturbingEachOther) {
    GpuDevice devices[2];
    std::jthread threads[4];
    for (int index = 0; index < 4; ++index) {
        threads[index] = std::jthread([&device = devices[index % 2], index] {
            for (int round = 0; round < 20; ++round) {
                const GpuTexture texture = device.CreateTexture(
                    {.format = PixelFormat::R8, .width = 64, .height = 64, .renderTarget = true});
                const int level = 50 * index + round;
                device.Clear(texture.RenderTargetViews(), {static_cast<float>(level) / 255});
                ASSERT_THAT(Read(device, texture), Each(level));
            }
        });
    }
}

}  // namespace
}  // namespace ZARN::Platform
