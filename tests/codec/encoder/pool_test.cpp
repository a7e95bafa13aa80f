/*
 * Drives the encoder pool through its C interface, and directly where a test needs its own clock
 * or thread starter. The usual path is to create, prepare and start a pool, submit frames, and
 * take the samples back in the order of submission. Around that path the tests check refused calls
 * and sizes, stopping and preparing again, failures of threads, frames and memory, and what
 * happens to the caller's metadata. Results are judged by parsing the samples and comparing their
 * bands.
 */
#include <atomic>
#include <cstring>
#include <latch>
#include <set>
#include <thread>

#include <gmock/gmock.h>

#include "codec/encoder/encoder_pool.h"
#include "codec/format/sample_queries.h"
#include "parsed_sample.h"
#include "support/odhd/encoding.h"
#include "support/refusing_threads.h"

namespace ZARN::Codec {
namespace {

using namespace Testing;
using enum ODHD_Error;
using Format = ODHD_EncodedFormat;

ODHD_Error Prepare(const OwnedPool& pool, const HostFrame& frame, Format format = Format::Yuv422,
                   uint32_t quality = 3) {
    return ODHD_PrepareEncoderPool(pool.get(), frame.width, frame.height, frame.fourcc, format, {},
                                   quality);
}

ODHD_Error Submit(const OwnedPool& pool, const HostFrame& frame, uint32_t number = 0) {
    return ODHD_SubmitFrame(pool.get(), number, frame.bytes.data(), frame.pitch);
}

// Expects the frame to be accepted even in tests of failing frames: an encoding error arrives with
// the sample, in its `error`, and not from Submit().
TakenSample Encode(const OwnedPool& pool, const HostFrame& frame) {
    EXPECT_EQ(Submit(pool, frame), Ok);
    return TakeSample(pool.get());
}

TEST(EncoderPool, SamplesComeBackInOrderOnAnotherThread) {
    constexpr uint32_t kFrames = 64;
    const HostFrame frame = Paint("BGRa", 96, 48, DetailedScene);
    const OwnedPool pool = StartPool(frame, {.workers = 4}, 8);
    std::atomic<uint32_t> submitted = 0;
    // Declared after the pool and the counter, so it is joined before either of them is destroyed.
    const std::jthread submitter([&] {
        for (uint32_t number = 0; number < kFrames; ++number) {
            EXPECT_EQ(Submit(pool, frame, 100 + number), Ok);
            ++submitted;
            submitted.notify_one();
        }
    });
    std::set<std::vector<uint8_t>> guids;
    for (uint32_t number = 0; number < kFrames; ++number) {
        // Blocks while the count still equals `number`, that is, until the frame about to be taken
        // has been submitted. Without it a take could find the pool empty.
        submitted.wait(number);
        // With `number` samples taken, at most 8 more can have been accepted, so a submitter that
        // gets ahead has to be held back by the pool.
        EXPECT_LE(submitted, number + 8);
        const TakenSample sample = TakeSample(pool.get());
        EXPECT_EQ(sample.frameNumber, 100 + number);
        // The tuple counts from 0 whatever the caller's numbers are: frame 100 carries 0, and
        // frame 163 carries 63.
        EXPECT_EQ(TupleWord(sample.bytes, TupleCode("UFRM")), number);
        const MetadataTuple guid =
            FindMetadataTuple(FindSampleMetadata(sample.bytes).at(0), TupleCode("GUID")).value();
        guids.emplace(guid.data.begin(), guid.data.end());
    }
    // A set with one element of 16 bytes means that all 64 samples share one GUID.
    EXPECT_THAT(guids, testing::ElementsAre(testing::SizeIs(16)));
}

TEST(EncoderPool, AFinishedFrameWaitsBehindAnOlderOne) {
    // Each worker asks the clock once a frame: the first to do so is held up.
    std::latch firstBegun(1), laterDone(1), release(1);
    std::atomic<int> calls = 0;
    const EncoderEnvironment environment = {.now = [&] {
        const int call = calls++;
        if (call == 0) {
            firstBegun.count_down();
            release.wait();
        }
        // Call 0 is stuck, which leaves two workers for calls 1 to 4. They can make calls 1 and 2
        // at the same time, but call 3 needs one of them to have finished its frame, so by then a
        // later frame is done.
        if (call == 3) laterDone.count_down();
        return EncoderEnvironment::Clock::time_point();
    }};
    const HostFrame frame = Paint("BGRa", 48, 24, Noise);
    const OwnedPool pool(std::make_unique<EncoderPool>(3, 0, nullptr, environment).release());
    Prepare(pool, frame);
    ODHD_StartEncoderPool(pool.get());
    Submit(pool, frame, 0);
    // Frame 0 must be the one that is held up, so the others are submitted only after its worker
    // has asked for the time.
    firstBegun.wait();
    for (uint32_t number = 1; number <= 4; ++number) Submit(pool, frame, number);
    laterDone.wait();

    EncodedFrame early;
    // A later frame is finished, but frame 0 is not, and the pool must not hand samples out of
    // order.
    EXPECT_EQ(pool->TakeEncodedSample(early), SampleNotReady);
    release.count_down();
    for (uint32_t number = 0; number <= 4; ++number) {
        EXPECT_EQ(TakeSample(pool.get()).frameNumber, number);
    }
}

TEST(EncoderPool, AnswersCallsOutOfTurn) {
    const HostFrame frame = Paint("BGRa", 48, 24, Noise);
    const OwnedPool pool = CreatePool(2);
    uint32_t number = 0;
    SampleBuffer* sample = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(ODHD_CreateEncoderPool(nullptr, 1, 1, nullptr), NullArgument);
    EXPECT_EQ(ODHD_StartEncoderPool(nullptr), Failed);
    // Both calls pass a null sample. The missing size pointer decides the first answer, so output
    // pointers are checked before the sample.
    EXPECT_EQ(ODHD_GetSampleData(nullptr, &data, nullptr), NullArgument);
    EXPECT_EQ(ODHD_GetSampleData(nullptr, &data, &size), Failed);
    EXPECT_EQ(ODHD_ReleaseSample(pool.get(), nullptr), Failed);
    EXPECT_EQ(Submit(pool, frame), NotStarted);
    EXPECT_EQ(ODHD_StopEncoderPool(pool.get()), NotStarted);

    // A pool may be started before it is prepared. It then refuses frames, and a wait returns at
    // once instead of blocking for a sample that cannot come.
    EXPECT_EQ(ODHD_StartEncoderPool(pool.get()), Ok);
    EXPECT_EQ(ODHD_StartEncoderPool(pool.get()), Failed);
    EXPECT_EQ(Submit(pool, frame), Failed);
    EXPECT_EQ(ODHD_WaitForSample(pool.get()), SampleNotReady);
    EXPECT_EQ(ODHD_StopEncoderPool(pool.get()), Ok);

    Prepare(pool, frame);
    ODHD_StartEncoderPool(pool.get());
    EXPECT_EQ(ODHD_SubmitFrame(pool.get(), 0, nullptr, frame.pitch), NullArgument);
    for (uint32_t i = 0; i < 5; ++i) Submit(pool, frame, i);
    ODHD_StopEncoderPool(pool.get());
    EXPECT_EQ(ODHD_TakeEncodedSample(pool.get(), &number, &sample), NotStarted);
    ODHD_StartEncoderPool(pool.get());
    EXPECT_EQ(ODHD_TakeEncodedSample(pool.get(), nullptr, &sample), NullArgument);
    // Samples of frames submitted before the stop are still there after the restart. Frame 0 is
    // gone once the two refused calls have been made, so number 1 comes next.
    EXPECT_EQ(TakeSample(pool.get()).frameNumber, 1);

    EXPECT_EQ(Submit(StartPool(frame, {.workers = 0}), frame), Failed);
}

TEST(EncoderPool, ReleasesASampleWithoutAPool) {
    const HostFrame frame = Paint("BGRa", 48, 24, Noise);
    const OwnedPool pool = StartPool(frame);
    ASSERT_EQ(Submit(pool, frame), Ok);
    ASSERT_EQ(ODHD_WaitForSample(pool.get()), Ok);
    uint32_t number = 0;
    SampleBuffer* sample = nullptr;
    // Taken through the C call rather than TakeSample(), so that the test itself owns the buffer
    // and can release it without naming the pool.
    ASSERT_EQ(ODHD_TakeEncodedSample(pool.get(), &number, &sample), Ok);
    ASSERT_NE(sample, nullptr);
    // The leak check sees whether it is freed.
    EXPECT_EQ(ODHD_ReleaseSample(nullptr, sample), Failed);
}

TEST(EncoderPool, RefusesToLeaveThePayloadOutOfASample) {
    // A sample that ends before its payload could not be decoded, and the caller has no way to
    // take the payload.
    const HostFrame frame = Paint("DPX0", 48, 24, Noise);
    // This is 0x3003. It differs from the accepted 0x1003 only in bit 13, so that bit alone causes
    // the refusal.
    const uint32_t elsewhere = 16 << 8 | 1 << 13 | 3;
    const OwnedPool pool = CreatePool(1);
    EXPECT_EQ(Prepare(pool, frame, Format::Rgb444, elsewhere), UnsupportedQuality);
    ASSERT_EQ(Prepare(pool, frame, Format::Rgb444, 16 << 8 | 3), Ok);
    ODHD_StartEncoderPool(pool.get());
    // A refused call on a running pool must leave the earlier preparation in force, which the
    // sample below shows by its quality.
    EXPECT_EQ(Prepare(pool, frame, Format::Rgb444, elsewhere), UnsupportedQuality);
    const TakenSample sample = Encode(pool, frame);
    EXPECT_EQ(sample.error, Ok);
    EXPECT_EQ(ParsedSample(sample.bytes).Value(BitstreamTag::QualityLow), 16 << 8 | 3);
}

TEST(EncoderPool, StaysStoppedWhenAThreadFailsToStart) {
    const HostFrame frame = Paint("BGRa", 48, 24, Noise);
    const EncoderEnvironment environment = {.startThread = RefuseThreadAfter(2)};
    const OwnedPool pool(std::make_unique<EncoderPool>(4, 0, nullptr, environment).release());
    Prepare(pool, frame);
    // Starting is all or nothing: once one of the four threads is refused, the pool counts as not
    // started. A second start then succeeds without another Prepare().
    EXPECT_EQ(ODHD_StartEncoderPool(pool.get()), Failed);
    EXPECT_EQ(Submit(pool, frame), NotStarted);

    ASSERT_EQ(ODHD_StartEncoderPool(pool.get()), Ok);
    for (int worker = 0; worker < 4; ++worker) EXPECT_FALSE(Encode(pool, frame).bytes.empty());
}

TEST(EncoderPool, KeepsUsingTheCallersMetadataAndLeavesItsOtherBlocksAlone) {
    const HostFrame frame = Paint("BGRa", 48, 24, Noise);
    const OwnedPool pool = StartPool(frame);
    EncoderMetadata metadata;
    AddMetadataTuple(metadata.frameMetadata, TupleCode("UFRM"), TupleType::Unsigned, 7);
    AddMetadataTuple(metadata.carried[0], TupleCode("MINE"), TupleType::Unsigned, 1);
    const auto carried = metadata.carried;
    ODHD_SubmitFrame(pool.get(), 0, frame.bytes.data(), frame.pitch, &metadata);
    EXPECT_EQ(TupleWord(TakeSample(pool.get()).bytes, TupleCode("MINE")), std::nullopt);
    // This frame comes without metadata, yet its number follows on from the 7 that the caller gave
    // for the frame before.
    EXPECT_EQ(TupleWord(Encode(pool, frame).bytes, TupleCode("UFRM")), 8);
    EXPECT_EQ(metadata.carried, carried);
}

TEST(EncoderPool, RefusesWhatCouldNotBeDecoded) {
    // The sizes sit on both sides of the limits: 17 rows pass where 16 fail, and a width of 1000
    // passes for Rgb444 but not for Yuv422. A width of 65536 + 48 would look like a valid 48 if it
    // were cut to 16 bits.
    const struct {
        const char* code;
        Format format;
        int width, height;
        ODHD_Error result;
    } cases[] = {
        {"BGRa", Format::Yuv422, 48, 17, Ok},
        {"BGRa", Format::Yuv422, 1000, 100, EncoderFailure},
        {"BGRa", Format::Yuv422, 32, 100, EncoderFailure},
        {"BGRa", Format::Yuv422, 48, 16, EncoderFailure},
        {"BGRa", Format::Yuv422, 48, 32761, EncoderFailure},
        {"BGRa", Format::Yuv422, 65536 + 48, 24, EncoderFailure},
        {"BGRa", Format::Rgb444, 1000, 24, Ok},
        {"BGRa", Format::Rgba4444, 16, 24, EncoderFailure},
        {"BYR4", Format::Bayer, 48, 48, Ok},
        {"BYR4", Format::Bayer, 56, 48, EncoderFailure},
        {"RG24", Format::Rgba4444, 48, 48, UnsupportedInputFormat},
        {"b64a", Format::Bayer, 48, 48, UnsupportedInputFormat},
        {"BYR4", Format::Yuv422, 48, 48, UnsupportedInputFormat},
        {"BYR4", Format::Rgba4444, 48, 48, UnsupportedInputFormat},
        {"BGRa", Format{4}, 48, 48, UnsupportedInputFormat},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        EXPECT_EQ(
            Prepare(CreatePool(1), {test.width, test.height, FourccOf(test.code)}, test.format),
            test.result);
        // ODHD_CanEncodeSize() is not told the pixel format, so it cannot agree with a refusal
        // that is due to it.
        if (test.result == UnsupportedInputFormat) continue;
        EXPECT_EQ(ODHD_CanEncodeSize(test.width, test.height, test.format), test.result == Ok);
    }
}

TEST(EncoderPool, CanBePreparedAgain) {
    const HostFrame small = Paint("YUY2", 48, 24, Noise);
    const HostFrame large = Paint("RG64", 96, 48, DetailedScene);
    const OwnedPool pool = StartPool(small);
    Encode(pool, small);
    Prepare(pool, large, Format::Rgba4444, 1);
    // Preparing a running pool shows in the next sample as quality 1. The frame passed is still
    // the small one; Submit() hands over no size with it.
    EXPECT_EQ(ParsedSample(Encode(pool, small).bytes).Value(BitstreamTag::QualityLow), 1);

    // Rgba4444 comes twice so that preparing with unchanged settings is covered as well as a
    // change of format.
    for (const Format format : {Format::Yuv422, Format::Rgba4444, Format::Rgba4444}) {
        ODHD_StopEncoderPool(pool.get());
        ASSERT_EQ(Prepare(pool, large, format), Ok);
        ODHD_StartEncoderPool(pool.get());
        EXPECT_TRUE(ParsedSample(Encode(pool, large).bytes).bands ==
                    ParsedSample(EncodePicture(large, {.format = format})).bands);
    }
}

TEST(EncoderPool, AFailedFrameGivesNoSampleAndTheNextSucceeds) {
    HostFrame noise = Paint("RG24", 512, 512, Noise);
    const OwnedPool pool = StartPool(noise, {.format = Format::Rgb444, .quality = 6});
    // The pool has already been prepared, so the shorter pitch reaches it only with the frame.
    --noise.pitch;
    const TakenSample failed = Encode(pool, noise);
    EXPECT_EQ(failed.error, ODHD_Error{0x800 | 55});
    EXPECT_TRUE(failed.bytes.empty());
    EXPECT_EQ(
        ParsedSample(Encode(pool, Paint("RG24", 512, 512, RampsAndCheckers)).bytes).bands.size(),
        30);

    HostFrame unknown = Paint("BGRa", 48, 24, Noise);
    unknown.fourcc = FourccOf("bgra");
    // The unknown code does not keep the frame from being accepted; the error comes back in place
    // of its sample.
    EXPECT_EQ(Encode(StartPool(unknown), unknown).error, UnsupportedInputFormat);
}

/// Refuses blocks above a size, and fills the others with a pattern.
class LimitedAllocator final : public BufferAllocator {
public:
    explicit LimitedAllocator(size_t limit) : limit(limit) {}
    // Any block still held fails the test, so an allocator has to be declared before the pool that
    // uses it and thus destroyed after it.
    ~LimitedAllocator() override { EXPECT_EQ(blocks, 0); }

    void* Allocate(size_t size) override { return AllocateAligned(size, 16); }
    void Free(void* block) override { FreeAligned(block); }
    void* AllocateAligned(size_t size, size_t alignment) override {
        // The limit applies to one block, not to the sum, and a block of exactly that size is
        // granted.
        if (size > limit) return nullptr;
        ++blocks;
        void* const block = AllocatorOrHeap(nullptr).AllocateAligned(size, alignment);
        // Freeing does not remove the entry, so a span may be read only while its block is alive.
        // The list has no lock, hence the single worker.
        handedOut.emplace_back(static_cast<uint8_t*>(block), size);
        return std::memset(block, 0xA5, size);
    }
    void FreeAligned(void* block) override {
        --blocks;
        AllocatorOrHeap(nullptr).FreeAligned(block);
    }

    /// For a pool of one worker, to be read while that is idle.
    std::vector<std::span<const uint8_t>> handedOut;

private:
    const size_t limit;
    std::atomic<int> blocks = 0;
};

TEST(EncoderPool, NeitherAllocatesNorClearsBuffersFromFrameToFrame) {
    const HostFrame frame = Paint("BGRa", 104, 104, DetailedScene);
    LimitedAllocator allocator(SIZE_MAX);
    const OwnedPool pool = CreatePool(1, 0, &allocator);
    Prepare(pool, frame, Format::Rgb444);
    // Taken after Prepare() and before the start, so that a block allocated for any of the three
    // frames would raise the count.
    const size_t prepared = allocator.handedOut.size();
    ODHD_StartEncoderPool(pool.get());
    for (int i = 0; i < 3; ++i) Encode(pool, frame);
    ASSERT_EQ(allocator.handedOut.size(), prepared);
    // Every large block ends in padding or spare room, which only clearing it would touch.
    for (const std::span<const uint8_t> block : allocator.handedOut) {
        // The pattern from the allocator must survive in the last byte. Blocks under a quarter of
        // the picture are exempt: with packed rows of four-byte pixels, 104 * 104 * 4 / 4 = 10,816
        // bytes.
        EXPECT_TRUE(block.size() < frame.bytes.size() / 4 || block.back() == 0xA5) << block.size();
    }
}

TEST(EncoderPool, MakesDoWithLessMemoryWhileItCan) {
    const HostFrame frame = Paint("v210", 96, 92, DetailedScene);
    for (const size_t limit : {1'000, 80'000, 100'000}) {
        LimitedAllocator allocator(limit);
        const OwnedPool pool = CreatePool(1, 0, &allocator);
        const ODHD_Error result = Prepare(pool, frame);
        ASSERT_EQ(result, limit == 100'000 ? Ok : OutOfMemory);
        // Leaving here destroys the pool and then the allocator, which checks that a Prepare()
        // that ran out of memory has given back what it had obtained.
        if (result != Ok) continue;
        ODHD_StartEncoderPool(pool.get());
        // The second frame shows that nothing left in the buffers by the first changes the result.
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(ParsedSample(Encode(pool, frame).bytes).bands ==
                        ParsedSample(EncodePicture(frame)).bands);
        }
    }
}

}  // namespace
}  // namespace ZARN::Codec
