// Decomposition entry points: Haar unitaries on up to four qubits come back
// as circuits of the named kinds that reconstruct the matrix, programs and
// circuits keep their operation, and the refusals.

#include <cmath>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/Karus.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Transpiler/Decompose.h"
#include "Transpiler/TranslationFuzzSupport.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

// Maps each basis name to its gate kind with gate_type_by_name, keeping the order and any
// duplicates. The same name list that goes to decompose can then be checked against the kinds of
// the gates that come back.
std::vector<GateType> kinds_of(const std::vector<std::string>& names)
{
    std::vector<GateType> out;
    for (const std::string& n : names)
        out.push_back(gate_type_by_name(n));
    return out;
}

TEST(DecomposeMatrix, HaarUnitariesReconstruct)
{
    // A fixed seed makes the Haar draws, and so any failure, repeat from run to run.
    std::mt19937_64 rng(4404);
    const std::vector<std::vector<std::string>> bases = {
        {"U3", "CNOT"}, {"CZ", "RZ", "X1"}, {"U4", "CZ"}, {"RX", "RY", "RZ", "CNOT"}, {"RPHI", "RZ", "CZ"}};
    // Each of the five name lists is tried at 1 to 4 qubits. 1 << n gives the matrix side, so n =
    // 3 gives an 8 by 8 unitary and n = 4 a 16 by 16 one.
    for (int n = 1; n <= 4; ++n) {
        for (size_t b = 0; b < bases.size(); ++b) {
            const Mat u = random_unitary(1 << n, rng);
            // With an empty qubit list the circuit acts on qubits 0 to n-1, which is why the
            // reference unitary below is built on exactly n qubits.
            const QCircuit c = decompose(u, {}, bases[b]);
            const std::vector<QGate> gates = c.gate_operations(false);
            SCOPED_TRACE(testing::Message() << n << " qubits, basis " << b);
            expect_kinds_in(gates, kinds_of(bases[b]), "");
            // The match is only up to a global phase, since the synthesis is allowed to drop one.
            EXPECT_LT(diff_up_to_phase(u, reference_unitary(gates, n)), 1e-8);
        }
    }
    // Given qubits are sorted: bit k of the index is the k-th smallest qubit.
    const Mat u = random_unitary(4, rng);
    // The qubits are passed as {5, 2} rather than {2, 5} to check the sorting: u must land on
    // qubits 2 and 5, with qubit 2 as the low index bit.
    const std::vector<QGate> gates = decompose(u, {5, 2}, {"U3", "CZ"}).gate_operations(false);
    Qubits used;
    for (const QGate& g : gates)
        for (const uint64_t q : g.qubits())
            used.push_back(q);
    // Sort and unique reduce the per-gate qubit lists to the set of qubits touched. The check then
    // fails if any gate strays onto qubits 0, 1, 3 or 4.
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    EXPECT_EQ(used, (Qubits{2, 5}));
    // Six qubits are needed to hold qubit 5. embed places u on {2, 5} of that register, so both
    // sides are 64 by 64.
    const Mat full = reference_unitary(gates, 6);
    EXPECT_LT(diff_up_to_phase(embed(u, {2, 5}, 6), full), 1e-8);
    // No names: the synthesis as it comes.
    EXPECT_LT(diff_up_to_phase(u, reference_unitary(decompose(u, {}, {}).gate_operations(false), 2)), 1e-8);
}

TEST(DecomposeMatrix, Refusals)
{
    // Each refusal is checked by its exact message. Names are case-sensitive, so "cz" fails. Sides
    // 6 and 0 are both rejected as not a power of two. A side of 8 implies 3 qubits against the 2
    // given.
    expect_runtime_error([] { decompose(Mat::Identity(2, 2), {}, {"cz"}); }, "cz not supported by the basic_gates");
    expect_runtime_error([] { decompose(Mat::Zero(4, 2), {}, {"CZ"}); },
                         "decompose: The matrix must be a square matrix.");
    expect_runtime_error([] { decompose(Mat::Identity(6, 6), {}, {"CZ"}); },
                         "decompose: Matrix dimension must be a positive power of 2.");
    expect_runtime_error([] { decompose(Mat(0, 0), {}, {"CZ"}); },
                         "decompose: Matrix dimension must be a positive power of 2.");
    expect_runtime_error([] { decompose(Mat::Identity(8, 8), {0, 1}, {"CZ"}); },
                         "decompose: The number of qubits: 2,but the number corresponding to the matrix is 3");
    Mat not_unitary = Mat::Identity(4, 4);
    not_unitary(0, 1) = 1;
    // A non-unitary input is only required to throw std::runtime_error; its message is not
    // checked.
    EXPECT_THROW(decompose(not_unitary, {}, {"U3", "CZ"}), std::runtime_error);
}

TEST(DecomposeProgram, UnrollsTranslatesAndKeepsEveryOperation)
{
    QProg prog;
    // The three-control X and the daggered T must be unrolled and translated; the measurement must
    // come through untouched.
    prog << H(0) << X(3).control(Qubits{0, 1, 2}) << T(2).dagger() << QMeasure(3, 0);
    // Taken before decompose, so the reference is built from the original gates.
    const std::vector<QGate> input = prog.gate_operations();
    const QProg out = decompose(prog, {"U3", "CNOT"});
    const std::vector<QGate> gates = gates_of(out);
    expect_kinds_in(gates, {U3_GATE, CNOT_GATE}, "");
    for (const QGate& g : gates)
        EXPECT_LE(g.qubits_num(), 2u) << g.name();
    EXPECT_LT(diff_up_to_phase(reference_unitary(input, 4), reference_unitary(gates, 4)), 1e-8);
    ASSERT_FALSE(out.m_operations.empty());
    // The measurement is still the last operation of the output program.
    EXPECT_TRUE(std::holds_alternative<QMeasure>(out.m_operations.back()));

    // Kraus operations and loop programs stay where they were.
    const Karus noise(Qubits{0}, KarusMatrices{{1, 0, 0, 1}});
    QProg loop_body;
    loop_body << H(1) << CZ(0, 1);
    QProg loop;
    loop << loop_body;
    // Setting m_kind turns the nested program into a loop. decompose must keep it as one nested
    // program and translate inside it.
    loop.m_kind = QProg::kQWhileKind;
    QProg mixed;
    mixed << H(0) << noise << CNOT(0, 1) << loop << S(1);
    const QProg done = decompose(mixed, {"U3", "CZ"});
    // Encodes each top-level operation as K (Kraus), P (nested program) or g (anything else), so
    // their positions can be compared by index.
    std::vector<std::string> shape;
    for (const ProgOperation& op : done.m_operations)
        shape.push_back(std::holds_alternative<Karus>(op)   ? "K"
                        : std::holds_alternative<QProg>(op) ? "P"
                                                            : "g");
    ASSERT_EQ(std::count(shape.begin(), shape.end(), "K"), 1);
    ASSERT_EQ(std::count(shape.begin(), shape.end(), "P"), 1);
    const auto k = std::find(shape.begin(), shape.end(), "K") - shape.begin();
    const auto p = std::find(shape.begin(), shape.end(), "P") - shape.begin();
    // K before P, K not first because H(0) precedes it, and P not last because S(1) follows it. So
    // the translated gates stay on their own sides of both.
    EXPECT_LT(k, p);
    EXPECT_GT(k, 0);
    EXPECT_LT(p, long(shape.size()) - 1);
    const QProg& body = std::get<QProg>(done.m_operations[size_t(p)]);
    EXPECT_EQ(body.m_kind, QProg::kQWhileKind);
    expect_kinds_in(body.gate_operations(), {U3_GATE, CZ_GATE}, "loop body");
    EXPECT_LT(diff_up_to_phase(reference_unitary(loop.gate_operations(), 2), reference_unitary(body.gate_operations(), 2)),
              1e-8);

    try {
        // CNOT and Z admit no chain for some kind in prog. rfind at position 0 is a prefix test on
        // the message, and the basis is listed in the order given.
        decompose(prog, {"CNOT", "Z"});
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        const std::string m = e.what();
        EXPECT_EQ(m.rfind("Cannot convert to the current basic gates: no chain of rules takes ", 0), 0u) << m;
        EXPECT_NE(m.find(" into the basis [CNOT, Z]"), std::string::npos) << m;
    }
}

TEST(DecomposeCircuit, SynthesisesBlocksAndMergesRuns)
{
    std::mt19937_64 rng(31);
    // Ten random three-qubit circuits of 20 gates each, with no directives. A daggered doubly
    // controlled X is appended, so every trial also unrolls a three-qubit gate.
    for (int trial = 0; trial < 10; ++trial) {
        FuzzSpec spec;
        spec.qubits = 3;
        spec.gates = 20;
        spec.directives = false;
        std::vector<QGate> input = fuzz_circuit(spec, rng);
        input.push_back(X(2).control(Qubits{0, 1}).dagger());
        QCircuit circuit;
        for (const QGate& g : input)
            circuit << g;
        // Odd trials translate into U3 and CZ, even trials into RZ, X1 and CNOT.
        const std::vector<std::string> names = trial % 2 ? std::vector<std::string>{"U3", "CZ"}
                                                         : std::vector<std::string>{"RZ", "X1", "CNOT"};
        const std::vector<QGate> gates = decompose(circuit, names).gate_operations(false);
        expect_kinds_in(gates, kinds_of(names), "trial " + std::to_string(trial));
        EXPECT_LT(diff_up_to_phase(reference_unitary(input, 3), reference_unitary(gates, 3)), 1e-8) << trial;
    }
    // No names: every gate as the unrolling and the synthesis left it.
    QCircuit c;
    c << H(0) << T(0) << CNOT(0, 1);
    // With no names, only the matrix is checked, not the gate kinds.
    const std::vector<QGate> plain = decompose(c, {}).gate_operations(false);
    EXPECT_LT(diff_up_to_phase(reference_unitary(c.gate_operations(false), 2), reference_unitary(plain, 2)), 1e-8);
}

} // namespace
} // namespace Tavrin3
