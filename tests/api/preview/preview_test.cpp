// A host that previews recordings in its window, through the C interface alone.

#include <array>
#include <utility>

#include <gmock/gmock.h>

#include "support/display/display.h"
#include "support/event_log.h"
#include "support/recorder/recorder.h"
#include "zarn/zarn.h"

namespace ZARN {
namespace {

using namespace Testing;
using testing::ElementsAre;
using testing::UnorderedElementsAreArray;

// C callbacks carry no context.
EventLog* events;
// Frames have a log of their own because a late preview skips some and their number varies, while
// the tests compare the other log entry by entry.
EventLog* frames;

using Engine = std::unique_ptr<zarn_engine, decltype(&zarn_engine_destroy)>;

// The range runs from 0 to the largest 32-bit value, so nothing is cut off unless a test narrows
// it. The returned pointer destroys the engine, so whatever its callbacks write to has to outlive
// it.
Engine CreateEngine(const char16_t* source, uint64_t window) {
    Engine engine(zarn_engine_create(), zarn_engine_destroy);
    zarn_engine_set_config_input_filepath(engine.get(), source);
    zarn_engine_set_config_target_view(engine.get(), window);
    zarn_engine_set_config_timerange(engine.get(), 0, UINT32_MAX);
    return engine;
}

void LogStartsAndErrors(zarn_engine* engine) {
    zarn_engine_set_config_media_started_callback(engine, [] { events->Add("started"); });
    zarn_engine_set_config_error_occurred_callback(
        engine, [](zarn_result code) { events->Add("error " + std::to_string(code)); });
}

/// Callbacks that tell engines apart, since a C callback carries no context.
template <size_t... kIndices>
constexpr std::array<void (*)(), sizeof...(kIndices)> FinishedCallbacks(
    std::index_sequence<kIndices...> /*indices*/) {
    // Each index is a template argument rather than a capture, since only a lambda without
    // captures converts to a plain function pointer. With four indices, element 2 logs "finished
    // 2".
    return {[] { events->Add("finished " + std::to_string(kIndices)); }...};
}

class Preview : public testing::Test {
protected:
    // The globals are set before the callbacks are registered, since the callbacks reach the logs
    // only through them.
    Preview() {
        events = &eventLog;
        frames = &frameLog;
        LogStartsAndErrors(engine);
        zarn_engine_set_config_media_finished_callback(engine, [] { events->Add("finished"); });
        zarn_engine_set_config_media_progressed_callback(
            engine, [](int64_t, int64_t) { frames->Add("shown"); });
    }

    /// Makes the request and waits for `event`. Returns it, or else all that has happened.
    std::string After(zarn_result (*request)(zarn_engine*), const std::string& event) {
        // Counted before the request, because the event may arrive on another thread before the
        // request returns. If "finished" is in the log once, a second one is awaited, so the old
        // one can't pass for the new.
        const auto before = static_cast<int>(std::ranges::count(eventLog.Events(), event));
        request(engine);
        return eventLog.WaitFor(event, before + 1) ? event
                                                   : testing::PrintToString(eventLog.Events());
    }

    bool AwaitAnotherFrame() {
        const auto shown = static_cast<int>(std::ranges::count(frameLog.Events(), "shown"));
        return frameLog.WaitFor("shown", shown + 1);
    }

    /// Waits for a frame that looks like `expected`.
    bool ComesToShow(const Picture& expected) {
        // A change may take several frames to reach the window, so up to 30 are compared, each
        // needing a PSNR of at least 38 dB rather than equality, as the recording is lossy. It
        // gives up early if no further frame comes.
        for (int attempt = 0; attempt < 30; ++attempt) {
            if (!AwaitAnotherFrame()) break;
            if (Psnr(display.Capture(), expected) >= 38) return true;
        }
        return false;
    }

    /// As long as another engine takes to play a dozen frames.
    void LetTimePass() {
        Record("other.mp4", {.faceEdge = 42});
        const Engine other = CreateEngine(u"other.mp4", UINT64_MAX);
        zarn_engine_set_config_media_finished_callback(other.get(), [] { frames->Add("passed"); });
        zarn_engine_start(other.get());
        // Old entries stay in the log, so the number awaited grows with each call: the second call
        // needs two of "passed". They go to the frame log to keep them out of the exact
        // comparisons of events.
        ASSERT_TRUE(frameLog.WaitFor("passed", ++timesPassed));
    }

    VirtualDisplay display{256, 128};
    EventLog eventLog;
    EventLog frameLog;
    int timesPassed = 0;
    // Needs the display above it for its window. Members are destroyed in reverse order, so the
    // engine goes before the logs that its callbacks write to.
    Engine owner = CreateEngine(u"a.mp4", display.Window());
    zarn_engine* engine = owner.get();
};

TEST_F(Preview, EndsOnTheLastFrameOfEachLayoutAndFinishesOnce) {
    std::vector<std::string> expected;
    for (const Layout layout : {Layout::Combo, Layout::Split, Layout::DualLens}) {
        Record("a.mp4", {.layout = layout, .faceEdge = 126, .frames = 6, .bitsPerPixel = 3});
        ASSERT_EQ(After(zarn_engine_start, "finished"), "finished");
        // Frames count from 0, so Shake(5) belongs to the last of the six. It has to stay in the
        // window after "finished".
        EXPECT_GE(Psnr(display.Capture(), Equirectangular(256, 128, Shake(5))), 38);
        // Gives a second "finished" the time to arrive before the stop.
        LetTimePass();
        zarn_engine_stop(engine);
        expected.insert(expected.end(), {"started", "finished"});
    }
    // The log is compared after the engine is gone, so that events from its stopping and
    // destruction count too.
    owner = nullptr;
    EXPECT_EQ(eventLog.Events(), expected);
}

TEST_F(Preview, ShowsAStillAtTheWindowsSize) {
    WriteFile("still.jpg", EncodeJpeg(Camera360(Layout::Combo, 126).Film()[0]));
    zarn_engine_set_config_input_filepath(engine, u"still.jpg");
    zarn_engine_start(engine);
    EXPECT_TRUE(ComesToShow(Equirectangular(256, 128)));
    // Playback isn't restarted here: the same still has to be drawn again at the new size, which
    // is odd in both directions.
    display.Resize(401, 203);
    EXPECT_TRUE(ComesToShow(Equirectangular(401, 203)));
    // A still has no end to reach, so "finished" must not appear.
    EXPECT_THAT(eventLog.Events(), ElementsAre("started"));
}

// For example, picture 7 is filmed at frame 42, and 42 % 5 and 7 % 5 are both 2, so the film and
// the record both have the angle 70.
TEST_F(Preview, PausesResumesAndChangesStabilisationWhilePlaying) {
    // Half a minute at five frames a second, turning all the time. Picture k is filmed at frame 6k
    // but stabilised by record k; with a period of five, the two agree.
    Record("a.mp4", {.faceEdge = 84,
                     .frames = 900,
                     .camera = [](int frame) { return Rotation::About(kDown, 60 + frame % 5 * 5); },
                     .bitsPerPixel = 3,
                     .isDropped = [](int frame) { return frame % 6 != 0; },
                     .aac = false});
    zarn_engine_start(engine);
    ASSERT_TRUE(frameLog.WaitFor("shown"));

    zarn_engine_pause(engine);
    // The first wait lets a frame already under way reach the window before the picture is taken.
    // The second would reveal playback that goes on: its 0.4 seconds span about two pictures at
    // five a second.
    LetTimePass();
    const Picture held = display.Capture();
    LetTimePass();
    EXPECT_EQ(display.Capture(), held);

    zarn_engine_start(engine);
    // The first frames after resuming may still show the held picture, so a few more are allowed.
    for (int attempt = 0; attempt < 5 && display.Capture() == held; ++attempt) {
        ASSERT_TRUE(AwaitAnotherFrame());
    }
    EXPECT_NE(display.Capture(), held);
    // Unstabilised, the view is turned by at least 60, so it must be far from the unturned
    // picture.
    EXPECT_LT(Psnr(display.Capture(), Equirectangular(256, 128)), 20);

    zarn_engine_set_config_stabilization(engine, ZARN_STABILIZATION_WORLD_LOCK);
    zarn_engine_apply_config(engine);
    EXPECT_TRUE(ComesToShow(Equirectangular(256, 128)));
    // Resuming logs "started" again, while applying the new stabilisation logs nothing.
    EXPECT_THAT(eventLog.Events(), ElementsAre("started", "started"));
}

TEST_F(Preview, OutlivesItsWindow) {
    Record("a.mp4", {.faceEdge = 42});
    zarn_engine_start(engine);
    ASSERT_TRUE(frameLog.WaitFor("shown"));
    display.DestroyWindow();
    ASSERT_TRUE(eventLog.WaitFor("finished"));

    zarn_engine_stop(engine);
    // The window is still gone, yet a new start has to play to the end as well. The first
    // "finished" is already counted, so this waits for the second.
    EXPECT_EQ(After(zarn_engine_start, "finished"), "finished");
}

TEST_F(Preview, EachBadSettingHasItsCode) {
    Record("a.mp4", {.faceEdge = 42, .frames = 3});
    const auto expect = [this](int code) {
        const std::string event = "error " + std::to_string(code);
        EXPECT_EQ(After(zarn_engine_start, event), event);
        // Without the stop, the next start would be refused for following a failure, whatever the
        // setting.
        zarn_engine_stop(engine);
    };

    // Three frames last 3 * 1001 / 30000 seconds, or 100'100 microseconds, so a range that starts
    // there holds nothing. It stays empty from here on, so the later codes have to be reported
    // ahead of it.
    zarn_engine_set_config_timerange(engine, 100'100, UINT32_MAX);
    expect(ZARN_ERROR_EMPTY_TIME_RANGE);
    zarn_engine_set_config_target_view(engine, 0);
    expect(ZARN_ERROR_NO_TARGET_VIEW);
    zarn_engine_set_config_mode(engine, 2);
    expect(ZARN_ERROR_TARGET);
    zarn_engine_set_config_mode(engine, ZARN_MODE_EXPORT);
    expect(ZARN_ERROR_NO_TARGET_PATH);
    zarn_engine_set_config_target_filepath(engine, u"out.mp4");
    expect(ZARN_ERROR_NO_TARGET_SIZE);
    zarn_engine_set_config_input_filepath(engine, u"missing.mp4");
    expect(ZARN_ERROR_SOURCE);
    // Six starts give six events, so none of them logged "started" or a second error.
    EXPECT_EQ(eventLog.Events().size(), 6);
}

TEST_F(Preview, EachBadSourceFailsOnceAndTheEnginePlaysOn) {
    Record("a.mp4", {.layout = Layout::Combo, .faceEdge = 42, .aac = false});
    // With the index in front, cutting bytes off the end loses film but not the index, so playback
    // starts and fails on the way.
    MoveIndexToFront("a.mp4");
    const Bytes good = ReadFile("a.mp4");
    const auto patched = [&](std::string_view atom, size_t offset, uint8_t value) {
        Bytes file = good;
        // The offset counts from the byte after the four letters. In "avc1" the width takes bytes
        // 24 and 25, high byte first, so 25 is its low byte.
        file[FindType(file, atom) + atom.size() + offset] = value;
        return file;
    };
    const std::pair<Bytes, std::string> cases[] = {
        {patched("avc1", 25, 168), "error 9"},  // The width, for a height of 84.
        {patched("avcC", 1, 110), "error 13"},  // The 10-bit profile.
        {Bytes(good.begin(), good.begin() + 200), "error 13"},
        {Bytes(good.begin(), good.end() - 1500), "error 3"},
        {good, "finished"},
    };
    for (const auto& [file, outcome] : cases) {
        WriteFile("a.mp4", file);
        EXPECT_EQ(After(zarn_engine_start, outcome), outcome);
        zarn_engine_stop(engine);
    }
    owner = nullptr;
    EXPECT_THAT(eventLog.Events(), ElementsAre("error 9", "error 13", "error 13", "started",
                                               "error 3", "started", "finished"));
}

TEST_F(Preview, RefusesToStartAgainAfterItsEndOrAFailure) {
    Record("a.mp4", {.layout = Layout::Combo, .faceEdge = 42, .aac = false});
    MoveIndexToFront("a.mp4");
    const Bytes good = ReadFile("a.mp4");
    const std::pair<Bytes, std::string> cases[] = {
        {good, "finished"},
        {Bytes(good.begin(), good.end() - 1500), "error 3"},
    };
    const std::string refused = "error " + std::to_string(ZARN_ERROR_TARGET);
    for (const auto& [file, outcome] : cases) {
        WriteFile("a.mp4", file);
        ASSERT_EQ(After(zarn_engine_start, outcome), outcome);
        // The pause must not log anything or lift the refusal that follows.
        zarn_engine_pause(engine);
        const size_t shown = frameLog.Events().size();
        EXPECT_EQ(After(zarn_engine_start, refused), refused);
        EXPECT_EQ(frameLog.Events().size(), shown);

        // Stopping is what makes it play again.
        zarn_engine_stop(engine);
        EXPECT_EQ(After(zarn_engine_start, outcome), outcome);
        zarn_engine_stop(engine);
    }
    owner = nullptr;
    EXPECT_THAT(eventLog.Events(),
                ElementsAre("started", "finished", refused, "started", "finished", "started",
                            "error 3", refused, "started", "error 3"));
}

TEST(Previews, StartedAtOnceEachShowTheirOwnRecordingToItsEnd) {
    // Enough that their connections to the display would meet, one opened while another is.
    constexpr size_t kPreviews = 4;
    const VirtualDisplay display(128, 64, kPreviews);
    EventLog eventLog;
    events = &eventLog;
    const auto finished = FinishedCallbacks(std::make_index_sequence<kPreviews>());

    std::vector<Engine> engines;
    std::vector<std::string> expected;
    // Turns of 0, 40, 80 and 120 make the recordings differ, so a window showing another engine's
    // film would fail the comparison.
    const auto view = [](size_t index) { return Rotation::About(kDown, 40.0 * index); };
    for (size_t index = 0; index < kPreviews; ++index) {
        std::u16string source = u"0.mp4";
        source[0] += index;
        Record(source, {.faceEdge = 84,
                        .frames = 3,
                        .camera = [turn = view(index)](int) { return turn; },
                        .aac = false});
        engines.push_back(CreateEngine(source.c_str(), display.Window(index)));
        LogStartsAndErrors(engines.back().get());
        zarn_engine_set_config_media_finished_callback(engines.back().get(), finished[index]);
        expected.insert(expected.end(), {"started", "finished " + std::to_string(index)});
    }
    // Starting waits until every recording is written, so that the starts follow closely on each
    // other.
    for (const Engine& engine : engines) zarn_engine_start(engine.get());

    for (size_t index = 0; index < kPreviews; ++index) {
        ASSERT_TRUE(eventLog.WaitFor("finished " + std::to_string(index)));
        EXPECT_GE(Psnr(display.Capture(index), Equirectangular(128, 64, view(index))), 38) << index;
    }
    // Their connections close at once, too.
    for (const Engine& engine : engines) zarn_engine_stop(engine.get());
    engines.clear();
    // The engines' events may interleave, so order is ignored, but an error from any of them would
    // be one entry too many.
    EXPECT_THAT(eventLog.Events(), UnorderedElementsAreArray(expected));
}

}  // namespace
}  // namespace ZARN
