#pragma once
/// Checked lookups whose refusals carry fixed texts, so that messages do not
/// depend on which standard library the program was built with.

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace Tavrin3::Utils {

inline constexpr const char* kMapKeyNotFound = "map::at:  key not found";
inline constexpr const char* kUnorderedMapKeyNotFound = "unordered_map::at: key not found";
inline constexpr const char* kVectorOutOfRange = "vector";

/// Ordered-map lookup; a missing key throws std::out_of_range "map::at:  key not found".
template <class Map, class Key>
auto& map_at(Map& map, const Key& key)
{
    auto it = map.find(key);
    if (it == map.end())
        throw std::out_of_range(kMapKeyNotFound);
    return it->second;
}

/// Hash-map lookup; a missing key throws std::out_of_range "unordered_map::at: key not found".
template <class Map, class Key>
auto& unordered_map_at(Map& map, const Key& key)
{
    auto it = map.find(key);
    if (it == map.end())
        throw std::out_of_range(kUnorderedMapKeyNotFound);
    return it->second;
}

/// Vector element lookup; an index past the end throws std::out_of_range "vector".
template <class Vec>
auto& vector_at(Vec& vec, std::size_t index)
{
    if (index >= vec.size())
        throw std::out_of_range(kVectorOutOfRange);
    return vec[index];
}

} // namespace Tavrin3::Utils
