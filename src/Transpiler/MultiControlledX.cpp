/*
 * Builds controlled-X networks from H, T, T adjoint, U1 and CNOT. The networks are a 15-gate
 * Toffoli, a three-control X whose gates come from c3x_network callbacks, and an X with k controls
 * that borrows k - 2 dirty ancillas. The dirty-ancilla circuit calls the Toffoli and three-control
 * builders for small k. apply_dagger_step turns a gate list built for the plain gate into the list
 * for its adjoint.
 */
#include <algorithm>
#include <cmath>

#include "Core/QuantumCircuit/C3XNetwork.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/MultiControlled.h"
#include "Utils/Failure.h"
#include "Utils/MathConstants.h"

namespace Tavrin3 {

namespace {

QGate t_dagger(uint64_t q) { return T(q).dagger(); }

} // namespace

void apply_dagger_step(const QGate& gate, std::vector<QGate>& gates)
{
    // A plain gate leaves the list untouched. Otherwise each gate is made adjoint and the order
    // reversed, because (AB) adjoint is B adjoint times A adjoint.
    if (!gate.is_dagger())
        return;
    for (auto& g : gates)
        g.dagger_in_place();
    std::reverse(gates.begin(), gates.end());
}

std::vector<QGate> toffoli_network(uint64_t c0, uint64_t c1, uint64_t t)
{
    // Controls c0 and c1, target t. It uses six CNOTs, and its last five gates act only on the
    // controls.
    return {H(t),         CNOT(c1, t), t_dagger(t), CNOT(c0, t),  T(t),
            CNOT(c1, t),  t_dagger(t), CNOT(c0, t), T(c1),        T(t),
            H(t),         CNOT(c0, c1), T(c0),      t_dagger(c1), CNOT(c0, c1)};
}

QCircuit c3x_circuit(const Qubits& q)
{
    if (q.size() != 4)
        TAVRIN_FAIL("c3x_circuit",
                       failure_message("the three-control X needs four qubits, got ", q.size(), "."));
    QCircuit c;
    // The three callbacks record H, U1 and CNOT in the order c3x_network calls them.
    c3x_network(
        q[0], q[1], q[2], q[3], [&](uint64_t t) { c << H(t); }, [&](uint64_t t, double angle) { c << U1(t, angle); },
        [&](uint64_t control, uint64_t t) { c << CNOT(control, t); });
    return c;
}

QCircuit mcx_dirty_ancilla_circuit(int32_t k, const Qubits& controls, const Qubits& ancillas, uint64_t t)
{
    if (k < 1 || size_t(k) != controls.size())
        TAVRIN_FAIL("mcx_dirty_ancilla_circuit", "Decompose error!!!!!!!!");
    // Only k of 4 or more borrows ancillas; k of 1 to 3 ignores the ancilla list.
    if (k >= 4 && ancillas.size() < size_t(k) - 2)
        TAVRIN_FAIL("mcx_dirty_ancilla_circuit",
                       failure_message("X with ", k, " controls borrows ", k - 2, " ancillas, got ",
                                       ancillas.size(), "."));
    QCircuit c;
    if (k == 1) {
        c << CNOT(controls[0], t);
        return c;
    }
    if (k == 2) {
        for (auto& g : toffoli_network(controls[0], controls[1], t))
            c << std::move(g);
        return c;
    }
    if (k == 3) {
        c << c3x_circuit({controls[0], controls[1], controls[2], t});
        return c;
    }
    const Qubits& C = controls;
    const Qubits& A = ancillas;
    const size_t K = size_t(k);
    // Chain of targets: t, then the ancillas from the last borrowed one down.
    Qubits chain{t};
    // Example K = 5: chain is {t, A[2], A[1], A[0]}, one target for each of the K - 1 action
    // steps.
    for (size_t i = 1; i + 1 < K; ++i)
        chain.push_back(A[K - 2 - i]);
    // The action and reset sequences run twice.
    for (int repeat = 0; repeat < 2; ++repeat) {
        // Action part.
        for (size_t i = 0; i + 1 < K; ++i) {
            const uint64_t x = chain[i];
            // The first step is a full Toffoli onto t, the middle steps are half networks using
            // one control and the next ancilla, and the last step uses C[0] and C[1].
            if (i + 3 <= K && i == 0) {
                for (auto& g : toffoli_network(C[K - 1], A[K - 3], x))
                    c << std::move(g);
            } else if (i + 3 <= K) {
                c << H(x) << T(x) << CNOT(C[K - 1 - i], x) << t_dagger(x) << CNOT(A[K - 3 - i], x);
            } else {
                c << H(x) << T(x) << CNOT(C[0], x) << t_dagger(x) << CNOT(C[1], x) << T(x)
                  << CNOT(C[0], x) << t_dagger(x) << H(x);
            }
        }
        // Reset part.
        for (size_t i = 0; i + 4 <= K; ++i)
            c << CNOT(A[i], A[i + 1]) << T(A[i + 1]) << CNOT(C[i + 2], A[i + 1]) << t_dagger(A[i + 1])
              << H(A[i + 1]);
    }
    return c;
}

} // namespace Tavrin3
