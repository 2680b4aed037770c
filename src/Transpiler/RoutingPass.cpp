#include "Transpiler/RoutingPass.h"

#include <stdexcept>

#include "Transpiler/DAGQCircuit.h"

namespace Tavrin3 {

RoutingPass::RoutingPass(const std::string& name, int32_t int_option) : TranspilationPass(name, int_option) {}

void RoutingPass::operate(DAGQCircuit&, const TranspilationParameter& param) const
{
    if (param.coupling_graph.node_ids().empty())
        return;
    throw std::runtime_error("RoutingPass: routing onto a chip is not available yet");
}

DAGQCircuit RoutingPass::operate(const QCircuit&, const TranspilationParameter&) const
{
    throw std::runtime_error(
        "RoutingPass::operate(const QCircuit& circuit, const TranspilationParameter& param): this function is deprecated");
}

} // namespace Tavrin3
