// The DAG node pool under AddressSanitizer: a read through a pointer to a node
// that is gone must be reported as it would be with the plain heap, whichever
// way the node went. Outside AddressSanitizer builds there is nothing to see.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/DagTestSupport.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

#if defined(__SANITIZE_ADDRESS__)
struct GoneNodeCase {
    const char* what;
    /// Makes the node at index 1 of the DAG go away.
    std::function<void(std::unique_ptr<DAGQCircuit>&)> erase;
    const char* report; ///< what the sanitizer calls the read
};

/// Reads a field of the node the way stale code would.
size_t read_index(const DAGNode* node)
{
    const volatile size_t* field = &node->index;
    return *field;
}
#endif

TEST(DAGNodePoolDeathTest, ReadsOfErasedNodesAreReportedUnderAddressSanitizer)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only an AddressSanitizer build can see the read";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<GoneNodeCase> cases = {
        {"removed with its edges rejoined", [](auto& dag) { dag->remove_vertex(size_t{1}); }, "use-after-poison"},
        {"removed before a rebuild", [](auto& dag) { dag->remove_vertexs_need_build({1}); }, "use-after-poison"},
        {"every node cleared", [](auto& dag) { dag->clear(); }, "use-after-poison"},
        {"a later node reuses an earlier one's storage, then goes too",
         [](auto& dag) {
             dag->remove_vertex(size_t{1});
             dag->append_node(H(2));
             dag->remove_back();
         },
         "use-after-poison"},
        {"the DAG destroyed", [](auto& dag) { dag.reset(); }, "heap-use-after-free"},
    };
    for (const GoneNodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(
            {
                auto dag = std::make_unique<DAGQCircuit>(built({H(0), CNOT(0, 1), X(1), CZ(1, 2)}));
                const DAGNode* gone = dag->node_slots[1];
                c.erase(dag);
                std::printf("%zu\n", read_index(gone));
            },
            c.report);
    }
#endif
}

TEST(DAGNodePool, NodesStayUsableThroughManyErasuresAndReuses)
{
    // Under AddressSanitizer every node handed out again must be fully
    // readable and writable; everywhere, the edges and gates must survive.
    DAGQCircuit dag = built({H(0), CNOT(0, 1), X(1), CZ(1, 2), T(2)});
    for (int round = 0; round < 200; ++round) {
        dag.append_node(round % 2 == 0 ? CNOT(0, 1) : H(round % 3));
        if (round % 3 == 0)
            dag.remove_back();
        if (round % 7 == 0)
            dag.reallocate_index();
    }
    dag.build();
    DAGQCircuit copy(dag);
    EXPECT_EQ(names_and_qubits(copy), names_and_qubits(dag));
    EXPECT_EQ(copy.edges(), dag.edges());
    while (dag.get_num_gates() > 1)
        dag.remove_vertex(dag.node_list.front().index);
    EXPECT_EQ(dag.get_num_gates(), 1u);
    EXPECT_TRUE(dag.node_list.front().pre_nodes.empty());
}

} // namespace
} // namespace Tavrin3
