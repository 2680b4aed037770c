#pragma once
/// Read-only amplitudes in complex double that a run's result shares with the
/// machine state they came from and with the arrays handed out from them.

#include <complex>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace Tavrin3 {

/// A value type over one immutable amplitude buffer: copying shares the
/// buffer, and nothing changes it once it is shared. A machine state that
/// still refers to the same buffer takes a copy of its own before it changes
/// anything (see QStateCPU), so a held result never changes afterwards.
class SharedAmplitudes {
public:
    using vector_t = std::vector<std::complex<double>>;
    using buffer_t = std::shared_ptr<const vector_t>;

    SharedAmplitudes() = default;
    /// Takes a list over (moved, not copied, when it is a temporary); implicit,
    /// so that a result's amplitudes can be assigned a list.
    SharedAmplitudes(vector_t amplitudes)
        : m_buffer(std::make_shared<const vector_t>(std::move(amplitudes)))
    {
    }
    explicit SharedAmplitudes(buffer_t buffer) : m_buffer(std::move(buffer)) {}

    /// The amplitudes as a list (empty when there are none). The reference
    /// lives as long as this object or a copy of the buffer does: bind it to
    /// a named result, not to one that is about to be destroyed.
    const vector_t& get() const { return m_buffer ? *m_buffer : empty_list(); }
    operator const vector_t&() const { return get(); }

    std::size_t size() const { return m_buffer ? m_buffer->size() : 0; }
    bool empty() const { return size() == 0; }
    /// Precondition: i < size().
    const std::complex<double>& operator[](std::size_t i) const { return get()[i]; }
    const std::complex<double>* data() const { return get().data(); }
    vector_t::const_iterator begin() const { return get().begin(); }
    vector_t::const_iterator end() const { return get().end(); }

    /// The shared buffer itself (null when there are no amplitudes); holding
    /// it keeps the amplitudes alive and unchanged.
    const buffer_t& buffer() const { return m_buffer; }
    /// Drops this reference to the buffer.
    void clear() { m_buffer.reset(); }

private:
    static const vector_t& empty_list()
    {
        static const vector_t none;
        return none;
    }

    buffer_t m_buffer;
};

} // namespace Tavrin3
