#pragma once
/// Program builder of the KestalIR compiler: collects gates, measurements,
/// blocks and branch nodes into nested node lists.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Compiler/DebugCallTree.h"
#include "Core/QuantumCircuit/QProgNode.h"
#include "Core/QuantumCircuit/QuantumGate/GateType.h"

namespace TavrinCompiler {

/// A gate factory entry: appends its gate or gates for the given qubits and parameters.
using CreateGateFun = std::function<void(const std::vector<uint64_t>&, const std::vector<double>&)>;

/// Builds the node lists of one compilation. The last list is the innermost
/// open block and receives every node added.
class QProgNodeCollector {
public:
    QProgNodeCollector();
    explicit QProgNodeCollector(std::shared_ptr<DebugCallTree> call_tree);
    // Factory entries point at their collector: copying would leave them on the original.
    QProgNodeCollector(const QProgNodeCollector&) = delete;
    QProgNodeCollector& operator=(const QProgNodeCollector&) = delete;

    uint64_t get_qubits_size() const { return qbit_total; }
    uint64_t get_cbits_size() const { return cbit_total; }
    void set_qbit_total(uint64_t count) { qbit_total = count; }
    void set_cbit_total(uint64_t count) { cbit_total = count; }

    /// Checks the name and the qubits (entries equal to UINT64_MAX are
    /// dropped), then runs the factory entry of `name`.
    void add_qgate(std::string name, std::vector<uint64_t> qubits, std::vector<double> params);
    void add_measure_literal(uint64_t qubit, uint64_t cbit);
    /// Resets are not supported: writes a note and throws it as a C string.
    [[noreturn]] void add_reset_literal(uint64_t qubit);
    void add_qif_literal(const Tavrin3::QIFNode& node);
    void add_qwhile_literal(const Tavrin3::QWhileNode& node);
    void add_barrier_all_qbit();
    void add_barrier_literal(const std::vector<uint64_t>& qubits);
    void start_add_block_qprog_nodes();
    /// Closes the innermost list into one circuit, controlled by `controls`
    /// and then, when `dagger` is set, replaced by its adjoint.
    void end_add_block_qprog_nodes(const std::vector<uint64_t>& controls, bool dagger);
    std::vector<Tavrin3::QProgNode>& get_nodes() { return node_lists.back(); }
    /// Removes the last node of the innermost list; the list must not be empty.
    void pop_nodes();
    bool is_supported(std::string name) const { return supported_gates.count(name) != 0; }
    static Tavrin3::GateType get_gate_type_by_name(std::string name);

    /// Appends a gate to the innermost list.
    void append_gate(Tavrin3::QGate gate);

    std::unordered_map<std::string, CreateGateFun> create_gate_fun_map;

private:
    void prepare_create_gate_fun();
    void prepare_composite_gates();

    std::deque<std::vector<Tavrin3::QProgNode>> node_lists;
    uint64_t qbit_total = 0;
    uint64_t cbit_total = 0;
    std::shared_ptr<DebugCallTree> call_tree;
    std::set<std::string> supported_gates;
};

} // namespace TavrinCompiler
