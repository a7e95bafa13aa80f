/*
 * Checks that state flags print as bracketed names in a fixed order; 9 is 8 + 1, so two names.
 */
#include "pipeline/object_state.h"

#include <gtest/gtest.h>

namespace ZARN {
namespace {

TEST(ObjectState, NamesItsFlagsInOrder) {
    EXPECT_EQ(ObjectStateToString(ObjectState::None), "");
    EXPECT_EQ(ObjectStateToString(ObjectState{9}), "[Changed][Completed]");
    EXPECT_EQ(ObjectStateToString(ObjectState{15}), "[Changed][Moved][Loading][Completed]");
}

}  // namespace
}  // namespace ZARN
