/*
 * Checks generate_noise_prog, which copies a program and inserts the NoiseModel's errors after
 * each gate, returning a reference to a program held by the NoiseCircuit instance. In that copy,
 * Pauli errors appear as sampled gate circuits, Kraus errors as Karus operations, and measurements
 * carry readout tables. describe flattens that result into short text that the tests compare.
 * failure_with_line collects both the thrown text and standard error, since refusals report on
 * both. The cases cover readout tables, error placement, adjoints and controls of enclosing
 * circuits, dropped operations, reuse of the returned object, Pauli sampling frequencies and
 * refusals.
 */
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "Core/Noise/NoiseCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Utils/RandomEngine.h"

using namespace Tavrin3;

namespace {

/// Text of one operation: gates as "~H(c1 0)" (adjoint mark, controls, targets),
/// error circuits as "[X0 Z1]", Kraus operations as "K(q..)xN", measurements
/// as "M q>c".
std::string describe_gate(const QGate& g)
{
    std::string s = (g.is_dagger() ? "~" : "") + g.name() + "(";
    for (auto q : g.control_qubits())
        s += "c" + std::to_string(q) + " ";
    for (size_t i = 0; i < g.target_qubits().size(); ++i)
        s += (i ? " " : "") + std::to_string(g.target_qubits()[i]);
    return s + ")";
}

// Nested circuits are shown one level deep, each element by its name and first target. Any other
// operation shows as "P".
std::string describe(const QProg& prog)
{
    std::string s;
    for (const auto& op : prog.m_operations) {
        std::string e;
        if (const auto* g = std::get_if<QGate>(&op)) {
            e = describe_gate(*g);
        } else if (const auto* c = std::get_if<QCircuit>(&op)) {
            e = "[";
            for (size_t i = 0; i < c->m_operations.size(); ++i) {
                const auto& gate = std::get<QGate>(c->m_operations[i]);
                e += (i ? " " : "") + gate.name() + std::to_string(gate.target_qubits()[0]);
            }
            e += "]";
        } else if (const auto* k = std::get_if<Karus>(&op)) {
            e = "K(";
            for (size_t i = 0; i < k->qubits().size(); ++i)
                e += (i ? " " : "") + std::to_string(k->qubits()[i]);
            e += ")x" + std::to_string(k->karus_matrices().size());
        } else if (const auto* m = std::get_if<QMeasure>(&op)) {
            e = "M" + std::to_string(m->get_qubit()) + ">" + std::to_string(m->get_cbit());
        } else {
            e = "P";
        }
        s += (s.empty() ? "" : " ") + e;
    }
    return s;
}

const QMeasure& measure_at(const QProg& prog, size_t index)
{
    // at() throws on an index past the end, and std::get throws if that operation is not a
    // measurement.
    return std::get<QMeasure>(prog.m_operations.at(index));
}

// Returns the runtime_error's text, or "<no failure>" when f returns normally, paired with what f
// wrote to standard error.
template <class F>
std::pair<std::string, std::string> failure_with_line(F&& f)
{
    testing::internal::CaptureStderr();
    std::string text = "<no failure>";
    try {
        f();
    } catch (const std::runtime_error& e) {
        text = e.what();
    }
    return {text, testing::internal::GetCapturedStderr()};
}

} // namespace

TEST(NoiseCircuit, ReadOutTablesFollowTheMeasuredQubit)
{
    QProg prog;
    // QMeasure(2, 0) measures qubit 2 into bit 0.
    prog << H(0) << CNOT(0, 2) << QMeasure(2, 0) << QMeasure(3, 1);
    NoiseModel model;
    const ReadOutTable own{{0.9, 0.1}, {0.2, 0.8}};
    model.add_read_out_error(own, 2);

    const QProg& noisy = generate_noise_prog(prog, model);
    EXPECT_EQ(describe(noisy), "H(0) CNOT(0 2) M2>0 M3>1");
    EXPECT_EQ(measure_at(noisy, 2).get_read_out_probs(), own);
    // A qubit with no configured table gets the identity table.
    EXPECT_EQ(measure_at(noisy, 3).get_read_out_probs(), (ReadOutTable{{1, 0}, {0, 1}}));

    const ReadOutTable everywhere{{0.97, 0.03}, {0.04, 0.96}};
    model.add_all_qubit_read_out_error(everywhere);
    const QProg& again = generate_noise_prog(prog, model);
    // The table set for qubit 2 outranks the all-qubit table, which reaches only qubit 3.
    EXPECT_EQ(measure_at(again, 2).get_read_out_probs(), own);
    EXPECT_EQ(measure_at(again, 3).get_read_out_probs(), everywhere);
}

TEST(NoiseCircuit, EveryGateIsFollowedByItsErrors)
{
    NoiseModel model;
    model.add_all_qubit_quantum_error(pauli_x_error(1.0), H_GATE);
    // Both errors added for X on qubit 1 are kept in the order added, while X(0) gets none.
    model.add_quantum_error(amplitude_damping_error(0.2), X_GATE, {1});
    model.add_quantum_error(amplitude_damping_error(0.3), X_GATE, {1});
    // The list {0, 1} matches CNOT(1, 0), whose Z errors follow in gate order as Z1 Z0. CNOT(1, 2)
    // matches nothing.
    model.add_quantum_error(pauli_z_error(1.0), CNOT_GATE, {0, 1});
    model.add_all_qubit_quantum_error(
        amplitude_damping_error(0.1).tensor(amplitude_damping_error(0.1)), CZ_GATE);

    QProg prog;
    prog << H(2) << X(1) << X(0) << CNOT(1, 0) << CNOT(1, 2) << CZ(3, 4);
    const QProg& noisy = generate_noise_prog(prog, model);
    // Pauli errors become sampled circuits on the gate's own qubits (a one-qubit
    // error on both qubits of a pair), Kraus errors Kraus operations.
    EXPECT_EQ(describe(noisy), "H(2) [X2] X(1) K(1)x2 K(1)x2 X(0) CNOT(1 0) [Z1 Z0] CNOT(1 2) "
                               "CZ(3 4) K(4 3)x4");
    // Index 3 is the first K after H(2), [X2] and X(1), and it holds the first error added (gamma
    // 0.2).
    const auto& kraus = std::get<Karus>(noisy.m_operations[3]);
    EXPECT_EQ(kraus.karus_matrices(), amplitude_damping_error(0.2).karus_matrices());
}

TEST(NoiseCircuit, AdjointAndControlsOfEnclosingCircuitsReachTheGates)
{
    QCircuit inner;
    inner << S(0) << RX(1, 0.5);
    QProg prog;
    // The adjoint reverses the circuit and adjoints each gate, giving ~RX(1) ~S(0). control({5})
    // adds qubit 5 to each gate, and only the S gates draw errors.
    prog << inner.dagger() << inner.control({5}) << S(2).control({4});
    NoiseModel model;
    model.add_all_qubit_quantum_error(pauli_x_error(1.0), S_GATE);

    const QProg& noisy = generate_noise_prog(prog, model);
    // The lookup takes the gate's own qubits, controls first: S controlled by
    // 4 draws on qubits 4 and 2.
    EXPECT_EQ(describe(noisy),
              "~RX(1) ~S(0) [X0] S(c5 0) [X5 X0] RX(c5 1) S(c4 2) [X4 X2]");
}

TEST(NoiseCircuit, BarrierEchoAndIdleAreLeftOut)
{
    QProg prog;
    prog << BARRIER({0, 1}) << ECHO(0) << IDLE(1, 20) << H(1);
    // With an empty model, only H(1) survives.
    const QProg& noisy = generate_noise_prog(prog, NoiseModel());
    EXPECT_EQ(describe(noisy), "H(1)");
}

TEST(NoiseCircuit, SameObjectRebuiltOnEveryCall)
{
    QProg first, second;
    first << H(0);
    second << X(1) << Y(2);
    const QProg& a = generate_noise_prog(first, NoiseModel());
    EXPECT_EQ(describe(a), "H(0)");
    const QProg& b = generate_noise_prog(second, NoiseModel());
    // Both calls return the same object, and the second call overwrites what the first returned,
    // so a caller must copy the result before calling again.
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(describe(a), "X(1) Y(2)");
    EXPECT_EQ(&NoiseCircuit::get_instance().m_prog, &a);
}

TEST(NoiseCircuit, PauliErrorFrequenciesOverShots)
{
    // The fixed seed makes the 20000 draws repeat exactly from run to run.
    Utils::seed_random_engines(99);
    const double p = 0.3;
    NoiseModel model;
    model.add_all_qubit_quantum_error(pauli_x_error(p), H_GATE);
    model.add_quantum_error(depolarizing_error(0.8), CNOT_GATE, {0, 1});
    QProg prog;
    prog << H(0) << CNOT(1, 0);

    const int shots = 20000;
    int with_x = 0;
    int letters[2][4] = {};
    const std::string alphabet = "XYZ";
    for (int shot = 0; shot < shots; ++shot) {
        const QProg& noisy = generate_noise_prog(prog, model);
        // Four operations: H, its error circuit, CNOT, and its error circuit.
        ASSERT_EQ(noisy.m_operations.size(), 4u);
        with_x += !std::get<QCircuit>(noisy.m_operations[1]).m_operations.empty();
        bool seen[2] = {false, false};
        for (const auto& op : std::get<QCircuit>(noisy.m_operations[3]).m_operations) {
            const auto& g = std::get<QGate>(op);
            // Slot 0 counts qubit 1 (the control) and slot 1 qubit 0. Index 3 counts shots where a
            // slot drew no letter.
            const int slot = g.target_qubits()[0] == 1 ? 0 : 1;
            seen[slot] = true;
            ++letters[slot][alphabet.find(g.name()[0])];
        }
        for (int slot = 0; slot < 2; ++slot)
            letters[slot][3] += !seen[slot];
    }
    auto within_5_sigma = [&](int count, double prob) {
        // A binomial five-sigma bound: for p = 0.3 over 20000 shots, the mean is 6000 and sigma is
        // sqrt(4200) ≈ 64.8, so counts within about 324 of 6000 pass.
        return std::abs(count - shots * prob) <= 5 * std::sqrt(shots * prob * (1 - prob));
    };
    EXPECT_TRUE(within_5_sigma(with_x, p)) << with_x;
    // Each qubit of the CNOT draws its own letter from the error's map.
    for (int slot = 0; slot < 2; ++slot) {
        // Depolarizing with 0.8 gives each Pauli 0.8 / 4 = 0.2 and no error 1 - 3 * 0.2 = 0.4 per
        // qubit.
        for (int letter = 0; letter < 3; ++letter)
            EXPECT_TRUE(within_5_sigma(letters[slot][letter], 0.2)) << slot << letter;
        EXPECT_TRUE(within_5_sigma(letters[slot][3], 0.4)) << slot;
    }
    // Unseeding keeps the fixed sequence from reaching later tests.
    Utils::unseed_random_engines();
}

TEST(NoiseCircuit, RefusesWhatANoisyCopyCannotHold)
{
    const std::string base_line = "QProgProcessor 37 get_cbit_vals must be implemented by subclass.\n";

    QProg with_kraus;
    // A Karus operation already in the input is refused, and the standard-error line names
    // process_karus.
    with_kraus << H(0) << Karus({0}, amplitude_damping_error(0.1).karus_matrices());
    EXPECT_EQ(failure_with_line([&] { generate_noise_prog(with_kraus, NoiseModel()); }),
              std::make_pair(std::string("must be implemented by subclass."),
                             std::string("QProgProcessor 26 process_karus must be implemented by subclass.\n")));

    // Branch and loop programs given directly are refused like nested ones.
    auto loop = std::make_shared<QWhileNode>();
    loop->m_cbits = {0};
    loop->m_body = {H(0)};
    // A QWHILE program given directly, and below the same program nested after X(0), both give the
    // cbit-value refusal line.
    const QProg qwhile = QProg::from_qprog_qwhilenode(loop);
    EXPECT_EQ(failure_with_line([&] { generate_noise_prog(qwhile, NoiseModel()); }),
              std::make_pair(std::string("must be implemented by subclass."), base_line));
    QProg nested;
    nested << X(0) << qwhile;
    EXPECT_EQ(failure_with_line([&] { generate_noise_prog(nested, NoiseModel()); }),
              std::make_pair(std::string("must be implemented by subclass."), base_line));

    auto opener = std::make_shared<QIFNode>();
    opener->m_node_kind = QIFNode::kElse;
    // Builds an if/else program through the branch API and finishes it before use.
    QProg qif = QProg::from_qprog_qifnode(opener);
    QProg body;
    body << X(1);
    qif.add_condition_branch(CBitConditionExpression({0}), body);
    qif.add_condition_branch(CBitConditionExpression::else_condition(), body);
    qif.finished_branch();
    EXPECT_EQ(failure_with_line([&] { generate_noise_prog(qif, NoiseModel()); }),
              std::make_pair(std::string("must be implemented by subclass."), base_line));

    // A one-qubit Kraus error cannot act on a controlled gate's two qubits.
    NoiseModel model;
    model.add_all_qubit_quantum_error(amplitude_damping_error(0.1), H_GATE);
    QProg controlled;
    controlled << H(0).control({1});
    // Only the message is compared here.
    EXPECT_EQ(failure_with_line([&] { generate_noise_prog(controlled, model); }).first,
              "karus matrices on 1 qubit(s) do not fit 2 qubit(s).");

    // The next call starts afresh.
    QProg plain;
    plain << H(3);
    // After the refusals, a plain program again compiles to H(3) alone.
    EXPECT_EQ(describe(generate_noise_prog(plain, NoiseModel())), "H(3)");
}
