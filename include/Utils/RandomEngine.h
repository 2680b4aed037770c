#pragma once
/// The library's process-wide random engines (64-bit Mersenne twisters).
///
/// Each kind of draw has its own engine. Every thread owns its own copy of
/// each engine, so machines running on several threads at once never share an
/// engine's state. An engine is seeded on its first use in a thread from the
/// system clock, unless a test has fixed the seed with seed_random_engines.

#include <cstdint>
#include <random>

namespace Tavrin3::Utils {

enum class RandomEngineKind : int {
    Simulator = 0,   ///< measurement, Kraus choice and sampling of the state vector
    ReadOut = 1,     ///< read-out error draws of the program visitor
    ErrorCircuit = 2,///< Pauli choice of quantum errors
    Count = 3
};

/// The calling thread's engine of the given kind.
std::mt19937_64& random_engine(RandomEngineKind kind);

/// Uniform draw in [0, 1) from the given engine (never 1, even after rounding).
double uniform_01(RandomEngineKind kind);

/// Test hook: makes every engine deterministic. Each engine of each thread is
/// reseeded, on its next use, from `seed` and its kind; threads other than
/// the first to draw after the call get seeds of their own derived from it.
void seed_random_engines(uint64_t seed);

/// Test hook: returns the engines to clock seeding for engines created later.
void unseed_random_engines();

} // namespace Tavrin3::Utils
