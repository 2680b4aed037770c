/*
 * Builds a three-level nesting: circuits hold layers and layers hold rules. Each add goes to the
 * newest circuit and layer, and any missing level is created on demand.
 */
#include "Variational/ParamGenerator.h"

namespace Tavrin3 {

void ParamGenerator::add_CircuitParamGenerator() { m_circuit_generators.emplace_back(); }

void ParamGenerator::add_LayerCircuitParamGenerator()
{
    if (m_circuit_generators.empty())
        add_CircuitParamGenerator();
    m_circuit_generators.back().emplace_back();
}

void ParamGenerator::add_ParamGenerateRule(const Rule& rule)
{
    if (m_circuit_generators.empty())
        add_CircuitParamGenerator();
    if (m_circuit_generators.back().empty())
        add_LayerCircuitParamGenerator();
    m_circuit_generators.back().back().push_back(rule);
}

} // namespace Tavrin3
