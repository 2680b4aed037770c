#pragma once
/// The graph of Pauli strings that do not commute, and its greedy colouring.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Tavrin3 {

/// Edges (i, j), i < j, between strings that do not commute: qubit by qubit
/// (some position anticommutes) or as whole strings (an odd number of
/// positions anticommute). Characters other than X, Y, Z count as I; every
/// string is read up to the first string's length.
std::vector<std::pair<int32_t, int32_t>> noncommutation_graph(const std::vector<std::string>& paulis,
                                                              bool qubit_wise);

/// Greedy colouring: vertices by falling degree (smaller vertex first on
/// ties), each given the smallest colour its coloured neighbours lack.
/// Edge ends outside the vertex list count for degrees but get no colour.
std::map<int32_t, int32_t> graph_greedy_color(const std::vector<std::pair<int32_t, int32_t>>& edges,
                                              const std::vector<int32_t>& vertices);

} // namespace Tavrin3
