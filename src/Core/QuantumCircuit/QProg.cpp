// QProg: construction, appending operations, the qubit and classical-bit
// lists, flattening and branch data.

#include "Core/QuantumCircuit/QProg.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <variant>

#include "Compiler/KestalIRCompiler.h"
#include "Core/QuantumCircuit/Nesting.h"
#include "Core/QuantumCircuit/OperationHandler.h"
#include "Core/QuantumCircuit/QuantumGate/QubitLimit.h"

namespace Tavrin3 {

namespace {

// Initial capacity set only by the default constructor; the other constructors go through
// NoReserve and skip it.
constexpr size_t kDefaultReserve = 2000;

// Keeps first-seen order and drops repeats.
void add_cbit(CBits& cbits, uint64_t bit)
{
    if (std::find(cbits.begin(), cbits.end(), bit) == cbits.end())
        cbits.push_back(bit);
}

} // namespace

QProg::QProg(NoReserve) : m_name(NameGenerator::generate_name("QProg")) {}

QProg::QProg() : QProg(NoReserve{})
{
    m_operations.reserve(kDefaultReserve);
}

QProg::QProg(uint64_t qubit_count) : QProg(NoReserve{})
{
    m_register = QuantumRegister(static_cast<int32_t>(qubit_count));
}

QProg::QProg(const QCircuit& circuit) : QProg(NoReserve{})
{
    // Wrapping a circuit is how a circuit is run, fused or drawn as a program,
    // so it is not refused; appending the program anywhere is.
    append_operation<QCircuit>(circuit);
}

// text is either IR source or a path to a file holding it. The compiler's nodes fill the program,
// and a program left empty throws.
QProg::QProg(std::string text, bool is_file) : QProg(NoReserve{})
{
    auto call_tree =
        std::make_shared<TavrinCompiler::DebugCallTree>("Tavrin3::Compiler::construct qprog from ir");
    std::shared_ptr<std::istream> input;
    if (is_file) {
        // A file that cannot be read would otherwise read as an empty program:
        // the empty-program refusal, then the file it could not read.
        std::error_code error;
        // The error_code form does not throw; a directory is refused even if the stream opens.
        const bool directory = std::filesystem::is_directory(text, error);
        auto file = std::make_shared<std::ifstream>(text);
        if (directory || !file->is_open())
            throw std::runtime_error("Constructed a empty QProg object.\ncannot read the program file \"" + text + "\"");
        input = std::move(file);
    } else
        input = std::make_shared<std::istringstream>(std::move(text));
    {
        // Scoped so the compiler is gone before the emptiness check.
        TavrinCompiler::KestalIRCompiler compiler(input, call_tree);
        from_qprog_nodes(compiler.get_nodes());
    }
    if (m_operations.empty())
        throw std::runtime_error("Constructed a empty QProg object.\n");
}

// The qubit cache resumes from m_scanned_count. The classical-bit cache adds into its existing
// list.
void QProg::invalidate_caches()
{
    m_register.m_cache_valid = false;
    m_cbits_cache_valid = false;
}

// Every operator<< funnels through here, so each append invalidates both caches.
template <class Alternative, class T>
QProg& QProg::append_operation(T&& operation)
{
    m_operations.emplace_back(std::in_place_type<Alternative>, std::forward<T>(operation));
    invalidate_caches();
    return *this;
}

QProg& QProg::operator<<(const QGate& gate) { return append_operation<QGate>(gate); }

QProg& QProg::operator<<(QGate&& gate) { return append_operation<QGate>(std::move(gate)); }

QProg& QProg::operator<<(const QCircuit& circuit)
{
    // Circuits and programs get a depth check; gates, Karus and measure nodes do not nest and have
    // none.
    refuse_deep_nesting(nesting_depth(circuit), "QProg::operator<<");
    return append_operation<QCircuit>(circuit);
}

QProg& QProg::operator<<(QCircuit&& circuit)
{
    refuse_deep_nesting(nesting_depth(circuit), "QProg::operator<<");
    return append_operation<QCircuit>(std::move(circuit));
}

QProg& QProg::operator<<(const Karus& karus) { return append_operation<Karus>(karus); }

QProg& QProg::operator<<(Karus&& karus) { return append_operation<Karus>(std::move(karus)); }

QProg& QProg::operator<<(const QMeasure& measure) { return append_operation<QMeasure>(measure); }

QProg& QProg::operator<<(QMeasure&& measure) { return append_operation<QMeasure>(std::move(measure)); }

QProg& QProg::operator<<(const QProg& prog)
{
    // Appending a program to itself must copy it before the list grows.
    QProg copy(prog);
    return *this << std::move(copy);
}

QProg& QProg::operator<<(QProg&& prog)
{
    refuse_deep_nesting(nesting_depth(prog), "QProg::operator<<");
    return append_operation<QProg>(std::move(prog));
}

// Incremental: only operations at or after m_scanned_count are visited. Example: 10 scanned and 2
// appended visits indices 10 and 11. Each node type supplies its own qubits().
void QProg::update_qubits_cache() const
{
    if (m_register.m_cache_valid)
        return;
    for (size_t i = m_register.m_scanned_count; i < m_operations.size(); ++i)
        m_register.add_qubits(std::visit([](const auto& node) { return node.qubits(); }, m_operations[i]));
    m_register.m_cache_valid = true;
    m_register.m_scanned_count = m_operations.size();
}

uint64_t QProg::qubits_num() const
{
    update_qubits_cache();
    return m_register.m_size;
}

Qubits QProg::qubits() const
{
    update_qubits_cache();
    return m_register.m_qubits;
}

// Only measure nodes and nested programs contribute bits, in first-seen order. Circuits, gates and
// Karus nodes add none.
CBits QProg::cbits() const
{
    if (!m_cbits_cache_valid) {
        for (const auto& op : m_operations) {
            if (const auto* prog = std::get_if<QProg>(&op)) {
                for (auto b : prog->cbits())
                    add_cbit(m_cbits, b);
            } else if (const auto* measure = std::get_if<QMeasure>(&op)) {
                add_cbit(m_cbits, measure->m_cbit);
            }
        }
        m_cbits_cache_valid = true;
    }
    return m_cbits;
}

uint64_t QProg::cbits_num() const
{
    const CBits bits = cbits();
    // Derived from the largest bit index through cbit_count_through rather than from how many bits
    // are used; no bits gives 0.
    return bits.empty() ? 0 : cbit_count_through(*std::max_element(bits.begin(), bits.end()), "cbits_num");
}

// Branch programs (QIf and QWhile kinds) return their children unchanged. Otherwise circuits
// expand to gates and plain nested programs splice in recursively, while nested branch programs
// stay whole.
std::vector<ProgOperation> QProg::operations() const
{
    if (m_kind == kQIfKind || m_kind == kQWhileKind)
        return m_operations;
    std::vector<ProgOperation> result;
    result.reserve(m_operations.size());
    for (const auto& op : m_operations) {
        if (const auto* circuit = std::get_if<QCircuit>(&op)) {
            for (auto& gate : circuit->gate_operations(false))
                result.emplace_back(std::in_place_type<QGate>, std::move(gate));
        } else if (const auto* prog = std::get_if<QProg>(&op);
                   prog && prog->m_kind != kQIfKind && prog->m_kind != kQWhileKind) {
            for (auto& nested : prog->operations())
                result.push_back(std::move(nested));
        } else {
            result.push_back(op);
        }
    }
    return result;
}

// Unlike operations(), nested branch programs are kept as flattened copies rather than as stored.
std::vector<ProgOperation> QProg::flatten_operations() const
{
    std::vector<ProgOperation> result;
    result.reserve(m_operations.size());
    for (const auto& op : m_operations) {
        if (const auto* circuit = std::get_if<QCircuit>(&op)) {
            for (auto& gate : circuit->gate_operations(false))
                result.emplace_back(std::in_place_type<QGate>, std::move(gate));
        } else if (const auto* prog = std::get_if<QProg>(&op)) {
            if (prog->m_kind == kQIfKind || prog->m_kind == kQWhileKind) {
                result.emplace_back(std::in_place_type<QProg>, prog->flatten());
            } else {
                for (auto& nested : prog->flatten_operations())
                    result.push_back(std::move(nested));
            }
        } else {
            result.push_back(op);
        }
    }
    return result;
}

QProg QProg::flatten() const
{
    QProg result;
    // A branch node keeps its own fields and flattens each child; std::get requires every child of
    // a branch node to be a program.
    if (m_kind == kQIfKind || m_kind == kQWhileKind) {
        result = *this;
        result.m_operations.clear();
        for (const auto& op : m_operations)
            result.m_operations.emplace_back(std::in_place_type<QProg>, std::get<QProg>(op).flatten());
        return result;
    }
    result.m_operations = flatten_operations();
    result.invalidate_caches();
    return result;
}

std::vector<QGate> QProg::gate_operations(bool two_qubit_only) const
{
    std::vector<QGate> gates;
    OperationHandler::gate_operations(m_operations, two_qubit_only, gates);
    return gates;
}

// Only the gates that OperationHandler::gate_operations yields reach the circuit; other nodes are
// left out.
QCircuit QProg::to_circuit() const
{
    QCircuit circuit;
    for (auto& gate : gate_operations(false))
        circuit << std::move(gate);
    return circuit;
}

// Top-level measure nodes only; nested programs are not searched.
std::vector<ProgOperation> QProg::get_measure_nodes() const
{
    std::vector<ProgOperation> result;
    for (const auto& op : m_operations)
        if (std::holds_alternative<QMeasure>(op))
            result.push_back(op);
    return result;
}

// Sorted and distinct through the set; top level only.
Qubits QProg::measure_qubits() const
{
    std::set<uint64_t> qubits;
    for (const auto& op : m_operations)
        if (const auto* measure = std::get_if<QMeasure>(&op))
            qubits.insert(measure->m_qubit);
    return Qubits(qubits.begin(), qubits.end());
}

CBits QProg::measure_cbits() const
{
    std::set<uint64_t> bits;
    for (const auto& op : m_operations)
        if (const auto* measure = std::get_if<QMeasure>(&op))
            bits.insert(measure->m_cbit);
    return CBits(bits.begin(), bits.end());
}

// All checks run before any change, so a refusal leaves the program as it was. A repeated key is
// refused only while the key set exists. Each condition and its body are pushed in the same call,
// so they line up.
void QProg::add_condition_branch(const CBitConditionExpression& condition, const QProg& body)
{
    if (!m_if_data)
        throw std::runtime_error("The prog is not branch qprog, shouldn't add_condition_branch");
    auto& keys = m_if_data->m_used_keys;
    if (keys && keys->count(condition.m_key) != 0)
        throw std::runtime_error("Shouldn't use same CBitConditionExpression");
    refuse_deep_nesting(nesting_depth(body), "add_condition_branch");
    QProg copy(body);
    copy.m_control_flow = true;
    if (keys)
        keys->insert(condition.m_key);
    m_if_data->m_branch_exps.push_back(condition);
    m_operations.emplace_back(std::in_place_type<QProg>, std::move(copy));
    invalidate_caches();
}

void QProg::finished_branch()
{
    if (!m_if_data)
        throw std::runtime_error("The prog is not branch qprog, shouldn't finished_branch()");
    // Drops the key set; later branches skip the repeated-key check.
    m_if_data->m_used_keys.reset();
}

std::vector<CBitConditionExpression> QProg::branch_exps() const
{
    if (!m_if_data)
        throw std::runtime_error("The prog is not branch qprog. Shouldn't use branch_exps()");
    return m_if_data->m_branch_exps;
}

} // namespace Tavrin3
