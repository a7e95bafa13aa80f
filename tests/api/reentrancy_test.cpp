// Hosts that call the engine from its own callbacks.

#include <gtest/gtest.h>

#include "support/event_log.h"
#include "zarn/zarn.h"

namespace ZARN {
namespace {

// C callbacks carry no context.
zarn_engine* engine;
Testing::EventLog* events;

class Reentrancy : public testing::Test {
protected:
    Reentrancy() { events = &log; }

    /// An engine without a source: every start fails.
    static void CreateEngine(zarn_error_callback onError) {
        engine = zarn_engine_create();
        zarn_engine_set_config_error_occurred_callback(engine, onError);
    }

    Testing::EventLog log;
};

TEST_F(Reentrancy, TheErrorCallbackMayDestroyTheEngine) {
    const auto destroy = [](zarn_result) {
        zarn_engine_stop(engine);
        zarn_engine_destroy(engine);
        events->Add("destroyed");
    };
    int destroyed = 0;
    for (int round = 0; round < 10; ++round) {
        // The failure of a start arrives on the worker, that of a pause on this thread.
        for (const auto request : {zarn_engine_start, zarn_engine_pause}) {
            CreateEngine(destroy);
            request(engine);
            ASSERT_TRUE(log.WaitFor("destroyed", ++destroyed));
        }
    }
}

TEST_F(Reentrancy, ACallbackMayRestartWhileTheHostDestroys) {
    for (int round = 1; round <= 10; ++round) {
        CreateEngine([](zarn_result) {
            events->Add("failed");
            zarn_engine_stop(engine);
            zarn_engine_start(engine);
        });
        const auto before = static_cast<int>(log.Events().size());
        zarn_engine_start(engine);
        ASSERT_TRUE(log.WaitFor("failed", before + round));
        zarn_engine_destroy(engine);
    }
}

}  // namespace
}  // namespace ZARN
