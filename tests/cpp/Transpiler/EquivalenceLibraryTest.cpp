// The equivalence library and the basis search: registrations, scores, the
// search's choices on the examples of its design, and the chains it returns,
// applied to gates and compared with the source's operator.

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/EquivalenceLibrary.h"
#include "Transpiler/TranslationTestSupport.h"
#include "support/CircuitReference.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

// Three qubits give room for source gates on the pairs (2, 0) and (0, 1) used by check_chain.
constexpr int kQubits = 3;
// Tolerance for phase_free_distance between a chain's output and its source gate.
constexpr double kTol = 1e-9;

// The rule of standard registration number n (counted from 1).
TranslationRule rule_no(int n) { return kStandardEquivalences[static_cast<size_t>(n - 1)].rule; }

// Keeps only the rule of each step, in chain order, so a chain can be compared with a list of
// standard registrations.
std::vector<TranslationRule> rules_of(const RuleChain& chain)
{
    std::vector<TranslationRule> rules;
    for (const TranslationStep& step : chain)
        rules.push_back(step.rule);
    return rules;
}

// Returns the message of a std::runtime_error thrown by work. If nothing is thrown, it records a
// failure and returns an empty string, so the caller's message comparison fails as well. Other
// exception types pass through.
std::string expect_runtime_error(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    ADD_FAILURE() << "no std::runtime_error";
    return "";
}

// Applies the chain of `kind` to a random gate of that kind: every gate that
// comes out is basic, and the product equals the source up to a global phase.
void check_chain(const RuleMap& map, GateType kind, const GateKindSet& basis, std::mt19937_64& rng,
                 const std::string& what)
{
    // An ASSERT failing here returns only from check_chain, so the caller's loop over kinds goes
    // on.
    const auto it = map.find(kind);
    ASSERT_NE(it, map.end()) << what;
    // Each source is drawn twice, once on (2, 0) with the qubits in descending order and once on
    // (0, 1). This catches chains that depend on qubit order.
    for (const auto& [q0, q1] : {std::pair<uint64_t, uint64_t>{2, 0}, {0, 1}}) {
        const QGate source = random_source_gate(kind, q0, q1, rng);
        // The chain is applied to a one-gate list. Every gate out must belong to the basis, and
        // their product must equal the source's operator up to phase.
        const std::vector<QGate> out = apply_rule_chain(it->second, {source});
        for (const QGate& g : out)
            EXPECT_EQ(basis.count(g.gate_type()), 1u) << what << ": " << g.name() << " is not basic";
        EXPECT_LT(phase_free_distance(circuit_reference(out, kQubits), source_reference(source, kQubits)), kTol)
            << what;
    }
}

TEST(EquivalenceLibrary, StandardLibraryHoldsEveryRegistrationInOrder)
{
    const EquivalenceLibrary lib = EquivalenceLibrary::get_std_library();
    // Counts the registrations of each source kind in the table. The library must then hold
    // exactly that many candidates for the kind.
    std::map<GateType, int> counts;
    for (const Equivalence& e : kStandardEquivalences)
        ++counts[e.source];
    for (const auto& [kind, count] : counts) {
        const std::vector<Candidate>* c = lib.candidates(kind);
        ASSERT_NE(c, nullptr) << kind;
        ASSERT_EQ(c->size(), static_cast<size_t>(count)) << kind;
        // In registration order, with the registered sets.
        size_t i = 0;
        for (const Equivalence& e : kStandardEquivalences)
            if (e.source == kind) {
                EXPECT_EQ((*c)[i].second, e.rule) << kind;
                EXPECT_TRUE(LibraryNodeEqual()((*c)[i].first, kinds_of_mask(e.emits))) << kind;
                ++i;
            }
    }
    // Four kinds have three registrations and eight have two. With 46 distinct source kinds, every
    // other kind has exactly one.
    for (GateType three : {U3_GATE, H_GATE, X_GATE, Y_GATE})
        EXPECT_EQ(counts[three], 3) << three;
    for (GateType two : {S_GATE, T_GATE, P_GATE, Z_GATE, RX_GATE, RY_GATE, CZ_GATE, CNOT_GATE})
        EXPECT_EQ(counts[two], 2) << two;
    EXPECT_EQ(counts.size(), 46u) << "every other kind has one";
    // Kinds with no registration give nullptr, not an empty vector.
    for (GateType none : {GATE_NOP, P0_GATE, P00_GATE, TOFFOLI_GATE, BARRIER_GATE, MEASURE_GATE, UNNAMED_GATE_47})
        EXPECT_EQ(lib.candidates(none), nullptr) << none;
}

TEST(EquivalenceLibrary, KindSetsHashAndCompareByMembers)
{
    const GateKindSet a{CNOT_GATE, RZ_GATE, X1_GATE}, b{X1_GATE, CNOT_GATE, RZ_GATE}, c{CNOT_GATE, RZ_GATE};
    // The hash is the XOR of the member kinds, so member order is irrelevant and the empty set
    // hashes to 0.
    EXPECT_EQ(Hasher()(a), Hasher()(b));
    EXPECT_EQ(Hasher()(a), std::size_t(CNOT_GATE ^ RZ_GATE ^ X1_GATE));
    EXPECT_EQ(Hasher()(GateKindSet{}), 0u);
    // Equality is by members. A proper subset is unequal in both directions.
    EXPECT_TRUE(LibraryNodeEqual()(a, b));
    EXPECT_FALSE(LibraryNodeEqual()(a, c));
    EXPECT_FALSE(LibraryNodeEqual()(c, a));
}

TEST(EquivalenceLibrary, AddingValidatesNothingAndCopiesAreIndependent)
{
    EquivalenceLibrary lib;
    EXPECT_EQ(lib.candidates(H_GATE), nullptr);
    // The same registration added twice is kept twice. The third add pairs the H rule with {U2}
    // alone, and nothing rejects it.
    lib.add_equivalence(H_GATE, {H_GATE, U2_GATE}, &translate_h_to_u2);
    lib.add_equivalence(H_GATE, {H_GATE, U2_GATE}, &translate_h_to_u2);
    // The copy keeps 2 candidates after the original grows to 3, so the two do not share storage.
    const EquivalenceLibrary copy = lib;
    lib.add_equivalence(H_GATE, {U2_GATE}, &translate_h_to_u2);
    EXPECT_EQ(lib.candidates(H_GATE)->size(), 3u);
    EXPECT_EQ(copy.candidates(H_GATE)->size(), 2u);
}

TEST(EquivalenceLibrary, ScoresWeighTwoQubitKindsAHundredfold)
{
    const EquivalenceLibrary lib = EquivalenceLibrary::get_std_library();
    // Against {RZ, X1, CZ}, the candidate of rule 60 scores 102 and the other CNOT candidate 0.
    // The list is sorted highest score first.
    const ScoreList cnot = calculate_score(*lib.candidates(CNOT_GATE), {RZ_GATE, X1_GATE, CZ_GATE});
    ASSERT_EQ(cnot.size(), 2u);
    EXPECT_EQ(cnot[0].first, 102u);
    EXPECT_EQ(cnot[0].second.second, rule_no(60));
    EXPECT_EQ(cnot[1].first, 0u);
    // RX: {U3} (1) ahead of {RZ, X1} (0), though registered later.
    const ScoreList rx = calculate_score(*lib.candidates(RX_GATE), {U3_GATE, CNOT_GATE});
    EXPECT_EQ(rx[0].second.second, rule_no(28));
    EXPECT_EQ(rx[1].second.second, rule_no(14));
    // Equal scores keep the order of registration.
    const ScoreList h = calculate_score(*lib.candidates(H_GATE), {U3_GATE, CNOT_GATE});
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(rules_of({{H_GATE, h[0].second.second}, {H_GATE, h[1].second.second}, {H_GATE, h[2].second.second}}),
              (std::vector<TranslationRule>{rule_no(3), rule_no(29), rule_no(33)}));
}

TEST(BasisSearch, ChainsOfTheSearchExamples)
{
    const EquivalenceLibrary lib = EquivalenceLibrary::get_std_library();
    std::mt19937_64 rng(2711);

    // An empty source list gives an empty map. Sources already in the basis get no entry, and a
    // basis with a repeated kind is accepted.
    EXPECT_TRUE(lib.basic_search({}, {U3_GATE, CNOT_GATE}).empty());
    EXPECT_TRUE(lib.basic_search({U3_GATE, CNOT_GATE}, {U3_GATE, CNOT_GATE, U3_GATE}).empty())
        << "kinds in the basis get no entry";

    {
        const GateKindSet basis{RZ_GATE, X1_GATE, CZ_GATE};
        const RuleMap map = lib.basic_search({CNOT_GATE}, {RZ_GATE, X1_GATE, CZ_GATE});
        EXPECT_EQ(rules_of(map.at(CNOT_GATE)), (std::vector<TranslationRule>{rule_no(60)}));
        check_chain(map, CNOT_GATE, basis, rng, "CNOT into RZ, X1, CZ");
    }
    {
        const GateKindSet basis{U3_GATE, CNOT_GATE};
        const RuleMap map = lib.basic_search({RX_GATE, H_GATE, CRZ_GATE}, {U3_GATE, CNOT_GATE});
        EXPECT_EQ(rules_of(map.at(RX_GATE)), (std::vector<TranslationRule>{rule_no(28)}));
        // CRZ takes rule 48, then 17 and 22, the same pair that handles RZ inside the H chain.
        EXPECT_EQ(rules_of(map.at(CRZ_GATE)), (std::vector<TranslationRule>{rule_no(48), rule_no(17), rule_no(22)}));
        // H: rule 3, then the sub-chains of RZ and X1 in either order.
        const std::vector<TranslationRule> h = rules_of(map.at(H_GATE));
        const std::vector<TranslationRule> rz_first{rule_no(3), rule_no(17), rule_no(22), rule_no(31), rule_no(28)};
        const std::vector<TranslationRule> x1_first{rule_no(3), rule_no(31), rule_no(28), rule_no(17), rule_no(22)};
        // Either order is accepted, because the test does not fix which sub-chain comes first.
        EXPECT_TRUE(h == rz_first || h == x1_first);
        for (GateType kind : {RX_GATE, H_GATE, CRZ_GATE})
            check_chain(map, kind, basis, rng, "into U3, CNOT");
    }
    {
        // With U2 and CNOT, H needs only rule 29. Adding X, RZ or U3 as a second source makes the
        // whole search fail, and the message names that kind.
        const RuleMap map = lib.basic_search({H_GATE}, {U2_GATE, CNOT_GATE});
        EXPECT_EQ(rules_of(map.at(H_GATE)), (std::vector<TranslationRule>{rule_no(29)}));
        for (GateType kind : {X_GATE, RZ_GATE, U3_GATE})
            EXPECT_EQ(expect_runtime_error([&] { lib.basic_search({H_GATE, kind}, {U2_GATE, CNOT_GATE}); }),
                      "Cannot convert to the current basic gates: no chain of rules takes " + gate_type_name(kind) +
                          " into the basis [U2, CNOT]");
    }
    {
        // RX first tries {RZ, X1}, whose X1 leads back to {RX} on the path.
        const GateKindSet basis{RPHI_GATE, RZ_GATE, CZ_GATE};
        const RuleMap map = lib.basic_search({CNOT_GATE}, {RPHI_GATE, RZ_GATE, CZ_GATE});
        // After rule 60, the chain reaches the basis through rules 31, 28 and 11.
        EXPECT_EQ(rules_of(map.at(CNOT_GATE)),
                  (std::vector<TranslationRule>{rule_no(60), rule_no(31), rule_no(28), rule_no(11)}));
        check_chain(map, CNOT_GATE, basis, rng, "CNOT into RPHI, RZ, CZ");
    }
}

TEST(BasisSearch, RefusalsNameTheKind)
{
    const EquivalenceLibrary lib = EquivalenceLibrary::get_std_library();
    // With an empty basis, the message shows empty brackets.
    EXPECT_EQ(expect_runtime_error([&] { lib.basic_search({H_GATE}, {}); }),
              "Cannot convert to the current basic gates: no chain of rules takes H into the basis []");
    // The basis as asked for: in its order, once each, without the directives
    // the callers add; an unnamed controlled kind by the kind it controls.
    EXPECT_EQ(expect_runtime_error([&] {
                  // The message drops MEASURE, BARRIER and the repeated CZ and keeps the
                  // first-seen order CZ, RX, RY.
                  lib.basic_search({UNNAMED_GATE_40},
                                   {CZ_GATE, RX_GATE, MEASURE_GATE, RY_GATE, CZ_GATE, BARRIER_GATE});
              }),
              "Cannot convert to the current basic gates: no chain of rules takes controlled Y into the basis "
              "[CZ, RX, RY]");
    // Kinds with no registration get a different message, with no space after "gate type". BARRIER
    // fails even though H follows it in the list, and MEASURE is spelled Measure.
    EXPECT_EQ(expect_runtime_error([&] { lib.basic_search({TOFFOLI_GATE}, {}); }),
              "gate typeTOFFOLI cannot convert to the current basic gates");
    EXPECT_EQ(expect_runtime_error([&] { lib.basic_search({BARRIER_GATE, H_GATE}, {U3_GATE, CNOT_GATE}); }),
              "gate typeBARRIER cannot convert to the current basic gates");
    EXPECT_EQ(expect_runtime_error([&] { lib.basic_search({MEASURE_GATE}, {U3_GATE, CNOT_GATE}); }),
              "gate typeMeasure cannot convert to the current basic gates");
    // This kind gives std::out_of_range rather than a runtime_error.
    EXPECT_THROW(lib.basic_search({UNNAMED_GATE_47}, {U3_GATE}), std::out_of_range);
    // An unregistered kind met below the source.
    EquivalenceLibrary small;
    // H emits only P0, which has no registration, so the refusal names P0 rather than H.
    small.add_equivalence(H_GATE, {P0_GATE}, &translate_h_to_u2);
    EXPECT_EQ(expect_runtime_error([&] { small.basic_search({H_GATE}, {U3_GATE}); }),
              "gate typeP0 cannot convert to the current basic gates");
    // Rules that lead only into each other end in a refusal, not a loop.
    EquivalenceLibrary cycle;
    // X and Y emit only each other. The search must detect the cycle and refuse, naming the source
    // X.
    cycle.add_equivalence(X_GATE, {Y_GATE}, &translate_x_to_u3);
    cycle.add_equivalence(Y_GATE, {X_GATE}, &translate_y_to_u3);
    EXPECT_EQ(expect_runtime_error([&] { cycle.basic_search({X_GATE}, {U3_GATE}); }),
              "Cannot convert to the current basic gates: no chain of rules takes X into the basis [U3]");
}

TEST(BasisSearch, RepeatedRulesKeepTheirLastPlace)
{
    // H emits X and Y, both of which become Z, which becomes U1: the path
    // holds (Z, rule) twice, and the chain only the later one, at the end.
    EquivalenceLibrary lib;
    lib.add_equivalence(H_GATE, {X_GATE, Y_GATE}, &translate_h_to_u2);
    lib.add_equivalence(X_GATE, {Z_GATE}, &translate_x_to_u3);
    lib.add_equivalence(Y_GATE, {Z_GATE}, &translate_y_to_u3);
    lib.add_equivalence(Z_GATE, {U1_GATE}, &translate_z_to_u1);
    OnPathMap on_path;
    SearchPath path;
    // dfs returns true. The path holds five steps: one each for H, X and Y, and two for Z.
    ASSERT_TRUE(dfs(lib, {H_GATE}, {U1_GATE}, on_path, path));
    EXPECT_EQ(path.size(), 5u);
    // All on_path flags are false again after the search returns.
    for (const auto& [set, flag] : on_path)
        EXPECT_FALSE(flag) << "every flag is cleared on the way back";
    const RuleChain chain = lib.basic_search({H_GATE}, {U1_GATE}).at(H_GATE);
    // The chain has four steps and keeps only the later Z step, which sits at the end.
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(chain.front().rule, &translate_h_to_u2);
    EXPECT_EQ(chain.back().kind, Z_GATE);
    EXPECT_EQ(chain.back().rule, &translate_z_to_u1);
}

TEST(BasisSearch, StepsRewriteOnlyTheirKind)
{
    // A step rewrites only gates of its own kind; an empty input gives an empty output.
    const TranslationStep step{RZ_GATE, &translate_rz_to_u1};
    EXPECT_TRUE(step({}).empty());
    // Each RZ becomes U1 with the same angle and qubit, while H and CNOT pass through in place.
    const std::vector<QGate> out = step({H(0), RZ(1, 0.5), CNOT(0, 1), RZ(0, -0.25)});
    ASSERT_EQ(out.size(), 4u);
    const GateType kinds[] = {H_GATE, U1_GATE, CNOT_GATE, U1_GATE};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(out[i].gate_type(), kinds[i]);
    EXPECT_EQ(out[1].parameters(), GateParams{0.5});
    EXPECT_EQ(out[3].qubits(), Qubits{0});
    // An empty chain returns its input unchanged.
    EXPECT_EQ(apply_rule_chain({}, {H(2)}).size(), 1u);
}

TEST(BasisSearch, EveryReachableKindTranslatesIntoSeveralBases)
{
    const EquivalenceLibrary lib = EquivalenceLibrary::get_std_library();
    const std::vector<std::vector<GateType>> bases = {
        {U3_GATE, CNOT_GATE},          {RZ_GATE, X1_GATE, CZ_GATE}, {RPHI_GATE, RZ_GATE, CZ_GATE},
        {U4_GATE, CZ_GATE},            {RX_GATE, RY_GATE, RZ_GATE, CNOT_GATE},
        {U1_GATE, U3_GATE, CP_GATE},   {U3_GATE, CZ_GATE, ORACLE_GATE}};
    // Every source kind of the table is tried against each of the seven bases, skipping kinds
    // already in that basis.
    GateKindSet sources;
    for (const Equivalence& e : kStandardEquivalences)
        sources.insert(e.source);
    std::mt19937_64 rng(2712);
    int translated = 0;
    for (const auto& basis : bases) {
        const GateKindSet basis_set(basis.begin(), basis.end());
        for (GateType kind : sources) {
            if (basis_set.count(kind) != 0)
                continue;
            RuleMap map;
            // A refusal is allowed only with the "no chain of rules" message. Any other message,
            // or an exception of another type, fails the test.
            try {
                map = lib.basic_search({kind}, basis);
            } catch (const std::runtime_error& e) {
                const std::string m = e.what();
                EXPECT_EQ(m.rfind("Cannot convert to the current basic gates: no chain of rules takes ", 0), 0u) << m;
                EXPECT_NE(m.find(" into the basis ["), std::string::npos) << m;
                continue;
            }
            check_chain(map, kind, basis_set, rng, "kind " + std::to_string(kind));
            ++translated;
        }
    }
    // More than 250 successful kind-and-basis translations are required across the seven bases.
    EXPECT_GT(translated, 250) << "most kinds reach most of these bases";
}

} // namespace
} // namespace Tavrin3
