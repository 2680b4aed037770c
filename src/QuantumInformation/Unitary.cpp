/*
 * Builds the unitary of a circuit or gate as a ComplexMatrix, by two routes. The circuit-only
 * constructor simulates: column j is the output state when basis state j is run through the
 * circuit, and columns are computed in parallel. The constructors that take a qubit order work
 * algebraically. from_gate expands each gate's matrix onto that order, and from_circuit multiplies
 * these matrices in gate order. Errors are thrown as std::runtime_error with the message pieces
 * joined.
 */
#include "QuantumInformation/Unitary.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QubitLimit.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Utils/Failure.h"
#include "Utils/ParallelFor.h"

namespace Tavrin3::QuantumInformation {

namespace {

using cd = std::complex<double>;

// Largest unitary built by simulation: its dense form holds 4^14 complex doubles (4 GiB).
constexpr uint64_t kMaxUnitaryQubits = 14;

// Joins the pieces in order into one message and throws it as std::runtime_error.
[[noreturn]] void raise(std::initializer_list<std::string> pieces)
{
    std::ostringstream ss;
    for (const auto& p : pieces)
        ss << p;
    throw std::runtime_error(ss.str());
}

[[noreturn]] void raise_empty_order()
{
    raise({"\nError: ", "\t<Code Pos> : Unitary Unitary::Unitary\n",
           "\t<Requirement>: The input all_qbits_with_order.size() shuldn't be 0.\n",
           "\t<Problem>:Here, all_qbits_with_order.size() == 0.\n"});
}

// Square matrix of the given kind with 1 on the diagonal; the other entries are whatever the
// ComplexMatrix constructor leaves.
ComplexMatrix identity(size_t dim, int32_t kind)
{
    ComplexMatrix m(dim, dim, kind);
    for (size_t i = 0; i < dim; ++i)
        m.set(i, i, 1.0);
    return m;
}

// Copies entry by entry, column by column, so the result keeps Eigen's shape whatever
// ComplexMatrix stores internally.
ComplexMatrix from_eigen(const Eigen::MatrixXcd& e, int32_t kind)
{
    ComplexMatrix m(static_cast<size_t>(e.rows()), static_cast<size_t>(e.cols()), kind);
    for (Eigen::Index j = 0; j < e.cols(); ++j)
        for (Eigen::Index i = 0; i < e.rows(); ++i)
            m.set(static_cast<size_t>(i), static_cast<size_t>(j), e(i, j));
    return m;
}

} // namespace

// The unitary is built by simulation over every qubit index up to the highest one the circuit
// uses, so dim is 2^n; for example, n = 3 gives an 8x8 matrix and eight simulations.
Unitary::Unitary(const QCircuit& circuit, SystemType, size_t max_workers)
{
    m_kind = UNITARY_MATRIX;
    const Qubits qubits = circuit.qubits();
    const uint64_t n =
        qubits.empty() ? 0 : qubit_count_through(*std::max_element(qubits.begin(), qubits.end()), "Unitary");
    if (n > kMaxUnitaryQubits)
        TAVRIN_FAIL("Unitary", failure_message("the unitary of a circuit on ", n, " qubits is too large."));
    // A circuit with no qubits gives the 1x1 matrix [1].
    const size_t dim = size_t(1) << n;
    reset(dim, dim);
    if (n == 0) {
        set(0, 0, 1.0);
        return;
    }

    // Columns are handed out one at a time to a bounded pool; the calling
    // thread is one of the workers. Each worker owns its program copy and its
    // machine per column, and writes only the columns it took.
    const QProg prog(circuit);
    // One program copy per worker, indexed by the worker number parallel_for passes, so no QProg
    // is shared between threads.
    std::vector<QProg> copies(parallel_worker_count(max_workers, dim), prog);
    // Entry (i, j) sits at j*dim + i, so each column is one contiguous block and workers on
    // different columns never write the same memory.
    cd* const columns = data();
    parallel_for(dim, max_workers, [&](size_t j, size_t worker) {
        // U applied to basis vector e_j is column j of U, so simulating e_j yields that column
        // directly.
        std::vector<cd> basis(dim, cd(0)), out;
        basis[j] = 1.0;
        evolve_cols(copies[worker], basis, out);
        // out.at throws if the simulator returns fewer than dim amplitudes, instead of reading
        // past the end.
        for (size_t i = 0; i < dim; ++i)
            columns[j * dim + i] = out.at(i);
    });
}

Unitary::Unitary(std::vector<size_t> order, const QGate& gate, SystemType type)
{
    if (order.empty())
        raise_empty_order();
    static_cast<ComplexMatrix&>(*this) = from_gate(order, gate, type);
    // Set after the assignment, so the kind ends as UNITARY_MATRIX whatever the assigned matrix
    // carried.
    m_kind = UNITARY_MATRIX;
}

Unitary::Unitary(std::vector<size_t> order, const QCircuit& circuit, SystemType type)
{
    if (order.empty())
        raise_empty_order();
    static_cast<ComplexMatrix&>(*this) = from_circuit(order, circuit, type);
    m_kind = UNITARY_MATRIX;
}

// A fresh machine per call starts from `initial`, runs the program once under an empty noise
// model, and returns the final amplitudes in `out`.
void Unitary::evolve_cols(QProg& prog, const std::vector<cd>& initial, std::vector<cd>& out)
{
    CPUQVM<double> machine;
    // The unitary is that of the circuit as given: no regrouping of its gates.
    machine.set_block_prepass(false);
    machine.init_state(initial);
    machine.run(prog, 1, NoiseModel());
    out = machine.result().m_amplitudes;
}

// Throws unless every qubit of the gate appears in `order`. A barrier becomes the identity over
// its qubits, and a gate with a matrix and at least one target uses that matrix. The result is
// then placed onto `order` by convert.
ComplexMatrix Unitary::from_gate(std::vector<size_t>& order, const QGate& gate, SystemType)
{
    const Qubits listed = gate.qubits();
    for (uint64_t q : listed)
        if (std::find(order.begin(), order.end(), q) == order.end())
            raise({"\nError:\n", "\t<Code Pos>Unitary Unitary::from_gate\n",
                   "\t<Requstment>qgate's qbits must be in all_qbits_with_order.\n",
                   "\t<Problem>Here,some qbits of qgate aren't in all_qbits_with_order..\n"});
    const GateType type = gate.gate_type();
    ComplexMatrix m;
    if (type == BARRIER_GATE) {
        m = identity(size_t(1) << listed.size(), FILLED_MATRIX);
    } else if (gate_traits(type).has_matrix && gate_traits(type).targets != 0) {
        // The whole unitary with controls and adjoint applied, lowest qubit least significant.
        m = from_eigen(gate.matrix(true), FILLED_MATRIX);
    } else {
        raise({"\nError: ", "\t<Code Pos> : Unitary Unitary::from_gate\n",
               "\t<Problem>:Don't support the GateType with enum val :", std::to_string(static_cast<int>(type)),
               "\n"});
    }
    // convert wants the gate's first qubit most significant: the highest first.
    std::vector<size_t> descending(listed.begin(), listed.end());
    // For example, a gate on qubits {0, 2} gives {2, 0}, so qubit 2 is the most significant bit of
    // its matrix.
    std::sort(descending.begin(), descending.end(), std::greater<size_t>());
    return ComplexMatrix::convert(m, descending, order);
}

// For gates g1..gk the result is Uk...U2*U1, so the first gate acts first; a circuit without gates
// gives the identity on 2^order.size() dimensions.
ComplexMatrix Unitary::from_circuit(std::vector<size_t>& order, const QCircuit& circuit, SystemType type)
{
    if (order.empty())
        raise({"\nError:\n", "\t<Code Pos>Unitary Unitary::from_circuit\n",
               "\t<Requstment>all_qbits_with_order.size() shuldn't be 0\n",
               "\t<Problem>Here,all_qbits_with_order.size() == 0.\n"});
    const std::vector<QGate> gates = circuit.gate_operations(false);
    if (gates.empty())
        return identity(size_t(1) << order.size(), FILLED_MATRIX);
    // The 0x0 matrix marks that no gate has been taken yet.
    ComplexMatrix acc(0, 0, COMPUTED_MATRIX);
    for (const auto& g : gates) {
        const ComplexMatrix op = from_gate(order, g, type);
        if (op.row_total() == 0)
            raise({"\nError:\n", "\t<Code Pos>Unitary Unitary::from_circuit\n",
                   "\t<Requstment>qcircuit's qbits must be in all_qbits_with_order.\n",
                   "\t<Problem>Here,some qbits of qcircuit aren't in all_qbits_with_order..\n"});
        // The first gate's matrix is taken as is; each later one multiplies the product from the
        // left.
        acc = acc.row_total() == 0 ? op : op.matrix_multply_on_left(acc);
    }
    return acc;
}

// Returns 0 both for a circuit without gates and for one whose gates use only qubit 0.
size_t Unitary::get_circuit_max_qbit_idx(const QCircuit& circuit)
{
    size_t top = 0;
    for (const auto& g : circuit.gate_operations(false))
        for (uint64_t q : g.qubits())
            top = std::max<size_t>(top, q);
    return top;
}

ComplexMatrix Unitary::matrix_from_gate(const QGate& gate)
{
    // Passes false, unlike from_gate's true, to gate.matrix.
    return from_eigen(gate.matrix(false), FILLED_MATRIX);
}

// Identity on basis states 0 to 5, with 6 (110) and 7 (111) swapped: the lowest bit flips only
// when both higher bits are 1.
ComplexMatrix Unitary::toffoli_matrix()
{
    ComplexMatrix m(8, 8, FILLED_MATRIX);
    for (size_t i = 0; i < 6; ++i)
        m.set(i, i, 1.0);
    m.set(6, 7, 1.0);
    m.set(7, 6, 1.0);
    return m;
}

} // namespace Tavrin3::QuantumInformation
