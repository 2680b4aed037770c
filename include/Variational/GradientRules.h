#pragma once
/// Derivative rules of parametric gates: the derivative of a gate's (or a
/// template's) unitary with respect to its angle, written as a short list of
/// weighted gate templates that the simulator can run.

#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

#include "Variational/OstrevanTemplate.h"
#include "Variational/VariationalQuantumGate.h"

namespace Tavrin3 {

/// c times the unitary of the template's gates applied in order.
using DerivativeTerm = std::pair<std::complex<double>, OstrevanTemplate>;
using DerivativeTerms = std::vector<DerivativeTerm>;

/// Whether some angle of the gate is an expression. A gate whose angles are
/// all numbers depends on no parameter and is treated as a fixed gate by the
/// rules and the adjoint engine.
bool has_expression_angle(const VariationalQuantumGate& gate);

/// Appends the derivative terms of the gate with respect to its first angle;
/// nothing for a gate without expression angles. Rules exist for RX, RY, RZ
/// and the controlled rotations CRX, CRY, CRZ: with R(t) = exp(-i t P / 2),
/// dR/dt = -(i/2) P R(t); a daggered gate gets the adjoint, +(i/2) P R(t)^dagger;
/// the control qubits of the held gate (one for a controlled rotation, plus any
/// extra) contribute the projector onto |1..1>, expanded as prod (I - Z_c)/2.
/// Refusals, all before anything is appended: another kind, std::runtime_error
/// "Cannot implement gradient for GateType:" + its name (std::out_of_range
/// "map::at:  key not found" for a kind without a name); a held gate of another
/// rotation than the recorded kind, or more than 16 controls, a runtime_error
/// with the same beginning; a missing target or control qubit,
/// std::out_of_range "vector"; a first angle that is a number,
/// std::bad_variant_access.
void gradient_lookup(VariationalQuantumGate& gate, DerivativeTerms& terms);

/// Appends the derivative terms of the template with respect to the angles of
/// all its parametric gates together (one term per choice of one term of each
/// gate, with the runs of fixed gates between them); nothing when no gate has
/// an expression angle. Nothing is appended when a gate is refused.
void derive_circuit(OstrevanTemplate& circuit, DerivativeTerms& terms);

/// Every way of picking one term from each list, the first list varying
/// slowest; nothing when there are no lists or any list is empty.
void cartesian_product_terms(const std::vector<DerivativeTerms>& lists,
                             std::vector<std::vector<DerivativeTerm>>& combinations);

/// Recursive step of cartesian_product_terms: extends `current` by each term
/// of the list at `depth`. Precondition: depth < lists.size().
void expand_term_combinations(const std::vector<DerivativeTerms>& lists, std::size_t depth,
                              std::vector<std::vector<DerivativeTerm>>& combinations,
                              std::vector<DerivativeTerm>& current);

} // namespace Tavrin3
