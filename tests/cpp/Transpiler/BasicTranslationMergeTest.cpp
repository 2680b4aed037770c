// Merging members of the basic translation pass, judged on the textbook
// reference: the program form of one-qubit merging, the main form in serial
// and 20-slice modes, the chip form's RPHI and CZ output up to final Z
// frames (with and without CZ compensation), adjoint one-qubit gates in
// every mode, and the JSON instruction list.

#include <cmath>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Transpiler/BasicTranslationPass.h"
#include "Transpiler/MergeTranslation.h"
#include "Transpiler/TranslationStep.h"
#include "Transpiler/TranslationFuzzSupport.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

// Builds the pass once, on first call, as a function-local static and returns a const reference,
// so every test in this file uses the same object, built with the name "default" and the option 1.
const BasicTranslationPass& pass()
{
    static const BasicTranslationPass p("default", 1);
    return p;
}

using Prepared = MergeInput;

/// The gate list as the driver hands it over.
Prepared prepare(const std::vector<QGate>& input) { return merge_input(pass(), input); }

/// Above the weighted threshold: the parallel mode.
constexpr uint64_t kForceParallel = 2001;

// The first argument switches parallel mode on once it exceeds 20000, and the second once it
// exceeds 2000, each on its own: (20000, 2000) stays serial, while (20001, 0) and (10, 2001) both
// go parallel.
TEST(MerageAndTranslation, ParallelThresholds)
{
    EXPECT_FALSE(MergeTranslation::parallel_mode(20000, 2000));
    EXPECT_TRUE(MergeTranslation::parallel_mode(20001, 0));
    EXPECT_TRUE(MergeTranslation::parallel_mode(10, 2001));
    // The trait table says which kinds add to the weighted count, and this loop checks every entry
    // against one rule: a kind counts exactly when its enum value is above 27.
    for (const GateTraits& t : kGateTraits)
        EXPECT_EQ(t.counts_toward_parallel_translation, static_cast<int>(t.type) > 27) << static_cast<int>(t.type);
    // 2001 SWAP gates count 2001; 2001 CZ gates count nothing.
    EXPECT_EQ(prepare(std::vector<QGate>(2001, SWAP(0, 1))).weighted_count, 2001u);
    // prepare's weighted count therefore adds only the counting kinds, so the tests below pass
    // kForceParallel as the weighted count instead of building thousands of gates.
    EXPECT_EQ(prepare(std::vector<QGate>(2001, CZ(0, 1))).weighted_count, 0u);
}

// optimization_q1_gate rewrites prog in place. Each run of one-qubit gates on a qubit becomes one
// gate of the basis, while CNOT and the measurement keep their places, and the result must equal
// the input up to a global phase.
TEST(OptimizationQ1Gate, MergesAndTranslatesRuns)
{
    QProg prog;
    prog << H(0) << T(0) << CNOT(0, 1) << X(1) << S(1).dagger() << QMeasure(1, 0) << H(2) << H(2);
    // The gates are copied before the call because the program is rewritten in place and the
    // reference unitary needs the original list.
    const std::vector<QGate> before = gates_of(prog);
    pass().optimization_q1_gate(prog, {U3_GATE, CNOT_GATE});
    const std::vector<QGate> after = gates_of(prog);
    expect_kinds_in(after, {U3_GATE, CNOT_GATE}, "q1");
    EXPECT_LT(diff_up_to_phase(reference_unitary(before, 3), reference_unitary(after, 3)), 1e-10);
    // H T on qubit 0 gives one U3, then the CNOT, then X and S-adjoint on qubit 1 give one U3
    // before the measurement. H H on qubit 2 is the identity, so qubit 2 adds no gate at all.
    EXPECT_EQ(names(after), (std::vector<std::string>{"U3", "CNOT", "U3", "Measure"}));

    // U4 basic: one U4 per run.
    QProg p2;
    p2 << H(0) << T(0) << CZ(0, 1);
    pass().optimization_q1_gate(p2, {U4_GATE, CZ_GATE});
    // With U4 in the basis the merged run needs no further translation: H T gives one U4, and the
    // CZ stays as it is.
    EXPECT_EQ(names(gates_of(p2)), (std::vector<std::string>{"U4", "CZ"}));

    // No way to U4: refused before the program is touched.
    QProg p3;
    p3 << H(0);
    // An empty basis has no chain from U4. The refusal comes before any rewrite, so p3 still holds
    // its single H afterwards.
    expect_runtime_error([&] { pass().optimization_q1_gate(p3, {}); },
                         "Cannot convert to the current basic gates: no chain of rules takes U4 into the basis []");
    EXPECT_EQ(names(gates_of(p3)), (std::vector<std::string>{"H"}));
}

TEST(MerageAndTranslation, EdgeCasesOfTheMainForm)
{
    // No basic kinds: every gate appended unchanged, Measure gates as gates.
    Prepared p = prepare({H(0), QGate(MEASURE_GATE, Qubits{0}, GateParams{1.0})});
    QProg prog;
    const int one = 1;
    // With an empty basis every gate is copied to prog untranslated. The Measure gate stays a
    // QGate instead of becoming a QMeasure, and the kinds set gains no U4.
    pass().merage_and_translation(p.gates, prog, p.kinds, p.max_qubit, p.weighted_count, one, {});
    EXPECT_EQ(prog.m_operations.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<QGate>(prog.m_operations[1]));
    EXPECT_EQ(p.kinds.count(U4_GATE), 0u);

    // Level 0: each gate on its own; level 1: H H vanishes and the kinds gain U4.
    const int zero = 0;
    // p is reassigned so the kinds set starts fresh. Both levels then share that one p, so level 1
    // sees kinds exactly as level 0 left them.
    p = prepare({H(0), H(0)});
    QProg level0, level1;
    pass().merage_and_translation(p.gates, level0, p.kinds, p.max_qubit, p.weighted_count, zero, {U3_GATE, CNOT_GATE});
    // Each H on its own chain: RZ, X1, RZ, each into one U3.
    EXPECT_EQ(names(gates_of(level0)), std::vector<std::string>(6, "U3"));
    // The six U3 gates still multiply to H times H, which is the identity up to a global phase.
    EXPECT_LT(diff_up_to_phase(reference_unitary(gates_of(level0), 1), Mat::Identity(2, 2)), 1e-10);
    EXPECT_EQ(p.kinds.count(U4_GATE), 0u);
    // At level 1 the H H run merges into one U4 equal to the identity. That U4 produces no gate,
    // so level1 stays empty, while kinds records U4 because a merge took place.
    pass().merage_and_translation(p.gates, level1, p.kinds, p.max_qubit, p.weighted_count, one, {U3_GATE, CNOT_GATE});
    EXPECT_TRUE(level1.m_operations.empty());
    EXPECT_EQ(p.kinds.count(U4_GATE), 1u);

    // Whatever the program held stays in front.
    p = prepare({X(0), CNOT(0, 1), X(0), QGate(MEASURE_GATE, Qubits{1}, GateParams{0.0})});
    QProg held;
    held << Z(3);
    pass().merage_and_translation(p.gates, held, p.kinds, p.max_qubit, p.weighted_count, one, {U4_GATE, CNOT_GATE});
    // Z(3), already in the program, stays first. The run of X(0) after the CNOT comes out last,
    // behind the measurement on qubit 1.
    EXPECT_EQ(names(gates_of(held)), (std::vector<std::string>{"Z", "U4", "CNOT", "Measure", "U4"}));
    EXPECT_TRUE(std::holds_alternative<QMeasure>(held.m_operations[3]));

    // A basis U4 cannot reach fails at a non-zero level, even without one-qubit gates.
    p = prepare({CNOT(0, 1)});
    QProg untouched;
    expect_runtime_error(
        [&] { pass().merage_and_translation(p.gates, untouched, p.kinds, p.max_qubit, p.weighted_count, one, {CNOT_GATE}); },
        "Cannot convert to the current basic gates: no chain of rules takes U4 into the basis [CNOT] (at optimization "
        "levels 1 and 2 each run of one-qubit gates becomes one U4 gate before translation; level 0 translates every "
        "gate as it is)");
    EXPECT_TRUE(untouched.m_operations.empty());
}

TEST(MerageAndTranslation, StateFollowsTheQubitsInUseNotTheirNumbers)
{
    // Qubit number 2^40 is used next to qubit 3. Only two qubits are in use, and the shape of the
    // output must not depend on their numbers.
    const uint64_t far = uint64_t{1} << 40;
    for (const bool parallel : {false, true}) {
        Prepared p = prepare({H(far), T(far), CZ(far, 3), S(3), X(far)});
        QProg out;
        pass().merage_and_translation(p.gates, out, p.kinds, p.max_qubit, parallel ? kForceParallel : p.weighted_count,
                                      1, {U4_GATE, CZ_GATE});
        const std::vector<QGate> gates = gates_of(out);
        std::vector<std::string> shape;
        // Each output gate is reduced to its name plus 1 when its first qubit is the far one,
        // because the qubit placement is what is being checked.
        for (const QGate& g : gates)
            shape.push_back(g.name() + " " + std::to_string(g.qubits()[0] == far ? 1 : 0));
        // Serially H T merges into one U4, giving four gates in all. When forced parallel, each
        // gate lands in its own slice, so nothing merges across slices and all five come out.
        if (parallel)
            EXPECT_EQ(gates.size(), 5u); // five slices of one gate each
        else
            EXPECT_EQ(shape, (std::vector<std::string>{"U4 1", "CZ 1", "U4 0", "U4 1"}));
    }
}

TEST(MerageAndTranslation, SerialAndSlicedModesHoldEquivalenceAndBasis)
{
    // For random circuits on 2 to 4 qubits, each level and each mode must keep every gate inside a
    // basis that reachable_basis draws from the kinds prepare found. The product must also equal
    // the input up to phase.
    std::mt19937_64 rng(5150);
    for (int trial = 0; trial < 60; ++trial) {
        FuzzSpec spec;
        spec.qubits = 2 + trial % 3;
        spec.gates = 15 + trial % 25;
        const std::vector<QGate> input = fuzz_circuit(spec, rng);
        const int n = spec.qubits;
        const Mat expected = reference_unitary(input, n);
        Prepared p = prepare(input);
        const std::vector<GateType> basis = reachable_basis(
            GateKindSet(p.kinds.begin(), p.kinds.end()), rng);
        for (const int level : {0, 1, 2}) {
            for (const bool parallel : {false, true}) {
                // q is a fresh copy of p for each run, because level 1 adds U4 to kinds and that
                // change would otherwise carry into the next level and mode.
                Prepared q = p;
                QProg out;
                pass().merage_and_translation(q.gates, out, q.kinds, q.max_qubit,
                                              parallel ? kForceParallel : q.weighted_count, level, basis);
                const std::vector<QGate> gates = gates_of(out);
                const std::string what = "trial " + std::to_string(trial) + " level " + std::to_string(level) +
                                         (parallel ? " sliced" : " serial") + " basis " + basis_text(basis);
                expect_kinds_in(gates, basis, what);
                EXPECT_LT(diff_up_to_phase(expected, reference_unitary(gates, n)), 1e-8) << what;
            }
        }
    }
}

/// The chip's CZ as the compensation describes it: CZ, then RZ(-angle) on
/// the smaller and the larger qubit.
std::vector<QGate> with_physical_cz(const std::vector<QGate>& gates, const CzCompensationMap& map)
{
    // Adds nothing when the map is empty. Otherwise the pair is looked up as (smaller, larger),
    // and map.at throws for a pair the map lacks. every_pair fills all pairs, so that lookup
    // succeeds here.
    std::vector<QGate> out;
    for (const QGate& g : gates) {
        out.push_back(g);
        if (g.gate_type() == CZ_GATE && !map.empty()) {
            const uint64_t lo = std::min(g.qubits()[0], g.qubits()[1]);
            const uint64_t hi = std::max(g.qubits()[0], g.qubits()[1]);
            out.push_back(RZ(lo, -map.at({lo, hi}).first));
            out.push_back(RZ(hi, -map.at({lo, hi}).second));
        }
    }
    return out;
}

// Gives each pair a < b of n qubits two independent angles drawn uniformly from [-pi, pi), keyed
// smaller first to match with_physical_cz. For n = 3 the pairs are (0,1), (0,2) and (1,2).
CzCompensationMap every_pair(int n, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> angle(-M_PI, M_PI);
    CzCompensationMap map;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            map[{size_t(a), size_t(b)}] = {angle(rng), angle(rng)};
    return map;
}

TEST(MerageAndTranslationChip, RPhiOutputEqualsInputUpToFinalZFrames)
{
    std::mt19937_64 rng(777);
    for (int trial = 0; trial < 40; ++trial) {
        FuzzSpec spec;
        spec.qubits = 2 + trial % 3;
        spec.gates = 12 + trial % 20;
        const std::vector<QGate> input = fuzz_circuit(spec, rng);
        const int n = spec.qubits;
        const Mat expected = reference_unitary(input, n);
        // Odd trials turn compensation on with a full random map; even trials use an empty map and
        // no compensation.
        const bool compensate = trial % 2 == 1;
        const CzCompensationMap map = compensate ? every_pair(n, rng) : CzCompensationMap{};
        // RPhi mode whatever else is listed.
        std::vector<GateType> basis = {RPHI_GATE, CZ_GATE};
        // On every third trial H is also listed. The output is still held to RPHI and CZ, so an
        // extra listed kind must not be used in RPhi mode.
        if (trial % 3 == 0)
            basis.push_back(H_GATE);
        for (const int level : {0, 1}) {
            for (const bool parallel : {false, true}) {
                Prepared p = prepare(input);
                QProg out;
                pass().merage_and_translation(p.gates, out, p.kinds, p.max_qubit,
                                              parallel ? kForceParallel : p.weighted_count, level, basis, map, compensate);
                // The chip form merges runs into U4 at level 0 as well as level 1, so kinds gains
                // U4 in every run here.
                EXPECT_EQ(p.kinds.count(U4_GATE), 1u);
                const std::vector<QGate> gates = gates_of(out);
                const std::string what = "trial " + std::to_string(trial) + " level " + std::to_string(level) +
                                         (parallel ? " sliced" : " serial");
                expect_kinds_in(gates, {RPHI_GATE, CZ_GATE}, what);
                // Each CZ is rebuilt with its compensating RZ pair before the unitary is taken,
                // which makes the translated list comparable with the input.
                const Mat actual = reference_unitary(with_physical_cz(gates, map), n);
                // Entry moduli must match. expected times the adjoint of actual must also be Z
                // rotations on each qubit, because the chip form leaves its last phase frames
                // unapplied.
                EXPECT_LT(max_abs_diff(expected.cwiseAbs(), actual.cwiseAbs()), 1e-8) << what;
                EXPECT_LT(distance_from_z_frames(expected * actual.adjoint(), n), 1e-8) << what;
            }
        }
    }
}

TEST(MerageAndTranslationChip, AdjointOneQubitGatesInEveryMode)
{
    // Adjoint CP, RZZ and CU come out of their chains as adjoint U4 gates.
    const std::vector<QGate> input = {CP(0, 1, 0.7).dagger(), RZZ(1, 2, 1.3).dagger(),
                                      CU(2, 0, 0.2, 0.5, 1.1, -0.4).dagger(), T(1).dagger(),
                                      RX(0, 0.9).control(Qubits{2}).dagger()};
    const Mat expected = reference_unitary(input, 3);
    // Both levels and both modes use no compensation, so only the adjoint handling and the final Z
    // frames set the comparison.
    for (const int level : {0, 1}) {
        for (const bool parallel : {false, true}) {
            Prepared p = prepare(input);
            QProg out;
            pass().merage_and_translation(p.gates, out, p.kinds, p.max_qubit, parallel ? kForceParallel : p.weighted_count,
                                          level, {RPHI_GATE, CZ_GATE}, CzCompensationMap{}, false);
            const Mat actual = reference_unitary(gates_of(out), 3);
            EXPECT_LT(distance_from_z_frames(expected * actual.adjoint(), 3), 1e-8) << level << parallel;
        }
    }
}

TEST(MerageAndTranslationChip, EdgeCases)
{
    const int one = 1;
    // RZ only moves the frame: RZ(0.5) then X on qubit 1 is one RPHI(pi, -0.5).
    Prepared p = prepare({RZ(1, 0.5), X(1)});
    QProg out;
    pass().merage_and_translation(p.gates, out, p.kinds, p.max_qubit, p.weighted_count, 0, {RPHI_GATE, CZ_GATE},
                                  CzCompensationMap{}, false);
    std::vector<QGate> gates = gates_of(out);
    // Exactly one gate comes out, because the RZ leaves no gate of its own. The ASSERT also stops
    // the test before indexing an empty list.
    ASSERT_EQ(gates.size(), 1u);
    EXPECT_EQ(gates[0].gate_type(), RPHI_GATE);
    EXPECT_NEAR(gates[0].parameters()[0], M_PI, 1e-9);

    // A pair missing from the map.
    p = prepare({CZ(2, 3)});
    QProg missing;
    // The map holds only the pair (0,1). With compensation on, the CZ on (2,3) has no entry and is
    // refused with the pair named in the message.
    const CzCompensationMap map = {{{0, 1}, {0.1, 0.2}}};
    expect_runtime_error(
        [&] {
            pass().merage_and_translation(p.gates, missing, p.kinds, p.max_qubit, p.weighted_count, 0,
                                          {RPHI_GATE, CZ_GATE}, map, true);
        },
        "invaild compensate qubit pair 2, 3");

    // Directives pass unchanged; a Measure gate becomes a measurement.
    p = prepare({BARRIER({0, 1}), ECHO(0), IDLE(1, 30), QGate(MEASURE_GATE, Qubits{1}, GateParams{2.0})});
    QProg directives;
    pass().merage_and_translation(p.gates, directives, p.kinds, p.max_qubit, p.weighted_count, one,
                                  {RPHI_GATE, CZ_GATE}, CzCompensationMap{}, false);
    // BARRIER, ECHO and IDLE pass through in order. The Measure gate is turned into a QMeasure in
    // fourth place.
    EXPECT_EQ(names(gates_of(directives)), (std::vector<std::string>{"BARRIER", "ECHO", "IDLE", "Measure"}));
    EXPECT_TRUE(std::holds_alternative<QMeasure>(directives.m_operations[3]));

    // RPhi mode off (no CZ): the main form's translation; no basic kinds: nothing at all.
    p = prepare({H(0), CNOT(0, 1)});
    QProg plain;
    // The basis lists RPHI but no CZ, so RPhi mode stays off. Only U3 and CNOT are used, and the
    // result equals H then CNOT up to phase.
    pass().merage_and_translation(p.gates, plain, p.kinds, p.max_qubit, p.weighted_count, 0,
                                  {RPHI_GATE, U3_GATE, CNOT_GATE}, CzCompensationMap{}, false);
    expect_kinds_in(gates_of(plain), {U3_GATE, CNOT_GATE}, "rphi off");
    EXPECT_LT(diff_up_to_phase(reference_unitary({H(0), CNOT(0, 1)}, 2), reference_unitary(gates_of(plain), 2)),
              1e-10);
    QProg none;
    // With an empty basis this form adds nothing to the program, unlike the main form, which
    // copies gates through.
    pass().merage_and_translation(p.gates, none, p.kinds, p.max_qubit, p.weighted_count, 0, {}, CzCompensationMap{},
                                  false);
    EXPECT_TRUE(none.m_operations.empty());
}

/// Counts the instruction entries by their key.
std::map<std::string, size_t> instruction_counts(const std::string& json)
{
    // Parses the text, expecting a JSON array of objects, and counts each member name over all
    // entries. A parse error is reported through EXPECT_FALSE, and a parse error or a non-array
    // document returns an empty map.
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    EXPECT_FALSE(doc.HasParseError()) << json;
    std::map<std::string, size_t> counts;
    if (doc.HasParseError() || !doc.IsArray())
        return counts;
    for (const auto& entry : doc.GetArray())
        for (auto it = entry.MemberBegin(); it != entry.MemberEnd(); ++it)
            ++counts[it->name.GetString()];
    return counts;
}

TEST(MerageAndTranslationToJson, TextParsesAndListsEveryGate)
{
    std::mt19937_64 rng(4242);
    for (int trial = 0; trial < 24; ++trial) {
        FuzzSpec spec;
        spec.qubits = 2 + trial % 3;
        spec.gates = 10 + trial;
        // Directives are off in the fuzz, so the only ECHO is the one appended here and its
        // expected count stays at one.
        spec.directives = false;
        std::vector<QGate> input = fuzz_circuit(spec, rng);
        input.push_back(ECHO(0));
        input.push_back(QGate(MEASURE_GATE, Qubits{0}, GateParams{0.0}));
        input.push_back(QGate(MEASURE_GATE, Qubits{1}, GateParams{1.0}));
        const int n = spec.qubits;
        const Mat expected = reference_unitary(input, n);
        const bool compensate = trial % 2 == 1;
        const CzCompensationMap map = compensate ? every_pair(n, rng) : CzCompensationMap{};
        // The level cycles 0, 1, 1 over trials and parallel is set when trial mod 4 is 2 or 3.
        // Trials 0 to 3 already cover all four combinations of level and mode.
        const int level = trial % 3 == 0 ? 0 : 1;
        const bool parallel = trial % 4 >= 2;
        Prepared p = prepare(input);
        QProg translated, instructions;
        const std::string json = pass().merage_and_translation_to_json(
            p.gates, translated, instructions, p.kinds, p.max_qubit, parallel ? kForceParallel : p.weighted_count, level,
            {RPHI_GATE, RZ_GATE, CZ_GATE}, map, compensate, 30, 50, 20, 0, CzGroupMap{});
        // kinds gains U3, matching the U3 gates that the translated program is held to below.
        EXPECT_EQ(p.kinds.count(U3_GATE), 1u);
        const std::string what = "trial " + std::to_string(trial);

        // The translated program: CZ and U3 besides the directives.
        const std::vector<QGate> t = gates_of(translated);
        expect_kinds_in(t, {CZ_GATE, U3_GATE}, what);
        EXPECT_LT(diff_up_to_phase(expected, reference_unitary(t, n)), 1e-8) << what;
        // The instruction program: RPHI and CZ up to final Z frames.
        const std::vector<QGate> chip = gates_of(instructions);
        expect_kinds_in(chip, {RPHI_GATE, CZ_GATE}, what);
        const Mat actual = reference_unitary(with_physical_cz(chip, map), n);
        EXPECT_LT(distance_from_z_frames(expected * actual.adjoint(), n), 1e-8) << what;

        // The text lists every RPHI, CZ and ECHO, and the measurements.
        const std::map<std::string, size_t> counts = instruction_counts(json);
        const auto count_of = [&](const std::string& k) { return counts.count(k) ? counts.at(k) : size_t(0); };
        // The text must hold one entry for each RPHI and CZ in the instruction program. The two
        // appended measurements give a single Measure key between them.
        EXPECT_EQ(count_of("RPhi"), count_kind(chip, RPHI_GATE)) << what;
        EXPECT_EQ(count_of("CZ"), count_kind(chip, CZ_GATE)) << what;
        EXPECT_EQ(count_of("ECHO"), 1u) << what;
        EXPECT_EQ(count_of("Measure"), 1u) << what;
    }
}

TEST(MerageAndTranslationToJson, BasesWithoutTheChipKinds)
{
    Prepared p = prepare({H(0)});
    QProg translated, instructions;
    // No basic kinds: the empty text, nothing touched.
    EXPECT_EQ(pass().merage_and_translation_to_json(p.gates, translated, instructions, p.kinds, p.max_qubit,
                                                    p.weighted_count, 1, {}, CzCompensationMap{}, false, 1, 2, 3, 0,
                                                    CzGroupMap{}),
              "");
    // Without RPHI and RZ there is nothing to list the gates as: refused.
    for (const std::vector<GateType>& basis : std::vector<std::vector<GateType>>{
             {RPHI_GATE, CZ_GATE}, {U3_GATE, CZ_GATE}, {RZ_GATE, X1_GATE, CZ_GATE}}) {
        // Each basis lacks RPHI or RZ, and each is refused with the same text at level 0.
        expect_runtime_error(
            [&] {
                pass().merage_and_translation_to_json(p.gates, translated, instructions, p.kinds, p.max_qubit,
                                                      p.weighted_count, 0, basis, CzCompensationMap{}, false, 1, 2, 3, 0,
                                                      CzGroupMap{});
            },
            "merage_and_translation_to_json: the basic gates must include RPHI and RZ");
    }
    // After the three refusals neither program holds anything and kinds has no U3, so the check
    // runs before any output is written.
    EXPECT_TRUE(translated.m_operations.empty());
    EXPECT_TRUE(instructions.m_operations.empty());
    EXPECT_EQ(p.kinds.count(U3_GATE), 0u);

    // Level 1, T then a measurement: U3(0, pi/8, pi/8), and the instruction
    // list holds only the measurement since the U3 only turns the frame.
    p = prepare({T(0), QGate(MEASURE_GATE, Qubits{0}, GateParams{1.0})});
    const std::string json = pass().merage_and_translation_to_json(
        p.gates, translated, instructions, p.kinds, p.max_qubit, p.weighted_count, 1, {RPHI_GATE, RZ_GATE},
        CzCompensationMap{}, false, 30, 50, 20, 0, CzGroupMap{});
    const std::vector<QGate> t = gates_of(translated);
    ASSERT_EQ(t.size(), 2u);
    // T is a Z rotation by pi/4, written as U3 with theta 0 and the pi/4 split evenly between phi
    // and lambda as pi/8 and pi/8.
    EXPECT_EQ(t[0].gate_type(), U3_GATE);
    EXPECT_NEAR(t[0].parameters()[0], 0.0, 1e-12);
    EXPECT_NEAR(t[0].parameters()[1], M_PI / 8, 1e-12);
    EXPECT_NEAR(t[0].parameters()[2], M_PI / 8, 1e-12);
    EXPECT_EQ(names(gates_of(instructions)), (std::vector<std::string>{"Measure"}));
    // The whole text is that single Measure entry. The frame-only U3 adds no RPhi entry.
    EXPECT_EQ(json, R"([{"Measure":[[1],0]}])");
}

} // namespace
} // namespace Tavrin3
