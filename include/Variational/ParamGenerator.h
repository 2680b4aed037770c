#pragma once
/// Rules from numbers to numbers, grouped by circuit and, within a circuit, by layer.

#include <functional>
#include <vector>

namespace Tavrin3 {

/// Collects rules; nothing in the library reads them.
class ParamGenerator {
public:
    using Rule = std::function<double(double)>;
    using Layer = std::vector<Rule>;
    using CircuitParamGenerator = std::vector<Layer>;

    /// Appends an empty circuit generator.
    void add_CircuitParamGenerator();
    /// Appends an empty layer to the last circuit generator (made first if none).
    void add_LayerCircuitParamGenerator();
    /// Appends the rule to the last layer of the last circuit generator (each made first if missing).
    void add_ParamGenerateRule(const Rule& rule);

    const std::vector<CircuitParamGenerator>& circuit_generators() const { return m_circuit_generators; }

private:
    std::vector<CircuitParamGenerator> m_circuit_generators;
};

} // namespace Tavrin3
