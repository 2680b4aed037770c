/*
 * Splits a Pauli operator's terms into groups that commute, fully or qubit-wise.
 * noncommutation_graph links every pair of strings that fail to commute, graph_greedy_color gives
 * linked terms different colours, and group_commuting builds one operator per colour. The groups
 * are listed in the order hash_table_order derives from the colours' first appearance.
 */
#include "Operators/CommutingGroups.h"

#include <algorithm>
#include <set>

#include "Operators/PauliOperator.h"

namespace Tavrin3 {

namespace {

// Z, X and Y get distinct nonzero codes and any other character gets 0, so a*b*(a-b) is nonzero
// exactly when two letters are both present and differ.
int letter_code(char c)
{
    switch (c) {
    case 'Z': return 1;
    case 'X': return 2;
    case 'Y': return 3;
    default: return 0;
    }
}

bool is_prime(uint64_t v)
{
    if (v < 2)
        return false;
    for (uint64_t d = 2; d * d <= v; ++d)
        if (v % d == 0)
            return false;
    return true;
}

// The order in which a chained hash table keyed by colour, grown to the next
// prime above twice its size, lists the colours inserted in `first_seen` order.
std::vector<int32_t> hash_table_order(const std::vector<int32_t>& first_seen)
{
    std::vector<int32_t> list;
    uint64_t buckets = 0;
    auto bucket = [&](int32_t c) { return static_cast<uint64_t>(c) % buckets; };
    // Trace for colours 0, 1, 2: 0 gives [0] with 2 buckets, 1 gives [1,0], and 2 grows the table
    // to 5 buckets and gives [2,1,0].
    for (int32_t c : first_seen) {
        // The table grows once it holds as many colours as buckets: first to 2, then to the first
        // prime at or above 2b+1.
        if (buckets == 0 || list.size() >= buckets) {
            uint64_t next = buckets == 0 ? 2 : 2 * buckets + 1;
            while (!is_prime(next))
                ++next;
            buckets = next;
            std::vector<int32_t> rearranged;
            std::set<uint64_t> seen;
            // The rehash keeps the entries' order, except that an entry whose bucket appeared
            // earlier, but not just before it, moves in front of that bucket's first entry, so
            // each bucket's entries end up together.
            for (std::size_t k = 0; k < list.size(); ++k) {
                const uint64_t b = bucket(list[k]);
                const bool same_as_before = !rearranged.empty() && bucket(rearranged.back()) == b;
                if (same_as_before || seen.count(b) == 0) {
                    rearranged.push_back(list[k]);
                    seen.insert(b);
                    continue;
                }
                const auto first = std::find_if(rearranged.begin(), rearranged.end(),
                                                [&](int32_t x) { return bucket(x) == b; });
                rearranged.insert(first, list[k]);
            }
            list = std::move(rearranged);
        }
        const uint64_t b = bucket(c);
        const auto first = std::find_if(list.begin(), list.end(), [&](int32_t x) { return bucket(x) == b; });
        // A new colour goes in front of its bucket's first entry, or at the very front when its
        // bucket is empty.
        list.insert(first == list.end() ? list.begin() : first, c);
    }
    return list;
}

} // namespace

std::vector<std::pair<int32_t, int32_t>> noncommutation_graph(const std::vector<std::string>& paulis, bool qubit_wise)
{
    std::vector<std::pair<int32_t, int32_t>> edges;
    if (paulis.empty())
        return edges;
    const std::size_t n = paulis.size();
    // Positions past the first string's length are ignored, and a shorter string counts as
    // identity on its missing positions.
    const std::size_t length = paulis.front().size();
    std::vector<int> codes(n * length, 0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < length && k < paulis[i].size(); ++k)
            codes[i * length + k] = letter_code(paulis[i][k]);
    edges.reserve(n * n / 2);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            int anticommuting = 0;
            for (std::size_t k = 0; k < length; ++k) {
                const int a = codes[i * length + k];
                const int b = codes[j * length + k];
                if (a * b * (a - b) != 0)
                    ++anticommuting;
            }
            // Example: "XX" and "ZZ" differ on two positions, so they commute fully but conflict
            // qubit-wise.
            const bool conflict = qubit_wise ? anticommuting > 0 : (anticommuting & 1) != 0;
            if (conflict)
                edges.emplace_back(static_cast<int32_t>(i), static_cast<int32_t>(j));
        }
    return edges;
}

std::map<int32_t, int32_t> graph_greedy_color(const std::vector<std::pair<int32_t, int32_t>>& edges,
                                              const std::vector<int32_t>& vertices)
{
    std::map<int32_t, std::vector<int32_t>> adjacency;
    for (const auto& [u, v] : edges) {
        adjacency[u].push_back(v);
        adjacency[v].push_back(u);
    }
    auto degree = [&](int32_t v) {
        const auto it = adjacency.find(v);
        return it == adjacency.end() ? std::size_t{0} : it->second.size();
    };
    std::vector<int32_t> order = vertices;
    // Vertices are taken by falling degree, with ties going to the smaller index.
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const std::size_t da = degree(a), db = degree(b);
        return da != db ? da > db : a < b;
    });
    std::map<int32_t, int32_t> colours;
    for (int32_t v : order) {
        // A vertex listed twice keeps its first colour, and a vertex that is only on an edge gets
        // none.
        if (colours.count(v) != 0)
            continue;
        std::set<int32_t> used;
        const auto it = adjacency.find(v);
        if (it != adjacency.end())
            for (int32_t w : it->second) {
                const auto c = colours.find(w);
                if (c != colours.end())
                    used.insert(c->second);
            }
        // A vertex takes the smallest colour that none of its already coloured neighbours holds.
        int32_t colour = 0;
        while (used.count(colour) != 0)
            ++colour;
        colours[v] = colour;
    }
    return colours;
}

std::vector<PauliOperator> PauliOperator::group_commuting(bool qubit_wise) const
{
    std::vector<cd> coefs;
    std::vector<std::string> strings;
    for (const auto& entry : m_term_map) {
        // Every string spans the operator's qubits, so positions mean the same qubit in all of them.
        PauliTerm padded = entry.second;
        // Padding brings every term up to the operator's widest qubit index.
        padded.set_max_qbit_idx(std::max(padded.get_max_qbit_idx(), m_max_qbit_idx));
        coefs.push_back(padded.coef());
        strings.push_back(padded.paulis_str("", true, true));
    }
    const auto edges = noncommutation_graph(strings, qubit_wise);
    std::vector<int32_t> vertices;
    for (std::size_t i = 0; i < strings.size(); ++i)
        vertices.push_back(static_cast<int32_t>(i));
    const auto colours = graph_greedy_color(edges, vertices);

    std::map<int32_t, std::vector<int32_t>> members;
    std::vector<int32_t> first_seen;
    // The colour map is walked by ascending vertex, so each member list ascends and first_seen
    // orders the colours by their lowest vertex.
    for (const auto& [vertex, colour] : colours) {
        if (members.count(colour) == 0)
            first_seen.push_back(colour);
        members[colour].push_back(vertex);
    }
    std::vector<PauliOperator> groups;
    for (int32_t colour : hash_table_order(first_seen)) {
        std::vector<std::string> group_strings;
        std::vector<cd> group_coefs;
        for (int32_t v : members[colour]) {
            group_strings.push_back(strings[static_cast<std::size_t>(v)]);
            group_coefs.push_back(coefs[static_cast<std::size_t>(v)]);
        }
        groups.emplace_back(group_strings, group_coefs, true);
    }
    return groups;
}

} // namespace Tavrin3
