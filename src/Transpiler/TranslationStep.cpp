// The translation step of the transpiler driver and of circuit decomposition.

#include "Transpiler/TranslationStep.h"

#include <algorithm>
#include <utility>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Transpiler/BasicTranslationPass.h"
#include "Transpiler/Transpiler.h"

namespace Tavrin3 {

namespace {

// This is the name given to each BasicTranslationPass built below.
constexpr const char* kPassName = "default";

} // namespace

// Moves the gates in and lets the pass adjust each gate's controls in place. It also collects the
// set of gate types present, counts the gates whose traits mark them for parallel translation, and
// tracks the highest qubit index used.
MergeInput merge_input(const BasicTranslationPass& pass, std::vector<QGate> gates)
{
    MergeInput in;
    in.gates = std::move(gates);
    for (QGate& g : in.gates) {
        pass.handle_control(g);
        in.kinds.insert(g.gate_type());
        if (gate_traits(g.gate_type()).counts_toward_parallel_translation)
            ++in.weighted_count;
        for (const uint64_t q : g.qubits())
            in.max_qubit = std::max(in.max_qubit, q);
    }
    return in;
}

// Builds a fresh pass on each call, gathers the DAG's gates and translates them into a new
// program.
QProg translate_dag(const DAGQCircuit& dag, int optimization_level, const std::vector<GateType>& kinds)
{
    const BasicTranslationPass pass(kPassName, 1);
    MergeInput in = merge_input(pass, dag.gate_list());
    QProg prog;
    pass.merage_and_translation(in.gates, prog, in.kinds, in.max_qubit, in.weighted_count, optimization_level,
                                kinds);
    return prog;
}

// Like the overload above, but also passes the backend's cz_compensation, with a flag that is true
// only when that compensation is non-empty.
QProg translate_dag(const DAGQCircuit& dag, int optimization_level, const std::vector<GateType>& kinds,
                    const ChipBackend& backend)
{
    const BasicTranslationPass pass(kPassName, 1);
    MergeInput in = merge_input(pass, dag.gate_list());
    QProg prog;
    pass.merage_and_translation(in.gates, prog, in.kinds, in.max_qubit, in.weighted_count, optimization_level,
                                kinds, backend.cz_compensation, !backend.cz_compensation.empty());
    return prog;
}

// With no target gate kinds, the DAG's program is released as it stands and nothing is translated.
QProg Transpiler::translate(DAGQCircuit& dag, int optimization_level, const std::vector<GateType>& kinds) const
{
    // The driver's DAG ends here: its gates move into the program.
    if (kinds.empty())
        return dag.release_qprog();
    return translate_dag(dag, optimization_level, kinds);
}

// The empty-kinds rule is the same as in the overload above.
QProg Transpiler::translate(DAGQCircuit& dag, int optimization_level, const std::vector<GateType>& kinds,
                            const ChipBackend& backend) const
{
    if (kinds.empty())
        return dag.release_qprog();
    return translate_dag(dag, optimization_level, kinds, backend);
}

} // namespace Tavrin3
