/*
 * Row-major shape bookkeeping for N-dimensional arrays. set_dim_size_s derives the element count
 * and strides from the extents. flat_index_checked turns a multi-index into a bounds-checked flat
 * offset, and multi_index inverts that mapping. dims_text and index_text format shapes and indices
 * for error messages.
 */
#include "Variational/NdArray.h"

#include <limits>
#include <sstream>
#include <stdexcept>

namespace Tavrin3 {

namespace {

std::string joined(const std::vector<uint64_t>& values, char open, char close)
{
    std::ostringstream ss;
    ss << open;
    for (std::size_t i = 0; i < values.size(); ++i)
        ss << (i != 0 ? ", " : "") << values[i];
    ss << close;
    return ss.str();
}

} // namespace

std::string dims_text(const std::vector<uint64_t>& dims) { return joined(dims, '{', '}'); }

std::string index_text(const std::vector<uint64_t>& multi_index) { return joined(multi_index, '[', ']'); }

// Empty extents are ignored, so the current shape is kept. A zero extent is accepted only as the
// last dimension: {3,0} gives size 0, while {0,3} throws because the running size is already 0
// when the next factor is checked.
void NdArrayBase::set_dim_size_s(const std::vector<uint64_t>& dim_size_s)
{
    if (dim_size_s.empty())
        return;
    // Computed aside and committed only on success, so a refused shape leaves
    // the old one whole.
    uint64_t size = dim_size_s[0];
    for (std::size_t k = 1; k < dim_size_s.size(); ++k) {
        const uint64_t d = dim_size_s[k];
        // Refuses, before multiplying, any product that could reach the uint64_t maximum.
        if (size == 0 || d >= std::numeric_limits<uint64_t>::max() / size)
            throw std::runtime_error("NdArrayBase : failed to set dim_size_s\n");
        size *= d;
    }
    std::vector<uint64_t> strides(dim_size_s.size());
    uint64_t stride = 1;
    // Strides are built from the last dimension backwards: {2,3,4} gives strides {12,4,1} and size
    // 24.
    for (std::size_t k = dim_size_s.size(); k-- > 0;) {
        strides[k] = stride;
        stride *= dim_size_s[k];
    }
    m_dims = dim_size_s;
    m_strides = std::move(strides);
    m_size = size;
}

// A shorter index is taken as a prefix, with its missing trailing entries counting as 0. Entries
// are bounded only through the running sum. With dims {2,3} (strides {3,1}, size 6), {1,2} gives
// 5. {2} gives 6, which passes when not strict (one past the end) and is refused when strict.
uint64_t NdArrayBase::flat_index_checked(const std::vector<uint64_t>& multi_index, bool strict,
                                         const char* what) const
{
    if (multi_index.empty())
        return 0;
    if (multi_index.size() > m_strides.size()) {
        std::ostringstream ss;
        ss << "vector: " << what << " " << index_text(multi_index) << " has " << multi_index.size()
           << (multi_index.size() == 1 ? " entry" : " entries") << ", but the shape " << dims_text(m_dims) << " has "
           << m_dims.size() << (m_dims.size() == 1 ? " dimension" : " dimensions");
        throw std::out_of_range(ss.str());
    }
    uint64_t sum = 0;
    for (std::size_t j = 0; j < multi_index.size(); ++j) {
        // Checked before adding, so a huge entry cannot wrap the sum around
        // into the accepted range.
        const uint64_t remaining = m_size - sum;
        // A zero stride, which follows a zero extent, adds nothing and is never past.
        const bool past = m_strides[j] != 0 && multi_index[j] > remaining / m_strides[j];
        if (!past)
            sum += multi_index[j] * m_strides[j];
        if (past || (strict ? sum >= m_size : sum > m_size)) {
            std::ostringstream ss;
            ss << what << " " << index_text(multi_index) << " lies outside the shape "
               << dims_text(m_dims) << " (" << m_size << " element(s))";
            throw IndexOutOfBoundsException(ss.str());
        }
    }
    return sum;
}

uint64_t NdArrayBase::flat_index(const std::vector<uint64_t>& multi_index, const char* what) const
{
    return flat_index_checked(multi_index, false, what);
}

std::vector<uint64_t> NdArrayBase::multi_index(uint64_t flat) const
{
    std::vector<uint64_t> out;
    out.reserve(m_strides.size());
    for (uint64_t s : m_strides) {
        // Divides by each stride in turn: flat 5 with strides {3,1} gives {1,2}.
        out.push_back(s == 0 ? 0 : flat / s);
        if (s != 0)
            flat %= s;
    }
    return out;
}

} // namespace Tavrin3
