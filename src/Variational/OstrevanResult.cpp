/*
 * Result types for gradient runs. ResGradients keeps one gradient per parameter element together
 * with the parameter's shape. It answers lookups by flat index or multi-index and prints each
 * value keyed by its multi-index. ResGradientsAndExpectation adds one expectation value, and
 * ResN<T> holds a list of either type.
 */
#include "Variational/OstrevanResult.h"

#include <sstream>
#include <stdexcept>

namespace Tavrin3::OstrevanResult {

ResGradients::ResGradients(std::vector<double> gradients, const std::vector<uint64_t>& shape)
    : m_gradients(std::move(gradients))
{
    // The shape only maps indices. at(uint64_t) bounds each lookup separately by the number of
    // gradients actually held.
    m_shape.set_dim_size_s(shape);
}

double ResGradients::at(const std::vector<uint64_t>& multi_index) const
{
    // The shape check is not strict, so an index one past the shape's last element passes here and
    // is then refused by at(uint64_t).
    return at(m_shape.flat_index(multi_index, "ResGradients.at: index"));
}

double ResGradients::at(uint64_t index) const
{
    if (index >= m_gradients.size()) {
        std::ostringstream ss;
        ss << "vector: ResGradients.at: index " << index << " is out of range: there are " << m_gradients.size()
           << " gradient(s), one per parameter element";
        if (!m_gradients.empty())
            ss << " (0 to " << m_gradients.size() - 1 << ")";
        throw std::out_of_range(ss.str());
    }
    return m_gradients[index];
}

std::string ResGradients::to_string(bool with_header) const
{
    std::ostringstream ss;
    if (with_header)
        ss << "{" << ResultName<ResGradients>::header << ":";
    ss << "{";
    for (uint64_t i = 0; i < m_gradients.size(); ++i) {
        if (i != 0)
            ss << ",";
        ss << "Parameter.at([";
        // Each flat position is printed by its multi-index; for example, shape {2,3} with i=4
        // gives "Parameter.at([1,1]):".
        const std::vector<uint64_t> index = m_shape.multi_index(i);
        for (std::size_t k = 0; k < index.size(); ++k)
            ss << (k != 0 ? "," : "") << index[k];
        ss << "]):" << m_gradients[i];
    }
    ss << "}";
    if (with_header)
        ss << "}";
    return ss.str();
}

ResGradientsAndExpectation::ResGradientsAndExpectation(std::vector<double> gradients,
                                                       const std::vector<uint64_t>& shape, double expectation_val)
    : ResGradients(std::move(gradients), shape), m_expectation_val(expectation_val)
{
}

std::pair<double, std::vector<double>> ResGradientsAndExpectation::data() const
{
    // Returns copies, with the expectation value first and then the gradients.
    return {m_expectation_val, gradients()};
}

std::string ResGradientsAndExpectation::to_string(bool with_header) const
{
    std::ostringstream ss;
    if (with_header)
        ss << ResultName<ResGradientsAndExpectation>::header;
    // The inner gradient map is written without its own header, inside this type's braces.
    ss << "{\"expectation\":" << m_expectation_val << ",\"gradients\":" << ResGradients::to_string(false) << "}";
    return ss.str();
}

template <class T>
const T& ResN<T>::at(uint64_t index) const
{
    // An out-of-range index is refused with runtime_error here, not out_of_range as in
    // ResGradients.
    if (index >= m_results.size()) {
        std::ostringstream ss;
        ss << "ResN<" << ResultName<T>::value << ">" << "::at : idx out of range\n";
        throw std::runtime_error(ss.str());
    }
    return m_results[index];
}

template <class T>
std::string ResN<T>::to_string() const
{
    std::ostringstream ss;
    ss << "(" << ResultName<T>::header << "):[";
    for (std::size_t i = 0; i < m_results.size(); ++i)
        ss << (i != 0 ? "," : "") << m_results[i].to_string(false);
    ss << "]";
    return ss.str();
}

// Explicit instantiations, so the member definitions in this file can be used from other
// translation units for these two T.
template class ResN<ResGradients>;
template class ResN<ResGradientsAndExpectation>;

} // namespace Tavrin3::OstrevanResult
