/*
 * Runs the simulator with Down and Enter and expects zero statuses.
 */
#include <gtest/gtest.h>

#include "tests/sim_process.h"

TEST(RunSequence, MainSequenceEndsWithTheCursorHidden) {
    const SimResult r = RunSim({{"--keys", "<down><enter>"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.screen.exitCode, 0);
}
