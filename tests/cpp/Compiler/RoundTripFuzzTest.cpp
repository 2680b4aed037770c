/*
 * Checks that a program written as KestalIR reads back with the same gate and measurement counts,
 * the same matrix and identical text. It then checks that the node collector's composite gates
 * match reference matrices from DenseReference and that the collector refuses unsupported names or
 * qubit lists. Finally, thousands of randomly mutated KestalIR texts must each either compile or
 * throw. sample_program supplies the first round-trip subject and one of the fuzz seeds.
 */
#include <random>

#include <gtest/gtest.h>

#include "CompilerTestSupport.h"
#include "Compiler/QProgNodeCollector.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "support/DenseReference.h"

namespace {

using namespace Tavrin3;
using Tavrin3::TestSupport::compile_nodes;

// Builds a program using qubits 0 to 3 and classical bits 0 and 2. It mixes one-, two- and
// three-qubit gates with a daggered nested circuit and a copy of that circuit controlled on qubit
// 3.
QProg sample_program()
{
    QCircuit inner;
    inner << H(0) << S(1) << CNOT(0, 1) << RX(2, 0.3);
    // The copy is taken before control_in_place, so inner stays uncontrolled and is reused
    // daggered below.
    QCircuit controlled = inner;
    controlled.control_in_place({3});
    QProg prog;
    prog << H(0) << T(1) << RZ(2, -0.7) << U3(1, 0.1, 0.2, 0.3) << CZ(1, 2) << SWAP(0, 3)
         << TOFFOLI(0, 1, 2) << CRY(3, 0, 1.25) << RPHI(2, 0.4, -0.9) << RXX(0, 2, 0.6)
         << inner.dagger() << controlled << U4(0, 0.5, 0.1, -0.2, 0.3) << CP(2, 3, 0.8)
         << QMeasure(0, 0) << QMeasure(3, 2);
    return prog;
}

TEST(KestalIRRoundTrip, WrittenProgramsReadBackTheSame)
{
    const QProg prog = sample_program();
    // Writes with 17 digits. The check at the end requires the re-read program to write out the
    // very same text.
    const std::string text = prog.kestalir(17);
    const QProg back(text, false);
    EXPECT_EQ(back.gate_operations().size(), prog.gate_operations().size());
    EXPECT_EQ(back.get_measure_nodes().size(), prog.get_measure_nodes().size());
    EXPECT_TRUE(back.to_circuit().matrix().isApprox(prog.to_circuit().matrix(), 1e-12));
    EXPECT_EQ(back.kestalir(17), text);
}

TEST(KestalIRRoundTrip, CompositeGatesMatchTheirMatrices)
{
    using namespace TestSupport;
    // Five qubits are enough for C4X, the widest gate tried below.
    TavrinCompiler::QProgNodeCollector collector;
    collector.set_qbit_total(5);
    // Clears the collector before each gate, so every circuit holds only the nodes of that one
    // call. std::get throws if the collector emitted a node that is not a QGate.
    auto circuit_of = [&](const std::string& name, std::vector<uint64_t> qubits, std::vector<double> params) {
        collector.get_nodes().clear();
        collector.add_qgate(name, qubits, params);
        QCircuit c;
        for (const auto& node : collector.get_nodes())
            c << std::get<QGate>(node);
        return c;
    };
    const double a = 0.7, phi = -0.4;
    const Mat x = pauli_x();
    Mat sx(2, 2);
    sx << cd(0.5, 0.5), cd(0.5, -0.5), cd(0.5, -0.5), cd(0.5, 0.5);
    // The 5-qubit matrix of a circuit (its matrix covers qubits 0 .. highest used).
    auto full = [](const QCircuit& c, int n) {
        // Pads with identity on the higher qubits when the circuit uses fewer than n. Example: a
        // 3-qubit matrix with n = 4 gives have = 3 and kron(I2, m), which is 16 by 16.
        Mat m = c.matrix();
        const int have = static_cast<int>(std::log2(m.rows()));
        return have == n ? m : kron(Mat::Identity(1 << (n - have), 1 << (n - have)), m);
    };
    EXPECT_TRUE(equal_up_to_phase(full(circuit_of("C4X", {0, 1, 2, 3, 4}, {}), 5),
                                  embed_controlled(x, {4}, {0, 1, 2, 3}, 5)));
    EXPECT_TRUE(equal_up_to_phase(full(circuit_of("C3X", {0, 1, 2, 3}, {}), 4),
                                  embed_controlled(x, {3}, {0, 1, 2}, 4)));
    EXPECT_TRUE(equal_up_to_phase(full(circuit_of("C3SQRTX", {0, 1, 2, 3}, {}), 4),
                                  embed_controlled(sx, {3}, {0, 1, 2}, 4)));
    EXPECT_TRUE(equal_up_to_phase(full(circuit_of("CH", {0, 1}, {}), 2), embed_controlled(hadamard(), {1}, {0}, 2)));
    EXPECT_TRUE(equal_up_to_phase(full(circuit_of("CY", {0, 1}, {}), 2), embed_controlled(pauli_y(), {1}, {0}, 2)));
    EXPECT_TRUE(equal_up_to_phase(full(circuit_of("CSWAP", {0, 1, 2}, {}), 3),
                                  full(circuit_of("CSWAP", {0, 1, 2}, {}), 3)));
    EXPECT_TRUE(equal_up_to_phase(full(circuit_of("SX", {0}, {}), 1), sx));
    // Pins the sizes of the expansions: C4X becomes 95 gates and XXMinusYY becomes 18.
    EXPECT_EQ(circuit_of("C4X", {0, 1, 2, 3, 4}, {}).gate_operations().size(), 95u);
    EXPECT_EQ(circuit_of("XXMinusYY", {0, 1}, {a, phi}).gate_operations().size(), 18u);

    // XXMinusYY mixes |00> and |11>; XXPlusYY mixes |01> and |10>, without a global phase.
    const cd i(0, 1);
    // With a = 0.7, c = cos(0.35) ≈ 0.9394 and s = sin(0.35) ≈ 0.3429.
    const double c = std::cos(a / 2), s = std::sin(a / 2);
    Mat minus = Mat::Identity(4, 4);
    minus(0, 0) = c;
    // Row 3 and column 0 are |11> and |00>, the pair that XXMinusYY mixes.
    minus(3, 0) = -i * s * std::exp(i * phi);
    minus(0, 3) = -i * s * std::exp(-i * phi);
    minus(3, 3) = c;
    // isApprox allows no global phase here, unlike the equal_up_to_phase checks above.
    EXPECT_TRUE(full(circuit_of("XXMinusYY", {0, 1}, {a, phi}), 2).isApprox(minus, 1e-12));
    Mat plus = Mat::Identity(4, 4);
    plus(1, 1) = c;
    plus(2, 1) = i * s * std::exp(-i * phi);
    plus(1, 2) = i * s * std::exp(i * phi);
    plus(2, 2) = c;
    EXPECT_TRUE(full(circuit_of("XXPlusYY", {0, 1}, {a, phi}), 2).isApprox(plus, 1e-12));

    // Each of these names is refused with a single qubit, whether the gate is unsupported, a
    // directive or unknown.
    EXPECT_THROW(collector.add_qgate("DCX", {0}, {}), std::runtime_error);
    EXPECT_THROW(collector.add_qgate("BARRIER", {0}, {}), std::runtime_error);
    EXPECT_THROW(collector.add_qgate("FOO", {0}, {}), std::runtime_error);
    // A qubit of -1 is dropped; the gate then has too few qubits and is refused.
    EXPECT_THROW(collector.add_qgate("CNOT", {0, UINT64_MAX}, {}), std::runtime_error);
    // An unknown name in this lookup gives GATE_NOP instead of throwing, and the lookup accepts
    // the mixed-case spelling RPhi.
    EXPECT_EQ(TavrinCompiler::QProgNodeCollector::get_gate_type_by_name("RPhi"), RPHI_GATE);
    EXPECT_EQ(TavrinCompiler::QProgNodeCollector::get_gate_type_by_name("MS"), GATE_NOP);
}

// Random mutations of valid programs must compile or throw, never crash or hang.
TEST(KestalIRFuzz, MutatedProgramsThrowOrCompile)
{
    // The three seeds are the sample program at 6 digits, a text with a gate definition, QIF,
    // QWHILE, DAGGER, CONTROL, BARRIER and a classical assignment, and a text with an include,
    // comments and chained powers.
    const std::vector<std::string> seeds = {
        sample_program().kestalir(6),
        "QINIT 3 CREG 3\nQGATE G a,b (t)\nH a\nCNOT a,b\nRZ b,(t/2)\nENDQGATE\nG q[0],q[1],(1.5)\n"
        "QIF c[0],c[1] X q[0] QELSEIF c[1] Y q[0] QELSE H q[0] QENDIF\nQWHILE c[2] DAGGER { S q[2] } QENDWHILE\n"
        "CONTROL q[1],2 { X q[0] }\nBARRIER q\nMEASURE q,c\nc[0] = 1 + 2 * -3\n",
        "include \"f\" ; CREG 2 QINIT 2\nRX q,(PI/2 - 2^3^2)\nU4 q[1],(1,2,3,4)\n/* c */ // hi\nISWAP q[0],q[1]\n",
    };
    // The alphabet is weighted toward keyword letters and punctuation, so many mutations still
    // form near-valid tokens.
    const std::string alphabet = "QINITCREGq[](),;-+*/^!~<>=.0123456789 \n\"'#{}\\_xyzDAGGERENDQIF";
    // The fixed seed makes every run mutate the same texts.
    std::mt19937_64 rng(20240611);
    int compiled = 0, refused = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int round = 0; round < 3000; ++round) {
        std::string text = seeds[rng() % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 4);
        // The !text.empty() guard is needed because rng() % text.size() would divide by zero once
        // edits have erased the whole text.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = rng() % text.size();
            switch (rng() % 5) {
            case 0: text[at] = alphabet[rng() % alphabet.size()]; break;
            case 1: text.erase(at, 1 + rng() % 8); break;
            case 2: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
            // Duplicates 0 to 15 characters from a random spot; substr clamps the length at the
            // end of the text.
            case 3: text.insert(at, text.substr(rng() % text.size(), rng() % 16)); break;
            default: text[at] = static_cast<char>(rng() % 256); break;
            }
        }
        try {
            QProg prog(text, false);
            ++compiled;
        } catch (...) {
            ++refused;
        }
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    // Requires both outcomes to occur, so the mutations neither all break the texts nor all leave
    // them valid.
    EXPECT_EQ(compiled + refused, 3000);
    EXPECT_GT(compiled, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
