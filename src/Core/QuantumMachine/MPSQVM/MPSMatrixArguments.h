#pragma once
// Argument checks and conversions of the matrices that QStateMPS members take.

#include <complex>
#include <cstddef>
#include <vector>

#include "Core/QuantumMachine/MPSQVM/MPSTensor.h"
#include "Utils/Failure.h"

namespace Tavrin3::MPSArguments {

/// Refuses a matrix that is not 2^qubits square.
inline void require_dimension(const MPSMatrix& matrix, std::size_t qubits, const char* function)
{
    const auto dim = Eigen::Index(1) << qubits;
    if (qubits >= 31 || matrix.rows() != dim || matrix.cols() != dim)
        TAVRIN_FAIL(function,
                       failure_message("a ", matrix.rows(), " x ", matrix.cols(), " matrix cannot act on ",
                                       qubits, " qubits"));
}

/// The flat row-major list of a 2^qubits square matrix as a matrix.
inline MPSMatrix square(const std::vector<std::complex<double>>& flat, std::size_t qubits, const char* function)
{
    const std::size_t dim = qubits < 31 ? std::size_t{1} << qubits : 0;
    if (dim == 0 || flat.size() != dim * dim)
        TAVRIN_FAIL(function,
                       failure_message("matrix of ", flat.size(), " entries cannot act on ", qubits, " qubits"));
    return Eigen::Map<const MPSMatrix>(flat.data(), Eigen::Index(dim), Eigen::Index(dim));
}

} // namespace Tavrin3::MPSArguments
