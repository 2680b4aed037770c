#pragma once
/// Adjoint-method gradients of the exact expectation value of a Pauli
/// operator with respect to every element of a variational circuit's
/// Parameter: one forward run and one backward walk, whatever the number of
/// parameters.

#include <complex>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Operators/PauliOperator.h"
#include "Variational/OstrevanTemplate.h"
#include "Variational/ParamExpression.h"
#include "Variational/Parameter.h"

namespace Tavrin3 {

/// The gradient engine of one variational circuit. Shares the circuit's
/// template and Parameter; owns the segments of the last split.
///
/// Calling order: bind the Parameter, split(), then run_unique() (once per
/// bound parameter set). A differentiable gate is one with an expression
/// angle; a gate whose angles are all numbers counts as fixed.
class ReverseEstimatorGradient {
public:
    using Segment = std::pair<OTRParamSystem::ParamExpression, OstrevanTemplate>;

    ReverseEstimatorGradient() = default;
    ReverseEstimatorGradient(std::shared_ptr<OstrevanTemplate> circuit, std::shared_ptr<Parameter> parameter);

    /// Cuts the template into segments: each holds the fixed gates since the
    /// previous differentiable gate, then that gate, whose first angle is the
    /// segment's expression; the last segment also holds the trailing fixed
    /// gates. No differentiable gate, no segment.
    void split();

    /// Adds dE/d(element) of E = <psi|O|psi> into the Parameter's gradients,
    /// psi being the template's circuit at the bound values from |0..0>; with
    /// `with_expectation` also adds E to the Parameter's expectation value.
    /// Only the Hermitian part of O counts (the real parts of its
    /// coefficients), so E and its gradient are those the exact expectation
    /// functions report. Every gate is checked before anything is added:
    /// differentiable gates follow the refusals of gradient_lookup, gates
    /// that are not unitary are refused, and a template changed since the
    /// last split() is refused with a runtime_error.
    void run_unique(const PauliOperator& observable, bool with_expectation);
    /// Does nothing.
    void run_unique_V2(const PauliOperator& observable);

    /// out := out (resized to in's length) + O in.
    void evolve_by_operator(const PauliOperator& observable, const std::vector<std::complex<double>>& in,
                            std::vector<std::complex<double>>& out);

    const std::vector<Segment>& segments() const { return m_segments; }

private:
    std::shared_ptr<OstrevanTemplate> m_template;
    std::vector<Segment> m_segments;
    std::shared_ptr<Parameter> m_parameter;
};

/// A table of complex gradients with real and imaginary views and a printer.
class EstimatorGradientResult {
public:
    EstimatorGradientResult() = default;
    explicit EstimatorGradientResult(std::vector<std::vector<std::complex<double>>> gradients)
        : m_gradients(std::move(gradients))
    {
    }

    const std::vector<std::vector<std::complex<double>>>& gradients() const { return m_gradients; }
    std::vector<std::vector<double>> real_gradients() const;
    std::vector<std::vector<double>> imag_gradients() const;
    /// Prints the table to standard output: each element as its real part
    /// ("REAL"), its imaginary part ("IMAG") or "(re,im)" (any other mode).
    void show_data(const std::string& mode) const;

private:
    std::vector<std::vector<std::complex<double>>> m_gradients;
};

} // namespace Tavrin3
