/*
 * Builds two lookup tables from kGateNameTable, kind to name and name to kind, each once per
 * process on first use as a function-local static. Single lookups go through Utils::map_at on
 * those tables. When a key repeats, std::map::emplace keeps the first entry and drops the later
 * one.
 */
#include "Core/QuantumCircuit/QuantumGate/GateType.h"

#include "Utils/CheckedLookup.h"

namespace Tavrin3 {

const std::map<GateType, std::string>& gate_type_names()
{
    static const std::map<GateType, std::string> table = [] {
        std::map<GateType, std::string> t;
        for (const auto& entry : kGateNameTable)
            t.emplace(entry.type, entry.name);
        return t;
    }();
    return table;
}

const std::map<std::string, GateType>& gate_types_by_name()
{
    static const std::map<std::string, GateType> table = [] {
        std::map<std::string, GateType> t;
        for (const auto& entry : kGateNameTable)
            t.emplace(entry.name, entry.type);
        // The reverse table alone accepts the mixed-case spelling of RPHI.
        t.emplace("RPhi", RPHI_GATE);
        return t;
    }();
    return table;
}

const std::string& gate_type_name(GateType type)
{
    return Utils::map_at(gate_type_names(), type);
}

GateType gate_type_by_name(const std::string& name)
{
    return Utils::map_at(gate_types_by_name(), name);
}

} // namespace Tavrin3
