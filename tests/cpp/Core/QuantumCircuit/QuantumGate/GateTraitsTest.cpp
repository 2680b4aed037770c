// Every gate kind walked through the traits table: each field is checked
// against what the kind does (its textbook matrix, the simulators, the noise
// pass), not against a second hand-kept list.

#include <cctype>
#include <random>
#include <stdexcept>
#include <string>

#include <Eigen/LU>
#include <gtest/gtest.h>

#include "Core/Noise/NoiseCircuit.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateReference.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "Core/QuantumMachine/QuantumState.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

constexpr double kTol = 1e-12;
constexpr int kQubits = 4;

double distance(const Mat& a, const Mat& b) { return (a - b).cwiseAbs().maxCoeff(); }

bool is_named(GateType type) { return gate_type_names().count(type) != 0; }

// The gate a row describes, on distinct random qubits and with random angles.
QGate gate_of(const GateTraits& t, std::mt19937_64& rng)
{
    if (t.has_matrix && t.targets == kAnyTargets)
        return QGate(random_unitary(4, rng), random_qubits(2, kQubits, rng));
    const std::size_t targets = t.targets == kAnyTargets ? 2 : t.targets;
    return QGate(t.type, random_qubits(targets, kQubits, rng), Qubits{}, random_angles(t.params, rng));
}

// The state after the program visitor applies the gate to psi.
Vec visit(const QGate& gate, const Vec& psi)
{
    QuantumState<QStateCPU<double>> visitor;
    visitor.init_state(std::vector<cd>(psi.data(), psi.data() + psi.size()));
    visitor.process_gate(gate);
    const auto out = visitor.state().get_state_vector();
    return Eigen::Map<const Vec>(out.data(), Eigen::Index(out.size()));
}

Mat exchanged(const Mat& m)
{
    Mat swap = Mat::Zero(4, 4);
    swap(0, 0) = swap(1, 2) = swap(2, 1) = swap(3, 3) = 1;
    return swap * m * swap;
}

// Fixed matrix of the kind: angles, textbook matrix and matrix properties.
void check_matrix(const GateTraits& t, std::mt19937_64& rng)
{
    const std::string name = gate_type_name(t.type);
    GateParams p = random_angles(4, rng);
    const Mat m = get_unitary_matrix(t.type, p);
    EXPECT_LT(distance(m, natural_reference(t.type, p)), kTol) << name;
    // The matrix reads exactly the first `params` angles.
    for (std::size_t i = 0; i < p.size(); ++i) {
        GateParams moved = p;
        moved[i] += 0.7;
        const bool changed = distance(get_unitary_matrix(t.type, moved), m) > 1e-9;
        EXPECT_EQ(changed, i < t.params) << name << " angle " << i;
    }
    ASSERT_EQ(m.rows(), Eigen::Index(1) << t.targets) << name;
    const Mat id = Mat::Identity(m.rows(), m.cols());
    EXPECT_EQ(distance(m.adjoint() * m, id) < kTol, t.unitary) << name;
    EXPECT_EQ(m.isDiagonal(0), t.diagonal) << name;
    bool permutation = true;
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < m.cols(); ++c)
            permutation = permutation && (m(r, c) == cd(0) || m(r, c) == cd(1));
    permutation = permutation && distance(m.adjoint() * m, id) == 0;
    EXPECT_EQ(permutation, t.permutation) << name;
    EXPECT_EQ(t.targets == 2 && distance(exchanged(m), m) == 0, t.symmetric) << name;
}

TEST(GateTraits, EveryKindBehavesAsItsRowSays)
{
    std::mt19937_64 rng(5901);
    for (const GateTraits& t : kGateTraits) {
        const std::string what = "kind " + std::to_string(t.type);
        SCOPED_TRACE(what);
        EXPECT_EQ(&gate_traits(t.type), &t);
        EXPECT_EQ(t.targets != 0, is_named(t.type) && t.type != GATE_NOP && t.type != GATE_UNDEFINED);
        if (t.targets == 0) {
            EXPECT_EQ(t.kernel, GateKernel::None);
            continue;
        }
        if (t.has_matrix && t.targets != kAnyTargets)
            check_matrix(t, rng);

        // Through the program visitor of the dense state, against the textbook
        // matrix placed on the targets by the row's natural bit order.
        const QGate gate = gate_of(t, rng);
        const Vec psi = random_state(kQubits, rng);
        if (t.kernel == GateKernel::None && !t.directive) {
            EXPECT_THROW(visit(gate, psi), std::runtime_error);
            continue;
        }
        const Vec got = visit(gate, psi);
        if (t.no_op || t.directive) {
            EXPECT_EQ(got, psi) << "no amplitude changes";
        } else {
            const Mat reference = gate_reference(gate, kQubits);
            EXPECT_LT((got - reference * psi).cwiseAbs().maxCoeff(), kTol);
        }

        // Directives take no part in the noisy program.
        QProg prog;
        prog << gate;
        EXPECT_EQ(generate_noise_prog(prog, NoiseModel()).operations().empty(), t.directive);
    }
}

TEST(GateTraits, FixedAngleKindsEqualTheirFamilyAtThatAngle)
{
    int named = 0;
    for (const GateTraits& t : kGateTraits) {
        if (!t.has_fixed_angle || !t.has_matrix)
            continue;
        ++named;
        const Mat own = QGate(t.type, Qubits{0}, GateParams{}).matrix(false);
        const Mat family = QGate(t.angle_family, Qubits{0}, GateParams{t.fixed_angle}).matrix(false);
        EXPECT_LT(distance(own, family), kTol) << gate_type_name(t.type);
    }
    EXPECT_EQ(named, 5) << "X1, Y1, Z1, T, S";
    // The controlled kinds follow their one-qubit kinds.
    for (auto [controlled, base] : {std::pair{UNNAMED_GATE_41, X1_GATE}, std::pair{UNNAMED_GATE_42, Y1_GATE},
                                    std::pair{UNNAMED_GATE_43, Z1_GATE}, std::pair{UNNAMED_GATE_45, T_GATE},
                                    std::pair{UNNAMED_GATE_46, S_GATE}}) {
        EXPECT_TRUE(gate_traits(controlled).has_fixed_angle);
        EXPECT_EQ(gate_traits(controlled).fixed_angle, gate_traits(base).fixed_angle);
    }
}

// The Pauli product a generator names, as a matrix in the kind's natural
// order: the first target is bit 0, so its factor is the right-hand one.
Mat generator_matrix(RotationGenerator g)
{
    switch (g) {
    case RotationGenerator::X: return pauli_x();
    case RotationGenerator::Y: return pauli_y();
    case RotationGenerator::Z: return pauli_z();
    case RotationGenerator::XX: return kron(pauli_x(), pauli_x());
    case RotationGenerator::YY: return kron(pauli_y(), pauli_y());
    case RotationGenerator::ZZ: return kron(pauli_z(), pauli_z());
    case RotationGenerator::ZX: return kron(pauli_x(), pauli_z());
    default: return Mat();
    }
}

TEST(GateTraits, InversionGeneratorAndKeywordColumnsMatchTheMatrices)
{
    std::mt19937_64 rng(3141);
    int self_inverse = 0, rotations = 0;
    for (const GateTraits& t : kGateTraits) {
        if (!t.has_matrix || t.targets == kAnyTargets) {
            EXPECT_FALSE(t.self_inverse) << t.type;
            EXPECT_EQ(t.generator, RotationGenerator::None) << t.type;
            EXPECT_EQ(t.inversion, t.has_matrix ? Inversion::IfUnitary : Inversion::Adjoint) << t.type;
            continue;
        }
        const std::string name = gate_type_name(t.type);
        const GateParams p = random_angles(4, rng);
        const Mat m = get_unitary_matrix(t.type, p);
        const Mat id = Mat::Identity(m.rows(), m.cols());
        // Equal to its own inverse exactly when it takes no angle and squares to 1.
        EXPECT_EQ(t.self_inverse, t.params == 0 && distance(m * m, id) < kTol) << name;
        self_inverse += t.self_inverse ? 1 : 0;
        // A rotation by theta about G is cos(theta/2) - i sin(theta/2) G.
        if (t.generator != RotationGenerator::None) {
            ++rotations;
            EXPECT_LT(distance(m, pauli_rotation(generator_matrix(t.generator), p[0])), kTol) << name;
        }
        // Only the singular projectors cannot be undone.
        EXPECT_EQ(t.inversion == Inversion::Never, std::abs(m.determinant()) < kTol) << name;
        if (t.inversion == Inversion::Adjoint) {
            EXPECT_LT(distance(m.adjoint() * m, id), kTol) << name;
        }
    }
    EXPECT_EQ(self_inverse, 9) << "I, X, Y, Z, H, CNOT, CZ, SWAP, TOFFOLI";
    EXPECT_EQ(rotations, 7) << "RX, RY, RZ, RXX, RYY, RZZ, RZX";

    // Keywords: found from their text in any letter case, each on its own row.
    int keywords = 0;
    for (const GateTraits& t : kGateTraits) {
        if (t.keyword == nullptr)
            continue;
        ++keywords;
        EXPECT_EQ(gate_traits_by_keyword(t.keyword), &t) << t.keyword;
        std::string lower = t.keyword;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(gate_traits_by_keyword(lower.c_str()), &t) << lower;
        EXPECT_GE(t.keyword_qubits, 1) << t.keyword;
    }
    EXPECT_EQ(keywords, 36);
    EXPECT_EQ(gate_traits_by_keyword("RPHI")->type, RPHI_GATE);
    EXPECT_EQ(gate_traits_by_keyword("CRX")->keyword_qubits, 2);
    EXPECT_EQ(gate_traits_by_keyword("IDLE")->keyword_params, 1);
    for (const char* word : {"", "NOT", "CR", "ORACLE", "BARRIER", "RX1"})
        EXPECT_EQ(gate_traits_by_keyword(word), nullptr) << word;
}

TEST(GateTraits, KindsOutsideTheTableHaveNoTraits)
{
    for (int v : {-1, 59, 1000}) {
        const GateTraits& t = gate_traits(static_cast<GateType>(v));
        EXPECT_EQ(&t, &kUnknownGateTraits) << v;
        EXPECT_EQ(t.kernel, GateKernel::None);
        EXPECT_FALSE(t.has_matrix || t.directive || t.no_op);
        EXPECT_EQ(t.targets, 0);
    }
}

} // namespace
} // namespace Tavrin3
