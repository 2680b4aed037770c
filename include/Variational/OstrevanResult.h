#pragma once
/// Gradient results of a variational circuit: one parameter set's gradients,
/// optionally with its expectation value, and one result per parameter set.

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Variational/NdArray.h"

namespace Tavrin3::OstrevanResult {

/// One gradient per parameter element, in the parameter's flat element order,
/// under an index shape (a variational circuit always sets the shape {1}).
class ResGradients {
public:
    ResGradients() = default;
    ResGradients(std::vector<double> gradients, const std::vector<uint64_t>& shape);

    const std::vector<double>& gradients() const { return m_gradients; }
    uint64_t size() const { return m_gradients.size(); }
    const NdArrayBase& shape() const { return m_shape; }

    /// The gradient at the flat index of a multi-index in the index shape
    /// (NdArrayBase::flat_index failures), then std::out_of_range when that
    /// index is past the gradients.
    double at(const std::vector<uint64_t>& multi_index) const;
    /// The gradient at a flat index; std::out_of_range naming the range past the end.
    double at(uint64_t index) const;

    /// "{Parameter.at([i]):g,...}", wrapped in "{gradient(double):" and "}" with the header.
    std::string to_string(bool with_header) const;

private:
    std::vector<double> m_gradients;
    NdArrayBase m_shape;
};

/// One parameter set's gradients and expectation value.
class ResGradientsAndExpectation : public ResGradients {
public:
    ResGradientsAndExpectation() = default;
    ResGradientsAndExpectation(std::vector<double> gradients, const std::vector<uint64_t>& shape,
                               double expectation_val);

    double expectation_val() const { return m_expectation_val; }
    /// (expectation value, copy of the gradients).
    std::pair<double, std::vector<double>> data() const;

    /// "{"expectation":E,"gradients":{...}}", preceded by "(gradient and expectation)" with the header.
    std::string to_string(bool with_header) const;

private:
    double m_expectation_val = 0.0;
};

/// Name of a result type in ResN's texts.
template <class T>
struct ResultName;
template <>
struct ResultName<ResGradients> {
    static constexpr const char* value = "ResGradients";
    static constexpr const char* header = "gradient(double)";
};
template <>
struct ResultName<ResGradientsAndExpectation> {
    static constexpr const char* value = "ResGradientsAndExpectation";
    static constexpr const char* header = "(gradient and expectation)";
};

/// One result per parameter set, in set order.
template <class T>
class ResN {
public:
    ResN() = default;
    explicit ResN(std::vector<T> results) : m_results(std::move(results)) {}

    uint64_t size() const { return m_results.size(); }
    void push_back(T result) { m_results.push_back(std::move(result)); }

    /// The result of set `index`; std::runtime_error "ResN<Name>::at : idx out of range\n" past the end.
    const T& at(uint64_t index) const;

    /// Per set: its gradients (ResGradients) or (expectation value, gradients).
    auto data() const
    {
        if constexpr (std::is_same_v<T, ResGradients>) {
            std::vector<std::vector<double>> out;
            out.reserve(m_results.size());
            for (uint64_t i = 0; i < size(); ++i)
                out.push_back(at(i).gradients());
            return out;
        } else {
            std::vector<std::pair<double, std::vector<double>>> out;
            out.reserve(m_results.size());
            for (uint64_t i = 0; i < size(); ++i)
                out.push_back(at(i).data());
            return out;
        }
    }

    /// "(<header>):[<set 0>,<set 1>,...]", each set without its header.
    std::string to_string() const;

private:
    std::vector<T> m_results;
};

extern template class ResN<ResGradients>;
extern template class ResN<ResGradientsAndExpectation>;

} // namespace Tavrin3::OstrevanResult
