/*
 * Collects parsed statements into a stack of node lists. The bottom list is the program, each
 * start_add_block_qprog_nodes opens a nested list, and end_add_block_qprog_nodes folds that list
 * into one circuit appended to the list below it. Gate adds are checked against the supported name
 * set and against qbit_total, then built through create_gate_fun_map; measures are checked against
 * cbit_total. Nodes are a variant holding gates, measures, circuits and shared if/while nodes.
 */
#include "Compiler/QProgNodeCollector.h"

#include <iostream>
#include <limits>
#include <stdexcept>
#include <utility>

#include "Compiler/GateNames.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Utils/CheckedLookup.h"

namespace TavrinCompiler {

using Tavrin3::QProgNode;

namespace {

std::string beyond_qinit(const std::string& name, uint64_t qubit, uint64_t total)
{
    return "too little qubits is allocated: " + name + " acts on q[" + std::to_string(qubit) +
        "], but QINIT declares " + std::to_string(total) + " qubits";
}

constexpr const char* kBlockHoldsNoGate =
    "Error: \n\t<Code Pos> QProgNodeCollector\n\t<Note>Now shouldn't add QMeasure to QCircuit.\n";
constexpr const char* kResetRefused =
    "Compiler | BuildQProg | QProgNodeCollector | add_reset_literal | Warrnig: The Reset operation will be ok "
    "in future.Now, it doesn't work.Exit.\n";

} // namespace

QProgNodeCollector::QProgNodeCollector() : QProgNodeCollector(nullptr) {}

QProgNodeCollector::QProgNodeCollector(std::shared_ptr<DebugCallTree> call_tree_)
    : call_tree(std::move(call_tree_))
{
    create_gate_fun_map.max_load_factor(1.0f);
    // A gate name must be in this set to pass the first check in add_qgate, and it must also have
    // an entry in create_gate_fun_map to be built.
    for (const char* name : kBuiltInGateNames)
        supported_gates.insert(name);
    for (const char* name : kBuilderOnlyGateNames)
        supported_gates.insert(name);
    // Starts with the top-level list, so node_lists.back() always has a list to return.
    node_lists.emplace_back();
    prepare_create_gate_fun();
}

void QProgNodeCollector::append_gate(Tavrin3::QGate gate)
{
    node_lists.back().emplace_back(std::in_place_type<Tavrin3::QGate>, std::move(gate));
}

void QProgNodeCollector::add_qgate(std::string name, std::vector<uint64_t> qubits, std::vector<double> params)
{
    if (supported_gates.count(name) == 0)
        throw std::runtime_error("BuildQProg | QProgNodeCollector | add_qgate |" + name +
                                 " is not supported by QGate. exit.\n");
    std::vector<uint64_t> checked;
    checked.reserve(qubits.size());
    for (uint64_t qubit : qubits) {
        // Entries equal to the largest uint64_t are dropped silently and never reach the gate
        // function.
        if (qubit == std::numeric_limits<uint64_t>::max())
            continue;
        // Indices run from 0 to qbit_total-1: with qbit_total 3, q[3] is refused.
        if (qubit >= qbit_total)
            throw std::runtime_error(beyond_qinit(name, qubit, qbit_total));
        checked.push_back(qubit);
    }
    try {
        // Any std::exception raised while finding or calling the gate function is rethrown as a
        // runtime_error with a fixed prefix.
        Tavrin3::Utils::unordered_map_at(create_gate_fun_map, name)(checked, params);
    } catch (const std::exception& e) {
        throw std::runtime_error(
            std::string("BuildQProg | QProgNodeCollector | add_qgate | failed to create qgate") + e.what());
    }
}

void QProgNodeCollector::add_measure_literal(uint64_t qubit, uint64_t cbit)
{
    // Only the classical bit is checked against its declared count here.
    if (cbit >= cbit_total)
        throw std::runtime_error("add_measure_literal too little cbits is allocated: MEASURE writes c[" +
                                 std::to_string(cbit) + "], but CREG declares " + std::to_string(cbit_total) + " bits");
    node_lists.back().emplace_back(std::in_place_type<Tavrin3::QMeasure>, qubit, cbit);
}

void QProgNodeCollector::add_reset_literal(uint64_t)
{
    std::cerr << kResetRefused;
    // The message is thrown as a const char*, so handlers catching std::exception do not stop it.
    throw kResetRefused;
}

void QProgNodeCollector::add_qif_literal(const Tavrin3::QIFNode& node)
{
    // Stores a shared copy of the given node.
    node_lists.back().emplace_back(std::in_place_type<std::shared_ptr<Tavrin3::QIFNode>>, std::make_shared<Tavrin3::QIFNode>(node));
}

void QProgNodeCollector::add_qwhile_literal(const Tavrin3::QWhileNode& node)
{
    node_lists.back().emplace_back(std::in_place_type<std::shared_ptr<Tavrin3::QWhileNode>>, std::make_shared<Tavrin3::QWhileNode>(node));
}

void QProgNodeCollector::add_barrier_all_qbit()
{
    // Lists every declared qubit, e.g. qbit_total 3 gives {0,1,2}; with none declared the barrier
    // has no qubits.
    std::vector<uint64_t> qubits(qbit_total);
    for (uint64_t i = 0; i < qbit_total; ++i)
        qubits[i] = i;
    append_gate(Tavrin3::QGateImplementation::getInstance().implement(Tavrin3::BARRIER_GATE, qubits, {}, {}));
}

void QProgNodeCollector::add_barrier_literal(const std::vector<uint64_t>& qubits)
{
    // All indices are checked before the gate is built, so a bad index adds nothing.
    for (uint64_t qubit : qubits) {
        if (qubit >= qbit_total)
            throw std::runtime_error(beyond_qinit("BARRIER", qubit, qbit_total));
    }
    append_gate(Tavrin3::QGateImplementation::getInstance().implement(Tavrin3::BARRIER_GATE, qubits, {}, {}));
}

void QProgNodeCollector::start_add_block_qprog_nodes()
{
    node_lists.emplace_back();
}

void QProgNodeCollector::end_add_block_qprog_nodes(const std::vector<uint64_t>& controls, bool dagger)
{
    // The top-level list is never closed.
    if (node_lists.size() < 2)
        throw std::runtime_error("QProgNodeCollector | end_add_block_qprog_nodes | no block is open.");
    Tavrin3::QCircuit circuit;
    // Only gates and already-closed nested circuits can join the circuit; any other node, such as
    // a measure, if or while, throws.
    for (QProgNode& node : node_lists.back()) {
        if (auto* nested = std::get_if<Tavrin3::QCircuit>(&node))
            circuit << *nested;
        else if (auto* gate = std::get_if<Tavrin3::QGate>(&node))
            circuit << std::move(*gate);
        else
            throw std::runtime_error(kBlockHoldsNoGate);
    }
    // Control is applied before dagger, and both cover the whole block.
    circuit.control_in_place(controls);
    if (dagger)
        circuit.dagger_in_place();
    // The block's list is removed first, so the circuit lands in the enclosing list.
    node_lists.pop_back();
    node_lists.back().emplace_back(std::in_place_type<Tavrin3::QCircuit>, std::move(circuit));
}

void QProgNodeCollector::pop_nodes()
{
    // Removes the last node of the innermost list and does nothing when that list is empty.
    if (!node_lists.back().empty())
        node_lists.back().pop_back();
}

Tavrin3::GateType QProgNodeCollector::get_gate_type_by_name(std::string name)
{
    using namespace Tavrin3;
    static const std::pair<const char*, GateType> kTable[] = {
        {"GATE_NOP", GATE_NOP}, {"GATE_UNDEFINED", GATE_UNDEFINED}, {"P0", P0_GATE}, {"P1", P1_GATE},
        {"I", I_GATE}, {"X", X_GATE}, {"Y", Y_GATE}, {"Z", Z_GATE}, {"X1", X1_GATE}, {"Y1", Y1_GATE},
        {"Z1", Z1_GATE}, {"H", H_GATE}, {"T", T_GATE}, {"S", S_GATE}, {"P", P_GATE}, {"RX", RX_GATE},
        {"RY", RY_GATE}, {"RZ", RZ_GATE}, {"RPHI", RPHI_GATE}, {"RPhi", RPHI_GATE}, {"rphi", RPHI_GATE},
        {"CRX", CRX_GATE}, {"CRY", CRY_GATE}, {"CRZ", CRZ_GATE}, {"U1", U1_GATE}, {"U2", U2_GATE},
        {"U3", U3_GATE}, {"U4", U4_GATE}, {"P00", P00_GATE}, {"P11", P11_GATE}, {"CNOT", CNOT_GATE},
        {"CZ", CZ_GATE}, {"CU", CU_GATE}, {"CP", CP_GATE}, {"RYY", RYY_GATE}, {"RXX", RXX_GATE},
        {"RZZ", RZZ_GATE}, {"RZX", RZX_GATE}, {"ISWAP", ISWAP_GATE}, {"SQISWAP", SQISWAP_GATE},
        {"SWAP", SWAP_GATE}, {"ORACLE", ORACLE_GATE}, {"TOFFOLI", TOFFOLI_GATE}, {"BARRIER", BARRIER_GATE},
        {"IDLE", IDLE_GATE},
    };
    // Scans the table linearly; an unknown name returns GATE_NOP, the same result as the spelling
    // "GATE_NOP", and RPHI has three accepted spellings.
    for (const auto& [spelling, type] : kTable) {
        if (name == spelling)
            return type;
    }
    return GATE_NOP;
}

} // namespace TavrinCompiler
