#include "Core/QuantumCircuit/QProg.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "Compiler/KestalIRCompiler.h"
#include "Core/QuantumCircuit/OperationHandler.h"
#include "Utils/CheckedLookup.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

constexpr size_t kDefaultReserve = 2000;

void add_cbit(CBits& cbits, uint64_t bit)
{
    if (std::find(cbits.begin(), cbits.end(), bit) == cbits.end())
        cbits.push_back(bit);
}

// Checks a remapping list: entries are non-negative and distinct.
void check_remap_list(const std::vector<int32_t>& values, const char* name)
{
    if (std::any_of(values.begin(), values.end(), [](int32_t v) { return v < 0; }))
        throw std::invalid_argument(std::string(name) + " contains negative values.");
    std::vector<int32_t> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        throw std::invalid_argument(std::string(name) + " contains duplicate values.");
}

// Maps the k-th smallest used number to values[k]; other numbers stay.
struct ListTable {
    std::vector<uint64_t> used; // ascending
    const std::vector<int32_t>& values;

    uint64_t operator()(uint64_t n) const
    {
        auto it = std::lower_bound(used.begin(), used.end(), n);
        if (it == used.end() || *it != n)
            return n;
        return static_cast<uint64_t>(values[static_cast<size_t>(it - used.begin())]);
    }
};

void check_map_values(const std::map<uint64_t, uint64_t>& map)
{
    std::set<uint64_t> seen;
    for (const auto& [key, value] : map)
        if (!seen.insert(value).second)
            throw std::invalid_argument("remap map contains duplicate bits: " + std::to_string(value));
}

// Rewrites the branch and loop conditions of a program through map_cbit.
template <class MapCBit>
void remap_conditions(QProg& prog, MapCBit& map_cbit)
{
    auto rewrite = [&map_cbit](CBitConditionExpression& condition) {
        if (condition.m_is_else)
            return;
        std::vector<uint64_t> bits = condition.m_cbits;
        for (auto& b : bits)
            b = map_cbit(b);
        condition = CBitConditionExpression(bits);
    };
    if (prog.m_if_data) {
        for (auto& condition : prog.m_if_data->m_branch_exps)
            rewrite(condition);
        if (prog.m_if_data->m_used_keys) {
            prog.m_if_data->m_used_keys->clear();
            for (const auto& condition : prog.m_if_data->m_branch_exps)
                prog.m_if_data->m_used_keys->insert(condition.m_key);
        }
    }
    if (prog.m_while_condition)
        rewrite(*prog.m_while_condition);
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
    *this << circuit;
}

QProg::QProg(std::string text, bool is_file) : QProg(NoReserve{})
{
    auto call_tree =
        std::make_shared<TavrinCompiler::DebugCallTree>("Tavrin3::Compiler::construct qprog from ir");
    std::shared_ptr<std::istream> input;
    if (is_file)
        input = std::make_shared<std::ifstream>(text);
    else
        input = std::make_shared<std::istringstream>(std::move(text));
    {
        TavrinCompiler::KestalIRCompiler compiler(input, call_tree);
        from_qprog_nodes(compiler.get_nodes());
    }
    if (m_operations.empty())
        throw std::runtime_error("Constructed a empty QProg object.\n");
}

void QProg::invalidate_caches()
{
    m_register.m_cache_valid = false;
    m_cbits_cache_valid = false;
}

template <class Alternative, class T>
QProg& QProg::append_operation(T&& operation)
{
    m_operations.emplace_back(std::in_place_type<Alternative>, std::forward<T>(operation));
    invalidate_caches();
    return *this;
}

QProg& QProg::operator<<(const QGate& gate) { return append_operation<QGate>(gate); }

QProg& QProg::operator<<(QGate&& gate) { return append_operation<QGate>(std::move(gate)); }

QProg& QProg::operator<<(const QCircuit& circuit) { return append_operation<QCircuit>(circuit); }

QProg& QProg::operator<<(QCircuit&& circuit) { return append_operation<QCircuit>(std::move(circuit)); }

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
    return append_operation<QProg>(std::move(prog));
}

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
    return bits.empty() ? 0 : *std::max_element(bits.begin(), bits.end()) + 1;
}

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

QCircuit QProg::to_circuit() const
{
    QCircuit circuit;
    for (auto& gate : gate_operations(false))
        circuit << std::move(gate);
    return circuit;
}

std::vector<ProgOperation> QProg::get_measure_nodes() const
{
    std::vector<ProgOperation> result;
    for (const auto& op : m_operations)
        if (std::holds_alternative<QMeasure>(op))
            result.push_back(op);
    return result;
}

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

QProg& QProg::remap(const std::vector<int32_t>& qubits, const std::vector<int32_t>& cbits)
{
    const uint64_t qubit_count = qubits_num();
    const uint64_t cbit_count = cbits_num();
    ListTable qubit_table{m_register.m_qubits, qubits};
    ListTable cbit_table{m_cbits, cbits};
    std::sort(qubit_table.used.begin(), qubit_table.used.end());
    std::sort(cbit_table.used.begin(), cbit_table.used.end());
    if (qubits.size() < qubit_table.used.size())
        report_failure(FailurePlaces::kProgRemapQubits, "remap qubits size error.");
    if (cbits.size() < cbit_table.used.size())
        report_failure(FailurePlaces::kProgRemapCBits, "remap cbits size error.");
    check_remap_list(qubits, "remap_qubits");
    check_remap_list(cbits, "remap_cbits");

    // A number the caches do not cover is refused before anything changes.
    auto check_qubit = [qubit_count](uint64_t q) {
        if (q >= qubit_count)
            throw std::out_of_range(Utils::kVectorOutOfRange);
    };
    auto check_cbit = [cbit_count](uint64_t b) {
        if (b >= cbit_count)
            throw std::out_of_range(Utils::kVectorOutOfRange);
    };
    OperationHandler::for_each_number(m_operations, check_qubit, check_cbit);

    // Nested programs keep their lists and rescan, as this one does.
    auto on_program = [&cbit_table](QProg& nested) {
        remap_conditions(nested, cbit_table);
        nested.m_register.reset_cache();
        nested.m_cbits_cache_valid = false;
    };
    OperationHandler::remap(m_operations, qubit_table, cbit_table, on_program);
    remap_conditions(*this, cbit_table);
    m_register.reset_cache();
    m_cbits_cache_valid = false;
    return *this;
}

QProg& QProg::remap(std::initializer_list<int32_t> qubits, std::initializer_list<int32_t> cbits)
{
    return remap(std::vector<int32_t>(qubits), std::vector<int32_t>(cbits));
}

QProg& QProg::remap(std::map<uint64_t, uint64_t> qubit_map, std::map<uint64_t, uint64_t> cbit_map)
{
    check_map_values(qubit_map);
    check_map_values(cbit_map);
    auto map_qubit = [&qubit_map](uint64_t q) {
        auto it = qubit_map.find(q);
        return it == qubit_map.end() ? q : it->second;
    };
    auto map_cbit = [&cbit_map](uint64_t b) {
        auto it = cbit_map.find(b);
        return it == cbit_map.end() ? b : it->second;
    };
    // Every program's lists are rewritten, sorted and rescanned.
    auto rewrite_caches = [&](QProg& prog) {
        remap_conditions(prog, map_cbit);
        Qubits qubits = prog.m_register.m_qubits;
        for (auto& q : qubits)
            q = map_qubit(q);
        std::sort(qubits.begin(), qubits.end());
        qubits.erase(std::unique(qubits.begin(), qubits.end()), qubits.end());
        prog.m_register.m_size = qubits.empty() ? 0 : qubits.back() + 1;
        prog.m_register.m_qubits = std::move(qubits);
        prog.m_register.reset_cache();
        CBits bits = prog.m_cbits;
        for (auto& b : bits)
            b = map_cbit(b);
        std::sort(bits.begin(), bits.end());
        bits.erase(std::unique(bits.begin(), bits.end()), bits.end());
        prog.m_cbits = std::move(bits);
        prog.m_cbits_cache_valid = false;
    };
    OperationHandler::remap(m_operations, map_qubit, map_cbit, rewrite_caches);
    rewrite_caches(*this);
    return *this;
}

void QProg::add_condition_branch(const CBitConditionExpression& condition, const QProg& body)
{
    if (!m_if_data)
        throw std::runtime_error("The prog is not branch qprog, shouldn't add_condition_branch");
    auto& keys = m_if_data->m_used_keys;
    if (keys && keys->count(condition.m_key) != 0)
        throw std::runtime_error("Shouldn't use same CBitConditionExpression");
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
    m_if_data->m_used_keys.reset();
}

std::vector<CBitConditionExpression> QProg::branch_exps() const
{
    if (!m_if_data)
        throw std::runtime_error("The prog is not branch qprog. Shouldn't use branch_exps()");
    return m_if_data->m_branch_exps;
}

void QProg::append_node(QProgNode& node)
{
    if (node.valueless_by_exception())
        throw std::runtime_error("QProg::from_qprog_nodes");
    std::visit(
        [this](const auto& statement) {
            using Statement = std::decay_t<decltype(statement)>;
            if constexpr (std::is_same_v<Statement, QGate> || std::is_same_v<Statement, QMeasure> ||
                          std::is_same_v<Statement, QCircuit>) {
                m_operations.emplace_back(std::in_place_type<Statement>, statement);
            } else {
                if (!statement)
                    throw std::runtime_error("QProg::from_qprog_nodes");
                if constexpr (std::is_same_v<Statement, std::shared_ptr<QIFNode>>)
                    m_operations.emplace_back(std::in_place_type<QProg>, from_qprog_qifnode(statement));
                else
                    m_operations.emplace_back(std::in_place_type<QProg>, from_qprog_qwhilenode(statement));
                m_control_flow = true;
            }
        },
        node);
    invalidate_caches();
}

QProg QProg::body_from_nodes(std::vector<QProgNode>& nodes)
{
    QProg body;
    for (auto& node : nodes)
        body.append_node(node);
    return body;
}

void QProg::from_qprog_nodes(std::vector<QProgNode>& nodes)
{
    for (auto& node : nodes)
        append_node(node);
}

QProg QProg::from_qprog_qifnode(const std::shared_ptr<QIFNode>& node)
{
    QProg result;
    result.m_if_data.emplace();
    result.m_if_data->m_used_keys.emplace();
    result.m_if_data->m_used_keys->max_load_factor(1.0f);
    result.m_kind = kQIfKind;
    result.m_control_flow = true;
    if (!node || node->m_node_kind != QIFNode::kIf)
        return result;
    result.add_condition_branch(CBitConditionExpression(node->m_cbits), body_from_nodes(node->m_body));
    for (auto& branch : node->m_branches) {
        if (branch.m_node_kind == QIFNode::kElseIf)
            result.add_condition_branch(CBitConditionExpression(branch.m_cbits),
                                        body_from_nodes(branch.m_body));
        else if (branch.m_node_kind == QIFNode::kElse)
            result.add_condition_branch(CBitConditionExpression::else_condition(),
                                        body_from_nodes(branch.m_body));
    }
    result.finished_branch();
    return result;
}

QProg QProg::from_qprog_qwhilenode(const std::shared_ptr<QWhileNode>& node)
{
    if (!node)
        throw std::runtime_error("QProg::from_qprog_nodes");
    QProg result;
    result.m_while_condition = CBitConditionExpression(node->m_cbits);
    result.m_kind = kQWhileKind;
    result.m_control_flow = true;
    QProg body = body_from_nodes(node->m_body);
    body.m_control_flow = true;
    result.m_operations.emplace_back(std::in_place_type<QProg>, std::move(body));
    result.invalidate_caches();
    return result;
}

} // namespace Tavrin3
