// Bodies of the gate reference, compiled once for every test that uses them.

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateReference.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

#include "support/RandomCircuits.h"

namespace Tavrin3::TestSupport {

// Builds the list once, on the first call, in a function-local static; C++11 makes that
// initialization thread-safe, and later calls return the same vector. Kinds without a matrix, and
// kinds whose target count is kAnyTargets, are skipped. Every entry therefore has a fixed target
// count that tests can use to size target lists.
const std::vector<KindCase>& matrix_kinds()
{
    static const std::vector<KindCase> kinds = [] {
        std::vector<KindCase> list;
        for (const GateTraits& t : kGateTraits)
            if (t.has_matrix && t.targets != kAnyTargets)
                list.push_back({t.type, t.params, t.targets});
        return list;
    }();
    return kinds;
}

// Off-diagonal entries stay zero. The natural_reference projector cases use it, and the tests use
// it as an expected exact diagonal.
Mat diag4(cd a, cd b, cd c, cd d)
{
    Mat m = Mat::Zero(4, 4);
    m(0, 0) = a;
    m(1, 1) = b;
    m(2, 2) = c;
    m(3, 3) = d;
    return m;
}

// diag(1, e^{it}). For example, t = pi gives diag(1, -1) up to rounding.
Mat ref_phase(double t)
{
    return mat2(1, 0, 0, std::exp(kI1 * t));
}

// The tests rely on {0, pi, 0, 0} reducing to RZ(pi), which TargetOrderExamples expects to be
// diag(-i, i).
Mat ref_u4(double a, double b, double c, double d)
{
    return std::exp(kI1 * a) * rz(b) * ry(c) * rz(d);
}

Mat ref_u3(double theta, double phi, double lambda)
{
    return std::exp(kI1 * ((phi + lambda) / 2)) * rz(phi) * ry(theta) * rz(lambda);
}

// XX, YY and ZZ are built up front for the two-qubit rotation cases. Parameters are read by index,
// so p must hold at least as many values as the kind takes. A kind missing from the switch yields
// an empty Mat, which kind_reference turns into an error.
Mat natural_reference(GateType type, const std::vector<double>& p)
{
    const Mat xx = kron(pauli_x(), pauli_x()), yy = kron(pauli_y(), pauli_y());
    const Mat zz = kron(pauli_z(), pauli_z());
    switch (type) {
    case P0_GATE: return mat2(1, 0, 0, 0);
    case P1_GATE: return mat2(0, 0, 0, 1);
    case I_GATE: return pauli_i();
    case X_GATE: return pauli_x();
    case Y_GATE: return pauli_y();
    case Z_GATE: return pauli_z();
    case X1_GATE: return rx(M_PI / 2);
    case Y1_GATE: return ry(M_PI / 2);
    case Z1_GATE: return rz(M_PI / 2);
    case H_GATE: return hadamard();
    case T_GATE: return phase_t();
    case S_GATE: return phase_s();
    case P_GATE:
    case U1_GATE: return ref_phase(p[0]);
    case RX_GATE: return rx(p[0]);
    case RY_GATE: return ry(p[0]);
    case RZ_GATE: return rz(p[0]);
    case RPHI_GATE:
        // Rotates by p[0] about the axis cos(p[1]) X + sin(p[1]) Y. So p[1] = 0 gives RX and p[1]
        // = pi/2 gives RY, which the Identities test checks.
        return pauli_rotation(std::cos(p[1]) * pauli_x() + std::sin(p[1]) * pauli_y(), p[0]);
    // U2 is U3 with theta fixed at pi/2; p[0] serves as phi and p[1] as lambda.
    case U2_GATE: return ref_u3(M_PI / 2, p[0], p[1]);
    case U3_GATE: return ref_u3(p[0], p[1], p[2]);
    case U4_GATE: return ref_u4(p[0], p[1], p[2], p[3]);
    case P00_GATE: return diag4(1, 1, 1, 0);
    case P11_GATE: return diag4(0, 0, 0, 1);
    case CNOT_GATE: return controlled(pauli_x(), 1);
    case CZ_GATE: return controlled(pauli_z(), 1);
    case CU_GATE: return controlled(ref_u4(p[0], p[1], p[2], p[3]), 1);
    case CP_GATE: return controlled(ref_phase(p[0]), 1);
    case MS_GATE: return pauli_rotation(xx, M_PI / 2);
    case RXX_GATE: return pauli_rotation(xx, p[0]);
    case RYY_GATE: return pauli_rotation(yy, p[0]);
    case RZZ_GATE: return pauli_rotation(zz, p[0]);
    // Z on the first target (low bit), X on the second.
    case RZX_GATE: return pauli_rotation(kron(pauli_x(), pauli_z()), p[0]);
    // exp(i t (XX + YY)/2) with t = pi/2 and pi/4.
    case ISWAP_GATE: return pauli_rotation(xx, -M_PI / 2) * pauli_rotation(yy, -M_PI / 2);
    // XX and YY commute, so the two rotations multiply to a single rotation about XX + YY. Halving
    // ISWAP's angles makes SQISWAP squared equal ISWAP.
    case SQISWAP_GATE: return pauli_rotation(xx, -M_PI / 4) * pauli_rotation(yy, -M_PI / 4);
    // Basis states 1 and 2 trade places; states 0 and 3 stay fixed.
    case SWAP_GATE: {
        Mat m = Mat::Zero(4, 4);
        m(0, 0) = m(1, 2) = m(2, 1) = m(3, 3) = 1;
        return m;
    }
    case TOFFOLI_GATE: return controlled(pauli_x(), 2);
    default: return Mat();
    }
}

// Starts from the identity 0, 1, ..., targets-1, so oracles keep target k on bit k. A fixed kind
// overwrites positions from its traits table, and only as many as both the target count and the
// table allow.
std::vector<int> natural_bits(GateType type, std::size_t targets)
{
    const GateTraits& t = gate_traits(type);
    std::vector<int> bits(targets);
    std::iota(bits.begin(), bits.end(), 0);
    if (t.targets != kAnyTargets)
        for (std::size_t k = 0; k < targets && k < t.natural_bits.size(); ++k)
            bits[k] = t.natural_bits[k];
    return bits;
}

// Sorts a copy of among, then uses lower_bound to count the entries smaller than each qubit.
// Example: qubits {5, 2} among {2, 5, 9} give {1, 0}.
std::vector<uint64_t> ranks(const std::vector<uint64_t>& qubits,
                            const std::vector<uint64_t>& among)
{
    std::vector<uint64_t> sorted = among;
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint64_t> r;
    for (auto q : qubits)
        r.push_back(static_cast<uint64_t>(std::lower_bound(sorted.begin(), sorted.end(), q) -
                                          sorted.begin()));
    return r;
}

// First compresses the targets to 0..n-1 by rank, then puts natural bit bits[k] on the rank of
// target k. Example: targets {6, 1} with bits {0, 1} have ranks {1, 0}, so qubit_of_bit is {1, 0}:
// natural bit 0 lands on local qubit 1. bits must be a permutation of 0..n-1.
Mat library_reference(const Mat& natural, const std::vector<int>& bits,
                      const std::vector<uint64_t>& targets)
{
    const auto r = ranks(targets, targets);
    std::vector<uint64_t> qubit_of_bit(targets.size());
    for (std::size_t k = 0; k < targets.size(); ++k)
        qubit_of_bit[static_cast<std::size_t>(bits[k])] = r[k];
    return embed(natural, qubit_of_bit, static_cast<int>(targets.size()));
}

// Shuffles every index below limit and keeps the first count. The result is distinct only while
// count <= limit, and it uses memory proportional to limit.
std::vector<uint64_t> random_qubits(std::size_t count, uint64_t limit, std::mt19937_64& rng)
{
    std::vector<uint64_t> all(limit);
    std::iota(all.begin(), all.end(), 0);
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(count);
    return all;
}

// Each angle is uniform on [-2 pi, 2 pi). A count of zero or less gives an empty list.
std::vector<double> random_angles(int count, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> angle(-2 * M_PI, 2 * M_PI);
    std::vector<double> p;
    for (int i = 0; i < count; ++i)
        p.push_back(angle(rng));
    return p;
}

// An oracle supplies its own matrix. Every other kind must have a case in natural_reference;
// otherwise it throws logic_error naming the gate.
Mat kind_reference(const QGate& gate)
{
    if (gate.gate_type() == ORACLE_GATE)
        return gate.oracle_matrix();
    const Mat m = natural_reference(gate.gate_type(), gate.m_parameters);
    if (m.size() == 0)
        throw std::logic_error("no reference matrix for " + gate.name());
    return m;
}

// The adjoint is taken on the small kind matrix before embedding; eval() keeps the adjoint from
// aliasing m while m is overwritten. qubit_of_bit maps each natural bit to a global qubit index,
// not a rank, because embed_controlled works over all n qubits.
Mat gate_reference(const QGate& gate, int n)
{
    Mat m = kind_reference(gate);
    if (gate.is_dagger())
        m = m.adjoint().eval();
    const std::vector<uint64_t>& t = gate.m_targets;
    const std::vector<int> bits = natural_bits(gate.gate_type(), t.size());
    std::vector<uint64_t> qubit_of_bit(t.size());
    for (std::size_t k = 0; k < t.size(); ++k)
        qubit_of_bit[static_cast<std::size_t>(bits[k])] = t[k];
    return embed_controlled(m, qubit_of_bit, gate.m_controls, n);
}

// Each later gate multiplies on the left, so the first gate in the list acts first. The result is
// 2^n x 2^n, and n = 0 gives a 1 x 1 identity.
Mat circuit_reference(const std::vector<QGate>& gates, int n)
{
    Mat total = Mat::Identity(Eigen::Index(1) << n, Eigen::Index(1) << n);
    for (const auto& gate : gates)
        total = gate_reference(gate, n) * total;
    return total;
}

// The rotation makers come first and the six multi-qubit makers after them. The resize keeps 6
// makers for n == 1, 10 for n == 2 and 12 otherwise, so the trailing makers drop out when there
// are fewer qubits.
RandomGateSpec reference_gate_spec(int n, int gates)
{
    GateMenu menu;
    menu.makers = rotation_makers();
    menu.makers.insert(menu.makers.end(), {
        [](GateDraws& d) { return CNOT(d.first(), d.other()); },
        [](GateDraws& d) { return CZ(d.first(), d.other()); },
        [](GateDraws& d) { return SWAP(d.first(), d.other()); },
        [](GateDraws& d) { return CRX(d.other(), d.first(), d.angle()); },
        [](GateDraws& d) {
            // b is held in a local, so the same qubit is both passed as TOFFOLI's second argument
            // and listed in the call that draws the third.
            const uint64_t b = d.other();
            return TOFFOLI(d.first(), b, d.other({d.first(), b}));
        },
        [](GateDraws& d) { return QOracle({d.first(), d.other()}, random_unitary(4, d.rng())); },
    });
    menu.makers.resize(n == 1 ? 6 : n == 2 ? 10 : 12);
    RandomGateSpec spec;
    spec.qubits = n;
    spec.gates = gates;
    spec.menus = {menu};
    return spec;
}

// Builds a fresh one-gate spec on every call and returns its only gate.
QGate random_gate(std::mt19937_64& rng, int n) { return random_gate_list(reference_gate_spec(n, 1), rng).front(); }

} // namespace Tavrin3::TestSupport
