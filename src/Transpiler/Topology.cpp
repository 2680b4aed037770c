#include "Transpiler/Topology.h"

#include <cmath>

#include "Utils/Failure.h"

namespace Tavrin3 {

std::vector<std::vector<int>> generate_topology(int count, const std::string& kind)
{
    std::vector<std::vector<int>> edges;
    if (kind == "all-to-all") {
        for (int a = 0; a < count; ++a)
            for (int b = a + 1; b < count; ++b)
                edges.push_back({a, b});
    } else if (kind == "linear") {
        for (int i = 0; i + 1 < count; ++i)
            edges.push_back({i, i + 1});
    } else if (kind == "square") {
        if (count <= 0)
            return edges;
        // Side floor(sqrt) + 1, not the ceiling: the grid always has spare nodes.
        const int m = static_cast<int>(std::sqrt(static_cast<double>(count)));
        const int side = m + 1;
        for (int r = 0; r <= m; ++r)
            for (int c = 0; c <= m; ++c) {
                const int k = r * side + c;
                if (c < m)
                    edges.push_back({k, k + 1});
                if (r < m)
                    edges.push_back({k, k + side});
            }
    } else {
        // An unknown kind must not pass for an empty chip, which would skip routing.
        TAVRIN_FAIL("generate_topology", "Unknown topology type: " + kind);
    }
    return edges;
}

} // namespace Tavrin3
