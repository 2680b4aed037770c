#pragma once
/// Row-major shapes: dimension sizes, strides and element count, with the
/// conversions between multi-indices and flat indices.

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tavrin3 {

/// A multi-index or flat index outside a shape. what() is the standard base's
/// text ("std::exception"), which callers know this failure by, followed by
/// ": " and the text it was thrown with, if any.
class IndexOutOfBoundsException : public std::exception {
public:
    IndexOutOfBoundsException() = default;
    explicit IndexOutOfBoundsException(const std::string& message)
        : m_message(std::string(std::exception().what()) + ": " + message)
    {
    }

    const char* what() const noexcept override
    {
        return m_message.what()[0] != '\0' ? m_message.what() : std::exception::what();
    }

private:
    // A standard exception holds the text: copying it cannot throw.
    std::runtime_error m_message{""};
};

/// "{2, 3}": sizes of a shape (or entries of a multi-index) in failure texts.
std::string dims_text(const std::vector<uint64_t>& dims);
/// "[1, 5]": a multi-index as a caller writes it, in failure texts.
std::string index_text(const std::vector<uint64_t>& multi_index);

/// A shape in row-major (C) order. Used for parameter arrays, batch shapes of
/// generated circuits and index shapes of gradient results.
class NdArrayBase {
public:
    NdArrayBase() = default;

    /// Sets the shape. An empty list leaves it unchanged. A zero is allowed
    /// only as the last size; a product that would overflow, or a zero before
    /// another size, throws std::runtime_error "NdArrayBase : failed to set
    /// dim_size_s\n" and leaves the shape as it was.
    void set_dim_size_s(const std::vector<uint64_t>& dim_size_s);

    /// Flat index of a multi-index: sum of index x stride. Empty gives 0; more
    /// entries than dimensions (or no dimensions) throws std::out_of_range;
    /// a partial sum greater than size() throws IndexOutOfBoundsException (a
    /// sum equal to size() passes). `what` names the index in those texts
    /// ("OTRResult: circuit index").
    uint64_t flat_index(const std::vector<uint64_t>& multi_index, const char* what = "index") const;

    /// Multi-index of a flat index, one entry per stride (a zero stride gives 0
    /// and leaves the remainder as it is). The index is not compared with size().
    std::vector<uint64_t> multi_index(uint64_t flat) const;

    const std::vector<uint64_t>& dims() const { return m_dims; }
    const std::vector<uint64_t>& strides() const { return m_strides; }
    /// Element count: the product of the sizes, 0 before any shape is set.
    uint64_t size() const { return m_size; }
    uint64_t dims_total() const { return m_dims.size(); }

protected:
    /// Flat index with the bound rule chosen by the caller: with `strict`, a
    /// partial sum that reaches size() is refused, otherwise only one beyond it.
    uint64_t flat_index_checked(const std::vector<uint64_t>& multi_index, bool strict, const char* what) const;

private:
    std::vector<uint64_t> m_dims;
    std::vector<uint64_t> m_strides;
    uint64_t m_size = 0;
};

} // namespace Tavrin3
