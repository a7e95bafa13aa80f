/*
 * Runs the GoogleMock tests while one sandbox lives around them all.
 */
#include <gmock/gmock.h>

#include "support/scratch_directory.h"

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    const ZARN::Testing::Sandbox sandbox;
    return RUN_ALL_TESTS();
}
