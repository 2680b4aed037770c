#include "Variational/NdArray.h"

#include <limits>
#include <stdexcept>

#include "Utils/CheckedLookup.h"

namespace Tavrin3 {

void NdArrayBase::set_dim_size_s(const std::vector<uint64_t>& dim_size_s)
{
    if (dim_size_s.empty())
        return;
    // Computed aside and committed only on success, so a refused shape leaves
    // the old one whole.
    uint64_t size = dim_size_s[0];
    for (std::size_t k = 1; k < dim_size_s.size(); ++k) {
        const uint64_t d = dim_size_s[k];
        if (size == 0 || d >= std::numeric_limits<uint64_t>::max() / size)
            throw std::runtime_error("NdArrayBase : failed to set dim_size_s\n");
        size *= d;
    }
    std::vector<uint64_t> strides(dim_size_s.size());
    uint64_t stride = 1;
    for (std::size_t k = dim_size_s.size(); k-- > 0;) {
        strides[k] = stride;
        stride *= dim_size_s[k];
    }
    m_dims = dim_size_s;
    m_strides = std::move(strides);
    m_size = size;
}

uint64_t NdArrayBase::flat_index_checked(const std::vector<uint64_t>& multi_index, bool strict) const
{
    if (multi_index.empty())
        return 0;
    uint64_t sum = 0;
    for (std::size_t j = 0; j < multi_index.size(); ++j) {
        sum += multi_index[j] * Utils::vector_at(m_strides, j);
        if (strict ? sum >= m_size : sum > m_size)
            throw IndexOutOfBoundsException();
    }
    return sum;
}

uint64_t NdArrayBase::flat_index(const std::vector<uint64_t>& multi_index) const
{
    return flat_index_checked(multi_index, false);
}

std::vector<uint64_t> NdArrayBase::multi_index(uint64_t flat) const
{
    std::vector<uint64_t> out;
    out.reserve(m_strides.size());
    for (uint64_t s : m_strides) {
        out.push_back(s == 0 ? 0 : flat / s);
        if (s != 0)
            flat %= s;
    }
    return out;
}

} // namespace Tavrin3
