/*
 * Checks the gate-kind tables and the single- and two-qubit predicates. Every named kind must
 * round-trip through its name, while unnamed raw values and misspelled names must throw
 * std::out_of_range with the map's own message. The predicates must hold exactly on fixed ranges
 * of raw values and nowhere else.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/GateType.h"

using namespace Tavrin3;

namespace {
// Returns the text of the std::out_of_range that gate_type_name throws, or "no throw" when the
// lookup succeeds; any other exception type passes through to the test.
std::string lookup_error(GateType t)
{
    try {
        gate_type_name(t);
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    return "no throw";
}
} // namespace

TEST(GateType, TablesHoldTheNamedKinds)
{
    EXPECT_EQ(gate_type_names().size(), 43u);
    // The name-to-kind table has one entry more than the names table; the lookups below show the
    // mixed-case "RPhi" also mapping to RPHI_GATE.
    EXPECT_EQ(gate_types_by_name().size(), 44u);
    for (const auto& [type, name] : gate_type_names())
        EXPECT_EQ(gate_type_by_name(name), type) << name;
    EXPECT_EQ(gate_type_name(RPHI_GATE), "RPHI");
    EXPECT_EQ(gate_type_by_name("RPhi"), RPHI_GATE);
    EXPECT_EQ(gate_type_by_name("RPHI"), RPHI_GATE);
    EXPECT_EQ(gate_type_name(MEASURE_GATE), "Measure");
    EXPECT_EQ(gate_type_name(static_cast<GateType>(5)), "X");
    EXPECT_EQ(gate_type_name(static_cast<GateType>(39)), "TOFFOLI");
}

TEST(GateType, UnnamedKindsAndNamesFailTheLookup)
{
    for (int v : {14, 40, 48, 49, 50, 54, 59, -1})
        EXPECT_EQ(lookup_error(static_cast<GateType>(v)), "map::at:  key not found") << v;
    for (const char* name : {"MEASURE", "rx", "Rphi", "CRX", ""}) {
        try {
            gate_type_by_name(name);
            ADD_FAILURE() << name;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "map::at:  key not found");
        }
    }
}

TEST(GateType, Predicates)
{
    for (int v = -3; v <= 60; ++v) {
        const auto t = static_cast<GateType>(v);
        // Single-target kinds are raw values 4–13 and 15–23, with 14 unnamed, and two-target kinds
        // are 26–37. The loop from -3 to 60 also covers values outside every range.
        const bool single = (v >= 4 && v <= 13) || (v >= 15 && v <= 23);
        const bool dbl = v >= 26 && v <= 37;
        EXPECT_EQ(is_single_gate(t), single) << v;
        EXPECT_EQ(is_double_gate(t), dbl) << v;
    }
    EXPECT_FALSE(is_single_gate(static_cast<GateType>(INT32_MIN)));
}
