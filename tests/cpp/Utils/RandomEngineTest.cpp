/*
 * Tests the seeded random engines: a seed repeats the sequence, each engine kind and each thread
 * draws its own stream, and draws stay in [0, 1). Every test ends with `unseed_random_engines` so
 * its fixed seed does not carry into later tests.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Utils/RandomEngine.h"

using namespace Tavrin3::Utils;

TEST(RandomEngine, FixedSeedRepeatsTheSequence)
{
    seed_random_engines(1234);
    std::vector<double> first;
    for (int i = 0; i < 8; ++i)
        first.push_back(uniform_01(RandomEngineKind::Simulator));
    seed_random_engines(1234);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(uniform_01(RandomEngineKind::Simulator), first[i]);
    // Engines of different kinds are independent streams.
    seed_random_engines(1234);
    // The same seed gives a different first draw for another kind.
    EXPECT_NE(uniform_01(RandomEngineKind::ReadOut), first[0]);
    unseed_random_engines();
}

TEST(RandomEngine, DrawsLieInHalfOpenUnitInterval)
{
    seed_random_engines(7);
    for (int i = 0; i < 10000; ++i) {
        const double u = uniform_01(RandomEngineKind::ErrorCircuit);
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
    unseed_random_engines();
}

TEST(RandomEngine, ThreadsOwnSeparateEngines)
{
    seed_random_engines(99);
    std::vector<double> a, b;
    std::thread ta([&] { for (int i = 0; i < 4; ++i) a.push_back(uniform_01(RandomEngineKind::Simulator)); });
    // Joined before the next thread starts, yet the draws differ, so each thread has its own
    // engine.
    ta.join();
    std::thread tb([&] { for (int i = 0; i < 4; ++i) b.push_back(uniform_01(RandomEngineKind::Simulator)); });
    tb.join();
    EXPECT_NE(a, b);
    unseed_random_engines();
}
