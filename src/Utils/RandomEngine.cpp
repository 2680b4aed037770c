/*
 * Hands out Mersenne Twister engines per thread, one for each RandomEngineKind, each seeded lazily
 * on first use. Every seeding call bumps a generation counter. Each thread compares that counter
 * with the generation it last saw; on a change it marks all its engines unseeded and takes a new
 * slot number. That way reseeding reaches every thread on its next draw.
 */
#include "Utils/RandomEngine.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>

namespace Tavrin3::Utils {

namespace {

constexpr std::size_t kEngineCount = static_cast<std::size_t>(RandomEngineKind::Count);

// Bumped by every seeding call; a thread's engines reseed when they see a new value.
std::atomic<uint64_t> g_generation{0};
std::atomic<bool> g_fixed{false};
std::atomic<uint64_t> g_seed{0};
// Distinguishes threads that start drawing after a fixed seed was set.
std::atomic<uint64_t> g_thread_counter{0};

// generation starts at all ones so the first call sees a mismatch and resets. thread_slot tells
// apart threads that share one seed.
struct ThreadEngines {
    std::array<std::mt19937_64, kEngineCount> engines;
    std::array<bool, kEngineCount> ready{};
    uint64_t generation = ~uint64_t{0};
    uint64_t thread_slot = 0;
};

uint64_t clock_seed()
{
    return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

} // namespace

std::mt19937_64& random_engine(RandomEngineKind kind)
{
    thread_local ThreadEngines local;
    const auto index = static_cast<std::size_t>(kind);
    const uint64_t generation = g_generation.load(std::memory_order_acquire);
    if (local.generation != generation) {
        local.generation = generation;
        local.ready.fill(false);
        // Slots are numbered in the order threads first draw after a generation change.
        local.thread_slot = g_thread_counter.fetch_add(1, std::memory_order_relaxed);
    }
    if (!local.ready[index]) {
        uint64_t seed;
        if (g_fixed.load(std::memory_order_acquire)) {
            // With a fixed seed, std::seed_seq mixes the global seed, the engine kind and the
            // thread slot. The same thread order therefore reproduces the same streams.
            std::seed_seq seq{g_seed.load(), uint64_t(index), local.thread_slot};
            std::array<uint32_t, 2> words{};
            seq.generate(words.begin(), words.end());
            // Two 32-bit words from the sequence form the 64-bit seed, the first as the high half.
            seed = (uint64_t(words[0]) << 32) | words[1];
        } else {
            // Without a fixed seed the clock is used, offset per kind by a multiple of a fixed
            // constant and per thread by the slot.
            seed = clock_seed() + index * 0x9E3779B97F4A7C15ULL + local.thread_slot;
        }
        local.engines[index].seed(seed);
        local.ready[index] = true;
    }
    return local.engines[index];
}

double uniform_01(RandomEngineKind kind)
{
    // 53 random bits give a double in [0, 1) exactly, with no rounding up to 1.
    const uint64_t bits = random_engine(kind)() >> 11;
    // 0x1.0p-53 is 2^-53, so the largest result is (2^53 - 1) / 2^53.
    return static_cast<double>(bits) * 0x1.0p-53;
}

void seed_random_engines(uint64_t seed)
{
    g_seed.store(seed);
    g_fixed.store(true, std::memory_order_release);
    // Slots restart at 0, so the same thread order gets the same seeds after each call with the
    // same value.
    g_thread_counter.store(0);
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

void unseed_random_engines()
{
    // g_seed is left unchanged; threads reseed from the clock on their next draw.
    g_fixed.store(false, std::memory_order_release);
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace Tavrin3::Utils
