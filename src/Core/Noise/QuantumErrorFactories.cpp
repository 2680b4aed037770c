/*
 * Builds the standard one-qubit errors from a probability, or from T1, T2 and a gate time. Pauli
 * flips and depolarizing carry both a Pauli map and a matching Kraus list, so they can be sampled
 * as gates or composed. Amplitude damping and decoherence have Kraus matrices only, and phase
 * damping is a Z flip with a derived probability.
 */
#include <cmath>
#include <complex>

#include "Core/Noise/QuantumError.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

using cd = std::complex<double>;

// 2 x 2 matrices, stored row-major as KarusMatrix keeps them.
const KarusMatrix kIdentity{1.0, 0.0, 0.0, 1.0};
const KarusMatrix kPauliX{0.0, 1.0, 1.0, 0.0};
const KarusMatrix kPauliY{0.0, cd(0.0, -1.0), cd(0.0, 1.0), 0.0};
const KarusMatrix kPauliZ{1.0, 0.0, 0.0, -1.0};

KarusMatrix scaled(const KarusMatrix& m, double factor)
{
    KarusMatrix r(m);
    for (auto& z : r)
        z *= factor;
    return r;
}

// The negated test refuses NaN as well as values outside [0, 1].
void check_probability(double p, const char* function)
{
    // Outside [0, 1] the square roots below give NaN matrices.
    if (!(p >= 0.0 && p <= 1.0))
        TAVRIN_FAIL(function, "quantum error probability must lie in [0, 1].");
}

QuantumError pauli_flip(const KarusMatrix& pauli, const char* letter, double p)
{
    // At p = 0 the Pauli matrix is kept, scaled to zero, because set_karus_matrices does not pass
    // the list through optimize_karus_matrices.
    QuantumError error(PauliProbabilities{{letter, p}, {"I", 1.0 - p}});
    error.set_karus_matrices({scaled(kIdentity, std::sqrt(1.0 - p)), scaled(pauli, std::sqrt(p))});
    return error;
}

} // namespace

QuantumError pauli_x_error(double p)
{
    check_probability(p, "pauli_x_error");
    return pauli_flip(kPauliX, "X", p);
}

QuantumError pauli_y_error(double p)
{
    check_probability(p, "pauli_y_error");
    return pauli_flip(kPauliY, "Y", p);
}

QuantumError pauli_z_error(double p)
{
    check_probability(p, "pauli_z_error");
    return pauli_flip(kPauliZ, "Z", p);
}

QuantumError depolarizing_error(double p)
{
    check_probability(p, "depolarizing_error");
    const double quarter = p / 4;
    QuantumError error(PauliProbabilities{
        {"X", quarter}, {"Y", quarter}, {"Z", quarter}, {"I", 1.0 - 3 * quarter}});
    // The Kraus list describes the same channel as the map.
    const double pauli_factor = std::sqrt(quarter);
    error.set_karus_matrices({scaled(kIdentity, std::sqrt(1.0 - 3 * quarter)),
                              scaled(kPauliX, pauli_factor), scaled(kPauliY, pauli_factor),
                              scaled(kPauliZ, pauli_factor)});
    return error;
}

QuantumError amplitude_damping_error(double gamma)
{
    check_probability(gamma, "amplitude_damping_error");
    // The error has Kraus matrices only and no Pauli ops, so error_circuit cannot sample it.
    return QuantumError(KarusMatrices{{1.0, 0.0, 0.0, std::sqrt(1.0 - gamma)},
                                      {0.0, std::sqrt(gamma), 0.0, 0.0}});
}

QuantumError phase_damping_error(double lambda)
{
    check_probability(lambda, "phase_damping_error");
    // For example, λ = 0.36 gives sqrt(0.64) = 0.8 and a Z probability of 0.1.
    return pauli_z_error((1.0 - std::sqrt(1.0 - lambda)) / 2);
}

QuantumError decoherence_error(double t1, double t2, double gate_time)
{
    if (!(t1 > 0.0 && t2 > 0.0 && gate_time > 0.0 && std::isfinite(gate_time)))
        TAVRIN_FAIL("decoherence_error",
                       "decoherence_error needs T1 > 0, T2 > 0 and a finite gate time > 0.");
    // Beyond 2 T1 the dephasing probability turns negative: no valid channel.
    if (!(t2 <= 2 * t1))
        TAVRIN_FAIL("decoherence_error",
                       "decoherence_error needs T2 <= 2 * T1.");
    // With gate_time = T1 = T2: gamma = 1 - e^-1 ≈ 0.632, coherence = e^-0.5 ≈ 0.607, and the Z
    // probability p ≈ 0.197.
    const double gamma = 1.0 - std::exp(-gate_time / t1);
    const double coherence = std::exp(-(gate_time / t2 - gate_time / (2 * t1)));
    const double p = (1.0 - coherence) / 2;
    const KarusMatrix a0{1.0, 0.0, 0.0, std::sqrt(1.0 - gamma)};
    const KarusMatrix a1{0.0, std::sqrt(gamma), 0.0, 0.0};
    const KarusMatrix p0 = scaled(kIdentity, std::sqrt(1.0 - p));
    const KarusMatrix p1 = scaled(kPauliZ, std::sqrt(p));
    using NoiseUtils::operator*;
    // The four products of the amplitude damping and dephasing Kraus operators, with damping on
    // the left. The list is not merged, so all four stay even when one is zero, as at T2 = 2 T1
    // where p = 0.
    return QuantumError(KarusMatrices{a0 * p0, a0 * p1, a1 * p0, a1 * p1});
}

} // namespace Tavrin3
