/*
 * Turns Pauli operators into dense complex matrices, and permutes matrix rows and columns by
 * reversing the bit order of their indices. transPauliOperatorToMatrix builds a gate circuit for
 * each term, takes that circuit's unitary, and accumulates coefficient times transposed unitary.
 * The real and complex overloads of reverse_qbit_order share one template.
 */
#include "Operators/PauliMatrix.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "QuantumInformation/Unitary.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

GateType gate_of_letter(char c)
{
    switch (c) {
    case 'X': return X_GATE;
    case 'Y': return Y_GATE;
    case 'Z': return Z_GATE;
    // Any other character, 'I' included, maps to the identity gate.
    default: return I_GATE;
    }
}

template <class Matrix>
Matrix reverse_order(const Matrix& src)
{
    std::ostringstream ss;
    ss << "<Code Pos>Tavrin3::reverse_qbit_order\n"
       << "<Requirement>The input matrix src'shape should be (2^N,2^N),where N>=1 and N<=sizeof(size_t) \n"
       << "<Problem>The input matrix src'shape isn't (2^N,2^N).\n";
    const Eigen::Index rows = src.rows();
    if (rows < 2 || rows != src.cols())
        throw std::runtime_error(ss.str());
    // log2 is truncated, so a non-power such as 6 gives bits=2 and then fails 4 != 6; more than 8
    // bits, that is more than 256 rows, also throws.
    const int bits = static_cast<int>(std::log2(static_cast<double>(rows)));
    if (bits > 8 || (Eigen::Index(1) << bits) != rows)
        throw std::runtime_error(ss.str());
    std::vector<Eigen::Index> rev(static_cast<std::size_t>(rows));
    for (Eigen::Index i = 0; i < rows; ++i) {
        // rev[i] mirrors the bits of i; with 4 rows, rev = {0,2,1,3}.
        Eigen::Index r = 0;
        for (int k = 0; k < bits; ++k)
            if ((i >> k) & 1)
                r |= Eigen::Index(1) << (bits - 1 - k);
        rev[static_cast<std::size_t>(i)] = r;
    }
    Matrix out(rows, rows);
    // Entry (i,j) moves to (rev i, rev j), so rows and columns are permuted alike.
    for (Eigen::Index j = 0; j < rows; ++j)
        for (Eigen::Index i = 0; i < rows; ++i)
            out(rev[static_cast<std::size_t>(i)], rev[static_cast<std::size_t>(j)]) = src(i, j);
    return out;
}

} // namespace

Eigen::MatrixXcd transPauliOperatorToMatrix(const PauliOperator& op)
{
    const uint64_t span = op.max_qbit_idx();
    if (span + 1 > kMaxMatrixQubits)
        TAVRIN_FAIL("transPauliOperatorToMatrix",
                       failure_message("the matrix of ", span + 1, " qubits is too large; at most ",
                                       kMaxMatrixQubits, " qubits."));
    // The side is 2^(largest qubit index + 1), checked against kMaxMatrixQubits before the zeroed
    // matrix is allocated.
    const Eigen::Index dim = Eigen::Index(1) << (span + 1);
    Eigen::MatrixXcd result = Eigen::MatrixXcd::Zero(dim, dim);
    auto& factory = QGateImplementation::getInstance();
    // tavrin2_QHamiltonian lists every qubit from 0 to the largest index for each term, 'I' where
    // the term has no letter, so every circuit spans the full register.
    for (const auto& [letters, coef] : op.tavrin2_QHamiltonian()) {
        QCircuit circuit;
        for (const auto& [q, c] : letters)
            circuit << factory.implement(gate_of_letter(c), {q}, {}, {});
        const Eigen::MatrixXcd u =
            QuantumInformation::Unitary(circuit, QuantumInformation::State::QUBIT).to_eigen();
        // The unitary is transposed before it is weighted and added.
        result += coef * u.transpose();
    }
    return result;
}

Eigen::MatrixXcd reverse_qbit_order(const Eigen::MatrixXcd& src)
{
    return reverse_order(src);
}

Eigen::MatrixXd reverse_qbit_order(const Eigen::MatrixXd& src)
{
    return reverse_order(src);
}

} // namespace Tavrin3
