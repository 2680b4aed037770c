#pragma once
/// The one list of the kernels that every vector variant provides: the
/// variants' tables, the AVX-512 table and the entry points that call the
/// selected variant are all generated from it. The entry points' documented
/// declarations stay in StateKernels.h and AdjointKernels.h; the dispatch
/// source checks that they match this list.
///
/// TAVRIN_STATE_KERNELS(KERNEL, T) expands KERNEL(T, name, avx512, parameters,
/// arguments) once per kernel, in table order, with T the amplitude type:
/// - parameters: the parenthesised parameter list of the declaration;
/// - arguments: the parenthesised names of those parameters, to forward them;
/// - avx512: what the AVX-512 table holds: Own (the kernel compiled for
///   AVX-512), FromAvx2 (the AVX2 variant's kernel, whose AVX-512 build is then
///   never instantiated) or OwnOrAvx2 (name_or_narrower, defined in
///   KernelsAvx512.cpp, which picks one of the two per call).
///
/// Adding a kernel: declare and document it in StateKernels.h, write its body
/// in the variants' .inc files and add its line here.

#include <cstddef>
#include <cstdint>

#include "Core/QuantumMachine/CPUQVM/Kernels/AdjointKernels.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/StateKernels.h"

// clang-format off
#define TAVRIN_STATE_KERNELS(KERNEL, T)                                                                                  \
    KERNEL(T, one_qubit_matrix, Own,                                                                                   \
           (StateView<T> s, uint64_t q, const Complex* m, uint64_t controls), (s, q, m, controls))                     \
    KERNEL(T, one_qubit_x, Own, (StateView<T> s, uint64_t q, uint64_t controls), (s, q, controls))                     \
    KERNEL(T, one_qubit_y, Own, (StateView<T> s, uint64_t q, uint64_t controls), (s, q, controls))                     \
    KERNEL(T, one_qubit_z, Own, (StateView<T> s, uint64_t q, uint64_t controls), (s, q, controls))                     \
    KERNEL(T, one_qubit_s, Own,                                                                                        \
           (StateView<T> s, uint64_t q, bool adjoint, uint64_t controls), (s, q, adjoint, controls))                   \
    KERNEL(T, one_qubit_phase, Own,                                                                                    \
           (StateView<T> s, uint64_t q, Complex phase, uint64_t controls), (s, q, phase, controls))                    \
    KERNEL(T, one_qubit_diagonal, Own,                                                                                 \
           (StateView<T> s, uint64_t q, Complex d0, Complex d1, uint64_t controls), (s, q, d0, d1, controls))          \
    KERNEL(T, one_qubit_hadamard, Own, (StateView<T> s, uint64_t q, uint64_t controls), (s, q, controls))              \
    KERNEL(T, two_qubit_matrix, Own,                                                                                   \
           (StateView<T> s, uint64_t a, uint64_t b, const Complex* m, uint64_t controls), (s, a, b, m, controls))      \
    KERNEL(T, two_qubit_cnot, Own, (StateView<T> s, uint64_t a, uint64_t b, uint64_t controls), (s, a, b, controls))   \
    KERNEL(T, two_qubit_cz, Own, (StateView<T> s, uint64_t a, uint64_t b, uint64_t controls), (s, a, b, controls))     \
    KERNEL(T, two_qubit_swap, Own, (StateView<T> s, uint64_t a, uint64_t b, uint64_t controls), (s, a, b, controls))   \
    KERNEL(T, two_qubit_phase, Own,                                                                                    \
           (StateView<T> s, uint64_t a, uint64_t b, Complex phase, uint64_t controls), (s, a, b, phase, controls))     \
    KERNEL(T, two_qubit_controlled_block, Own,                                                                         \
           (StateView<T> s, uint64_t a, uint64_t b, const Complex* u, uint64_t controls), (s, a, b, u, controls))      \
    KERNEL(T, two_qubit_exchange, Own,                                                                                 \
           (StateView<T> s, uint64_t a, uint64_t b, Complex e21, Complex e12, uint64_t controls),                      \
           (s, a, b, e21, e12, controls))                                                                              \
    KERNEL(T, two_qubit_partial_exchange, Own,                                                                         \
           (StateView<T> s, uint64_t a, uint64_t b, Complex m5, Complex m6, Complex m9, Complex m10,                   \
            uint64_t controls),                                                                                        \
           (s, a, b, m5, m6, m9, m10, controls))                                                                       \
    KERNEL(T, dense_matrix, Own,                                                                                       \
           (StateView<T> s, const uint64_t* qubits, std::size_t m, const Complex* u, bool adjoint,                     \
            uint64_t controls),                                                                                        \
           (s, qubits, m, u, adjoint, controls))                                                                       \
    KERNEL(T, diagonal_matrix, Own,                                                                                    \
           (StateView<T> s, const uint64_t* qubits, std::size_t m, const Complex* d, uint64_t controls),               \
           (s, qubits, m, d, controls))                                                                                \
    KERNEL(T, monomial_matrix, Own,                                                                                    \
           (StateView<T> s, const uint64_t* qubits, std::size_t m, const uint8_t* source, const Complex* phase,        \
            uint64_t controls),                                                                                        \
           (s, qubits, m, source, phase, controls))                                                                    \
    KERNEL(T, gate_sequence, OwnOrAvx2,                                                                                \
           (StateView<T> s, const uint64_t* qubits, std::size_t m, const LocalOp* ops, std::size_t count,              \
            uint64_t controls),                                                                                        \
           (s, qubits, m, ops, count, controls))                                                                       \
    KERNEL(T, adjoint_sequence, Own,                                                                                   \
           (StateView<T> psi, StateView<T> lambda, const uint64_t* qubits, std::size_t m, const LocalOp* ops,          \
            std::size_t count, const AdjointProbe* probes, std::size_t probe_count, double* imag),                     \
           (psi, lambda, qubits, m, ops, count, probes, probe_count, imag))
// clang-format on
