#pragma once
// Argument checks and matrix edits shared by the gate members of QStateCPU.

#include <cmath>
#include <complex>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Kernels/AppliedMatrix.h"
#include "Utils/Failure.h"

namespace Tavrin3::GateArguments {

using Matrix = std::vector<std::complex<double>>;

/// Refuses a matrix that does not hold exactly `entries` values.
inline void require_entries(const Matrix& matrix, std::size_t entries, const char* function)
{
    if (matrix.size() != entries)
        TAVRIN_FAIL(function,
                       failure_message("matrix of ", matrix.size(), " entries where ", entries,
                                       " are needed"));
}

/// The refusal of a gate kind a dispatcher has no kernel for (no failure line).
[[noreturn]] inline void unknown_kind(GateType type)
{
    throw std::runtime_error(failure_message("Error: gate type: ", static_cast<int>(type)));
}

/// Transpose of a square row-major matrix of dimension floor(sqrt(length)).
inline Matrix transposed(const Matrix& matrix)
{
    const auto d = static_cast<std::size_t>(std::sqrt(static_cast<double>(matrix.size())));
    Matrix result(matrix.size());
    for (std::size_t i = 0; i < d; ++i)
        for (std::size_t j = 0; j < d; ++j)
            result[i * d + j] = matrix[j * d + i];
    return result;
}

/// Replaces a square row-major d x d matrix by its conjugate transpose.
/// Precondition: the matrix holds d * d entries.
inline void adjoint_in_place(Matrix& matrix, std::size_t d)
{
    Kernels::Detail::adjoint_in_place(matrix.data(), d);
}

} // namespace Tavrin3::GateArguments
