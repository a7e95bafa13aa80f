#include "platform/video/encoder.h"

#include <cstdlib>
#include <set>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>
#include <malloc.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" size_t
__sanitizer_get_current_allocated_bytes();  // NOLINT(bugprone-reserved-identifier)
#endif

namespace ZARN::Platform {
namespace {

constexpr EncoderProfile kH264{VideoCodec::H264, kH264MainProfile, 52};
constexpr EncoderProfile kHevc{VideoCodec::Hevc, kHevcMainProfile, 180};

/// The bytes that the heap has handed out and not taken back.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
#endif
}

/// Puts an empty file system where the calling process finds the kernel's files, in a mount
/// namespace of its own, as if none were mounted. False when the system does not allow that.
bool HideKernelFiles() {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
}

/// Whether `HideKernelFiles` succeeds in a child process.
bool CanHideKernelFiles() {
    const pid_t child = fork();
    if (child == 0) _exit(HideKernelFiles() ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

/// Encodes a few grey pictures, and takes every picture out.
void EncodeBriefly(const EncoderSettings& settings) {
    const auto encoder = VideoEncoder::CreateSynchronous(settings);
    const std::vector<uint8_t> grey(size_t{settings.width} * settings.height * 3 / 2, 128);
    for (int64_t time = 0; time < 12; ++time) {
        while (!encoder->ProcessInput(grey, time)) ASSERT_TRUE(encoder->ProcessOutput());
    }
    encoder->EndOfStream();
    while (encoder->ProcessOutput()) {
    }
}

TEST(VideoEncoder, AcceptsWhatTheLevelAllows) {
    const struct {
        EncoderProfile profile;
        uint32_t width, height, rate;
        bool accepted;
    } cases[] = {
        {kH264, 4096, 2304, 30, true},
        {kH264, 4096, 2306, 30, false},
        {kH264, 4096, 2048, 120, false},
        {kH264, 8704, 16, 30, false},
        {kH264, 641, 320, 30, false},
        {kH264, 0, 0, 30, false},
        {kH264, 2, 2, 30, true},
        {kH264, 640, 320, 0, false},
        {kHevc, 8192, 4096, 30, true},
        {kHevc, 8192, 8192, 1, false},
        {kHevc, 32, 32, 30, true},
        {kHevc, 64, 30, 30, false},
        {kHevc, 0xFFFFFFFE, 0xFFFFFFFE, 30, false},
    };
    for (const auto& c : cases) {
        const EncoderSettings settings{c.profile, c.width, c.height, c.rate, 1, 100'000};
        EXPECT_EQ(VideoEncoder::Accepts(settings), c.accepted) << c.width << 'x' << c.height;
        if (c.accepted && c.width < 100) {
            EXPECT_NO_THROW(VideoEncoder::Create(settings));
        }
    }
}

TEST(VideoEncoder, LeavesNothingBehindWhenDestroyed) {
    const EncoderSettings settings{kHevc, 512, 256, 30, 1, 1'000'000};
    EncodeBriefly(settings);  // What the library sets up once, and the heap's own bookkeeping.
    const size_t before = HeapInUse();
    constexpr size_t kRuns = 8;
    for (size_t run = 0; run < kRuns; ++run) EncodeBriefly(settings);
    // x265 loses one copy of its parameters, 1,168 bytes, inside each opening, and the heap keeps a
    // little for each new thread. A frame filter that was not freed would be 45 KB.
    EXPECT_LT((HeapInUse() - before) / kRuns, 8192U);
}

TEST(VideoEncoder, TheAsynchronousEncoderAnnouncesEveryPictureAndThenItsEnd) {
    const auto encoder = VideoEncoder::Create({kHevc, 64, 64, 30, 1, 100'000});
    ASSERT_TRUE(encoder->IsAsynchronous());
    const std::vector<uint8_t> grey(64 * 96, 128);
    int64_t given = 0;
    std::set<int64_t> taken;
    for (;;) {
        const auto event = encoder->NextEvent(std::chrono::minutes(2));
        ASSERT_TRUE(event && event != EncoderEvent::Error);
        if (event == EncoderEvent::DrainComplete) break;
        if (event == EncoderEvent::HaveOutput) {
            const EncodedPicture picture = encoder->ProcessOutput().value();
            EXPECT_EQ(picture.isKey, taken.empty());
            taken.insert(picture.time);
        } else if (given < 30) {
            ASSERT_TRUE(encoder->ProcessInput(grey, given++));
        } else {
            encoder->EndOfStream();
        }
    }
    EXPECT_EQ(taken.size(), 30U);
}

TEST(VideoEncoder, RefusesHevcQuietlyWhenTheProcessCannotListItsThreads) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "The sanitizers' runtimes read the kernel's files as the process starts.";
#endif
    if (!CanHideKernelFiles()) GTEST_SKIP() << "A file system cannot be mounted here.";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process that the death test starts has the mount namespace of this thread, so that its
    // libraries, too, find no kernel files as they load.
    std::thread([] {
        ASSERT_TRUE(HideKernelFiles());
        EXPECT_EXIT(
            {
                try {
                    VideoEncoder::Create({kHevc, 64, 64, 30, 1, 100'000});
                } catch (const std::system_error&) {
                    std::_Exit(0);
                }
                std::_Exit(1);
            },
            testing::ExitedWithCode(0), "^$");
    }).join();
}

TEST(VideoEncoder, AFailureOnItsOwnThreadBecomesAnEvent) {
    const auto encoder = VideoEncoder::Create({kHevc, 64, 64, 30, 1, 100'000});
    ASSERT_TRUE(encoder->ProcessInput(std::vector<uint8_t>(7), 0));
    std::optional<EncoderEvent> event = EncoderEvent::NeedInput;
    while (event == EncoderEvent::NeedInput) event = encoder->NextEvent(std::chrono::minutes(2));
    EXPECT_EQ(event, EncoderEvent::Error);
}

}  // namespace
}  // namespace ZARN::Platform
