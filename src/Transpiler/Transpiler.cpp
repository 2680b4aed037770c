#include "Transpiler/Transpiler.h"

#include <cmath>
#include <set>
#include <stdexcept>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "Core/QuantumCircuit/ProgramGateCheck.h"
#include "Core/QuantumCircuit/ProgramSegments.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/DefaultTranspilationPasses.h"
#include "Utils/MathConstants.h"

namespace Tavrin3 {

namespace {

constexpr const char* kDefaultText = "default";
/// The size refusal's own text; what follows it says what is missing.
constexpr const char* kMappingSizeText = "Error: init_mapping.size() != prog.qubits_num()";
/// Phases below this are rounding and are not carried as a gate.
constexpr double kPhaseTolerance = 1e-15;

/// The routing heuristic of a level: "decay" from level 2 up, the level read
/// as an unsigned number (so negative levels count as large).
std::string routing_heuristic_of(int optimization_level)
{
    return static_cast<unsigned>(optimization_level) >= 2 ? "decay" : kDefaultText;
}

std::set<int> topology_nodes(const ChipTopology& topology)
{
    std::set<int> nodes;
    for (const std::vector<int>& edge : topology)
        nodes.insert(edge.begin(), edge.end());
    return nodes;
}

/// Refuses a mapping that sends two logical qubits to one physical qubit:
/// routing needs a one-to-one placement.
void refuse_shared_physical_qubits(const QubitMapping& init_mapping)
{
    std::set<int> seen;
    for (const auto& [logical, physical] : init_mapping)
        if (!seen.insert(physical).second)
            throw std::runtime_error(fmt::format(
                "The physical qubit {} in init_mapping is given to more than one logic qubit", physical));
}

/// Up to eight numbers, then how many more.
template <class Numbers>
std::string listed(const Numbers& numbers)
{
    std::string out;
    size_t shown = 0;
    for (const auto& n : numbers) {
        if (shown == 8) {
            out += fmt::format(" and {} more", numbers.size() - shown);
            break;
        }
        out += (shown++ == 0 ? "" : ", ") + std::to_string(n);
    }
    return out;
}

std::string counted(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

/// The size refusal in words: how many qubits the mapping places against how
/// many the program has, which program qubits lack an entry, which keys are
/// no program qubit and which values lie off the chip.
[[noreturn]] void refuse_mapping_size(const std::set<uint64_t>& program_qubits, const std::set<int>& nodes,
                                      const QubitMapping& init_mapping, const char* whose)
{
    std::set<uint64_t> missing = program_qubits;
    std::set<int> strangers, off_chip;
    for (const auto& [logical, physical] : init_mapping) {
        if (logical < 0 || program_qubits.count(uint64_t(logical)) == 0)
            strangers.insert(logical);
        else
            missing.erase(uint64_t(logical));
        if (nodes.count(physical) == 0)
            off_chip.insert(physical);
    }
    std::string text = fmt::format("{}. init_mapping has {} but {} has {}; give each of them one chip qubit",
                                   kMappingSizeText, counted(init_mapping.size(), "entry", "entries"), whose,
                                   counted(program_qubits.size(), "qubit", "qubits"));
    if (!missing.empty())
        text += fmt::format("; program qubits without an entry: {}", listed(missing));
    if (!strangers.empty())
        text += fmt::format("; keys that are no program qubit: {}", listed(strangers));
    if (!off_chip.empty())
        text += fmt::format("; physical qubits not in the chip_topology ({}): {}",
                            nodes.empty() ? std::string("it has no qubits")
                                          : fmt::format("its qubits are {}", listed(nodes)),
                            listed(off_chip));
    throw std::runtime_error(text);
}

/// The main form's checks: one entry per program qubit, every value a chip
/// node, every key a program qubit, no value twice.
void check_main_mapping(const QProg& prog, const ChipTopology& chip_topology, const QubitMapping& init_mapping)
{
    const Qubits qubits = prog.qubits();
    const std::set<int> nodes = topology_nodes(chip_topology);
    const std::set<uint64_t> program_qubits(qubits.begin(), qubits.end());
    if (init_mapping.size() != qubits.size())
        refuse_mapping_size(program_qubits, nodes, init_mapping, "the program");
    for (const auto& [logical, physical] : init_mapping) {
        if (nodes.count(physical) == 0)
            throw std::runtime_error(
                fmt::format("The physical qubit {} in init_mapping  are not in the chip_topology", physical));
        // A negative key sign-extends to a number no qubit has.
        if (program_qubits.count(static_cast<uint64_t>(static_cast<int64_t>(logical))) == 0)
            throw std::runtime_error(fmt::format("The logic qubit {} in init_mapping are not in the prog", logical));
    }
    refuse_shared_physical_qubits(init_mapping);
}

/// The chip form's checks: one entry per register qubit, keys and values chip
/// nodes, every key a register qubit, no value twice.
void check_chip_mapping(const QProg& prog, const ChipTopology& chip_topology, const QubitMapping& init_mapping)
{
    const uint64_t register_size = prog.qubits_num();
    const std::set<int> nodes = topology_nodes(chip_topology);
    if (init_mapping.size() != register_size) {
        // The register's qubits are 0 .. size - 1; only a mapping of chip size can list them.
        std::set<uint64_t> register_qubits;
        for (uint64_t q = 0; q < register_size && q <= uint64_t(init_mapping.size()) + 8; ++q)
            register_qubits.insert(q);
        if (register_qubits.size() == register_size)
            refuse_mapping_size(register_qubits, nodes, init_mapping, "the program's register");
        throw std::runtime_error(fmt::format("{}. init_mapping has {} but the program's register has {} qubits "
                                             "(0 .. {}); give each of them one chip qubit",
                                             kMappingSizeText, counted(init_mapping.size(), "entry", "entries"), register_size,
                                             register_size - 1));
    }
    for (const auto& [logical, physical] : init_mapping)
        if (nodes.count(logical) == 0 || nodes.count(physical) == 0)
            throw std::runtime_error("The qubits in init_mapping  are not in the chip_topology");
    // With as many entries as register qubits and distinct keys inside the
    // register, every register qubit has its entry.
    for (const auto& [logical, physical] : init_mapping)
        if (logical < 0 || static_cast<uint64_t>(logical) >= register_size)
            throw std::runtime_error(fmt::format("The logic qubit {} in init_mapping are not in the prog", logical));
    refuse_shared_physical_qubits(init_mapping);
}

/// Whether the ordinary program holds an operation a DAG circuit cannot keep
/// in place: a QIF or QWHILE program, or a Kraus operation, at its level or in
/// the ordinary programs spliced into it (what operations() would list),
/// read in place.
bool holds_unplaceable(const QProg& prog)
{
    for (const ProgOperation& op : prog.m_operations) {
        if (std::holds_alternative<Karus>(op))
            return true;
        if (const QProg* nested = std::get_if<QProg>(&op))
            if (nested->m_kind != QProg::kOrdinaryKind || holds_unplaceable(*nested))
                return true;
    }
    return false;
}

[[noreturn]] void refuse_branches_on_chip()
{
    throw std::runtime_error("Transpiler::transpile: a program with QIF, QWHILE or Kraus operations cannot be "
                             "routed onto a chip topology; transpile it without one");
}

void append_operation(QProg& out, const ProgOperation& op)
{
    std::visit([&out](const auto& operation) { out << operation; }, op);
}

} // namespace

std::vector<GateType> basic_gate_kinds(const std::vector<std::string>& names)
{
    const std::map<std::string, GateType>& table = gate_types_by_name();
    std::vector<GateType> kinds;
    kinds.reserve(names.size());
    for (const std::string& name : names) {
        const auto it = table.find(name);
        if (it == table.end())
            throw std::runtime_error(name + " not supported by the basic_gates");
        kinds.push_back(it->second);
    }
    return kinds;
}

std::optional<QGate> global_phase_gate(double phase, uint64_t qubit)
{
    if (std::abs(std::remainder(phase, MathConstants::kTwoPi)) < kPhaseTolerance)
        return std::nullopt;
    return U4(qubit, phase, 0, 0, 0);
}

std::vector<QGate> take_gates_with_phase(TranspiledGates& transpiled, uint64_t qubit)
{
    // The list itself is handed over; a phase gate goes in front of it.
    std::vector<QGate> gates = std::move(transpiled.gates);
    transpiled.gates.clear();
    if (std::optional<QGate> phase = global_phase_gate(transpiled.global_phase, qubit))
        gates.insert(gates.begin(), std::move(*phase));
    return gates;
}

QProg with_global_phase(QProg prog, double phase, uint64_t qubit)
{
    std::optional<QGate> gate = global_phase_gate(phase, qubit);
    if (!gate)
        return prog;
    QProg out;
    out.m_operations.reserve(prog.m_operations.size() + 1);
    out << std::move(*gate);
    if (prog.m_kind != QProg::kOrdinaryKind) {
        out << std::move(prog);
        return out;
    }
    // An ordinary program's operations are spliced in, so a flat program stays flat.
    out.m_control_flow = prog.m_control_flow;
    for (ProgOperation& op : prog.m_operations)
        std::visit([&out](auto& operation) { out << std::move(operation); }, op);
    return out;
}

Transpiler::Transpiler() : m_passes(DefaultTranspilationPasses().get_transpilation_passes()) {}

Transpiler::Transpiler(const TranspilationPassList& passes) : m_passes(passes) {}

void Transpiler::transpile(DAGQCircuit& dag, ChipTopology topology, std::string option_1, std::string option_2,
                           std::string routing_heuristic, std::string option_4, std::string option_5,
                           std::string option_6, int optimization_level,
                           std::vector<GateType> basic_gate_types) const
{
    const TranspilationParameter param(topology, std::move(option_1), std::move(option_2),
                                       std::move(routing_heuristic), std::move(option_4), std::move(option_5),
                                       std::move(option_6), optimization_level, std::move(basic_gate_types));
    for (const TranspilationPass& pass : m_passes)
        pass.operate(dag, param);
}

DAGQCircuit Transpiler::transpile(const QCircuit& circuit, ChipTopology topology, std::string option_1,
                                  std::string option_2, std::string routing_heuristic, std::string option_4,
                                  std::string option_5, std::string option_6, int optimization_level,
                                  std::vector<GateType> basic_gate_types) const
{
    check_gates(circuit);
    DAGQCircuit dag(circuit);
    transpile(dag, std::move(topology), std::move(option_1), std::move(option_2), std::move(routing_heuristic),
              std::move(option_4), std::move(option_5), std::move(option_6), optimization_level,
              std::move(basic_gate_types));
    return dag;
}

QProg Transpiler::transpile(const QProg& prog, ChipTopology topology, std::string option_1, std::string option_2,
                            std::string routing_heuristic, std::string option_4, std::string option_5,
                            std::string option_6, int optimization_level,
                            std::vector<GateType> basic_gate_types) const
{
    check_gates(prog);
    DAGQCircuit dag;
    dag.from_qprog(prog, false, false);
    transpile(dag, std::move(topology), std::move(option_1), std::move(option_2), std::move(routing_heuristic),
              std::move(option_4), std::move(option_5), std::move(option_6), optimization_level,
              std::move(basic_gate_types));
    return dag.to_qprog();
}

QProg Transpiler::transpile(const QProg& prog, const ChipTopology& chip_topology, const QubitMapping& init_mapping,
                            const int& optimization_level, const std::vector<std::string>& basic_gates) const
{
    return transpile_main(prog, chip_topology, init_mapping, optimization_level, basic_gates, false).prog;
}

TranspiledProgram Transpiler::transpile_with_phase(const QProg& prog, const ChipTopology& chip_topology,
                                                   const QubitMapping& init_mapping, const int& optimization_level,
                                                   const std::vector<std::string>& basic_gates) const
{
    return transpile_main(prog, chip_topology, init_mapping, optimization_level, basic_gates, true);
}

QProg Transpiler::transpile(const QProg& prog, const ChipBackend& backend, const QubitMapping& init_mapping,
                            const int& optimization_level) const
{
    const ChipTopology& topology = backend.chip_topology;
    // The chip translation works on one flat gate list: branches, loops and
    // Kraus operations have no place in it.
    if (prog.m_kind != QProg::kOrdinaryKind || holds_unplaceable(prog))
        throw std::runtime_error("Transpiler::transpile: a program with QIF, QWHILE or Kraus operations cannot be "
                                 "transpiled for a chip backend");
    const std::vector<GateType> kinds = basic_gate_kinds(backend.basic_gates);
    check_gates(prog);
    DAGQCircuit dag;
    dag.from_qprog(prog, false, false);
    if (!init_mapping.empty()) {
        check_chip_mapping(prog, topology, init_mapping);
        dag.layout = init_mapping;
    }
    run_default_texts(dag, topology, optimization_level, kinds);
    return translate(dag, optimization_level, kinds, backend);
}

TranspiledProgram Transpiler::transpile_main(const QProg& prog, const ChipTopology& chip_topology,
                                             const QubitMapping& init_mapping, int optimization_level,
                                             const std::vector<std::string>& basic_gates, bool keep_phase) const
{
    if (prog.m_kind != QProg::kOrdinaryKind)
        return transpile_branches(prog, chip_topology, init_mapping, optimization_level, basic_gates, keep_phase);
    // The names come first, then the gates, then the mapping: a branch or
    // stretch is checked again when it is transpiled on its own, which costs
    // a walk over its gates.
    const std::vector<GateType> kinds = basic_gate_kinds(basic_gates);
    check_gates(prog);
    // Every mapping is checked before any pass runs (a later failure inside
    // routing could not name the entry at fault).
    if (!init_mapping.empty())
        check_main_mapping(prog, chip_topology, init_mapping);
    if (holds_unplaceable(prog)) {
        if (!chip_topology.empty())
            refuse_branches_on_chip();
        // Here the mapping is empty: any entry failed the node check above.
        return transpile_segments(prog, optimization_level, basic_gates, keep_phase);
    }
    DAGQCircuit dag;
    dag.from_qprog(prog, false, false);
    dag.layout = init_mapping;
    run_default_texts(dag, chip_topology, optimization_level, kinds);
    return {translate(dag, optimization_level, kinds), dag.global_phase};
}

TranspiledGates Transpiler::transpile_gates(QProg&& prog, int optimization_level) const
{
    TranspiledGates result;
    // What transpile_main does for an ordinary program it can place whole,
    // without a program in between: the gates move into the DAG and out.
    // Every other program has its gates checked by transpile_main.
    if (prog.m_kind == QProg::kOrdinaryKind && !holds_unplaceable(prog)) {
        check_gates(prog);
        DAGQCircuit dag;
        dag.from_qprog(std::move(prog), false, false);
        run_default_texts(dag, {}, optimization_level, {});
        result.gates = dag.release_gates(result.measurements);
        result.global_phase = dag.global_phase;
        return result;
    }
    TranspiledProgram done = transpile_main(prog, {}, {}, optimization_level, {}, true);
    result.global_phase = done.global_phase;
    for (ProgOperation& op : done.prog.flatten_operations()) {
        if (auto* gate = std::get_if<QGate>(&op))
            result.gates.push_back(std::move(*gate));
        else if (const auto* measure = std::get_if<QMeasure>(&op))
            result.measurements.push_back(*measure);
    }
    return result;
}

TranspiledProgram Transpiler::transpile_branches(const QProg& prog, const ChipTopology& chip_topology,
                                                 const QubitMapping& init_mapping, int optimization_level,
                                                 const std::vector<std::string>& basic_gates,
                                                 bool keep_phase) const
{
    // Each branch would be routed from the same layout but end in a layout of
    // its own, and the code after the branch could not know which.
    if (!chip_topology.empty())
        refuse_branches_on_chip();
    TranspiledProgram result{prog, 0};
    for (ProgOperation& op : result.prog.m_operations) {
        const QProg& body = std::get<QProg>(op);
        TranspiledProgram done =
            transpile_main(body, chip_topology, init_mapping, optimization_level, basic_gates, keep_phase);
        // A branch's phase only applies when the branch runs: it stays in the
        // branch. Only a body with gates can have dropped one.
        if (keep_phase) {
            const Qubits qubits = body.qubits();
            op = with_global_phase(std::move(done.prog), done.global_phase, qubits.empty() ? 0 : qubits.front());
        } else {
            op = std::move(done.prog);
        }
    }
    return result;
}

TranspiledProgram Transpiler::transpile_segments(const QProg& prog, int optimization_level,
                                                 const std::vector<std::string>& basic_gates,
                                                 bool keep_phase) const
{
    // The stretches between branch programs and Kraus operations transpile
    // on their own; those operations stay where they were.
    TranspiledProgram result;
    result.prog.m_control_flow = prog.m_control_flow;
    for_each_segment(
        prog.operations(),
        [&](const QProg& segment) {
            TranspiledProgram done = transpile_main(segment, {}, {}, optimization_level, basic_gates, keep_phase);
            for (const ProgOperation& op : done.prog.m_operations)
                append_operation(result.prog, op);
            result.global_phase += done.global_phase;
        },
        [&](const QProg& branch) {
            result.prog << transpile_main(branch, {}, {}, optimization_level, basic_gates, keep_phase).prog;
        },
        [&](const ProgOperation& kraus) { append_operation(result.prog, kraus); });
    return result;
}

void Transpiler::run_default_texts(DAGQCircuit& dag, const ChipTopology& chip_topology, int optimization_level,
                                   const std::vector<GateType>& kinds) const
{
    transpile(dag, chip_topology, kDefaultText, kDefaultText, routing_heuristic_of(optimization_level), kDefaultText,
              kDefaultText, kDefaultText, optimization_level, kinds);
}

} // namespace Tavrin3
