/*
 * Expression graphs over elements of a Parameter, used as gate angles. Nodes are sums, products,
 * products with a number, constants and single elements. ParamExpression is a shared handle whose
 * operators build new nodes over existing ones, so subexpressions can be shared and the graph
 * stays acyclic. Evaluation, reverse-mode gradients and re-targeting to another Parameter walk the
 * graph through GraphWalk, which lists each reachable node once with operands first and stores
 * each node's position in the node itself. Each node kind supplies evaluate_local,
 * propagate_local, text_part and retarget_local for one step of those walks, and destructors pass
 * operand chains to release_iteratively.
 */
#include "Variational/ParamExpression.h"

#include <atomic>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "Utils/CheckedLookup.h"

namespace Tavrin3::OTRParamSystem {

namespace {

// A scaled expression whose factor is below this is constant.
constexpr double kVanishingScalar = 1e-20;
// Multiplying by a factor below this gives the constant 0.
constexpr double kVanishingFactor = 1e-15;

const char* const kEmptyExpression = "ParamExpression : the expression is empty.";

// An empty pointer, returned as the operand of leaf nodes.
const NodePtr kNoOperand;

/// Text of a number as a default-configured stream writes it.
std::string number_text(double x)
{
    // A default stream writes six significant digits, so 0.1234567 becomes "0.123457".
    std::ostringstream ss;
    ss << x;
    return ss.str();
}

[[noreturn]] void parameter_not_set(const char* operation)
{
    throw std::runtime_error(std::string("OTRParamSystem::Variable::") + operation +
                             " : parameter should be set.");
}

} // namespace

// ---------------------------------------------------------------------------
// Placeholders and variables

ParamPlaceholder ParamPlaceholder::another_object(const std::shared_ptr<Parameter>& parameter,
                                                  const IndexMap& index_map) const
{
    // Maps the old element index through index_map to the new one and binds it to the new
    // Parameter.
    return ParamPlaceholder{parameter, Utils::unordered_map_at(index_map, m_index)};
}

Variable::Variable(const ParamPlaceholder& placeholder)
    : m_parameter(placeholder.m_parameter), m_index(placeholder.m_index)
{
}

// Each element accessor below throws through parameter_not_set when no Parameter is bound.
double Variable::get_val() const
{
    if (!m_parameter)
        parameter_not_set("get_val");
    return m_parameter->val_at(m_index);
}

std::string Variable::get_name() const
{
    if (!m_parameter)
        parameter_not_set("get_name");
    // The element's label wins if it has one; otherwise its N-dimensional index is printed, for
    // example "Param([1,2])".
    std::string label = m_parameter->label_of_element_at(m_index);
    if (!label.empty())
        return label;
    std::ostringstream ss;
    ss << "Param([";
    const char* sep = "";
    for (uint64_t i : m_parameter->Nd_idx(m_index)) {
        ss << sep << i;
        sep = ",";
    }
    ss << "])";
    return ss.str();
}

void Variable::set_zero_gradient()
{
    if (!m_parameter)
        parameter_not_set("set_zero_gradient");
    m_parameter->set_gradient_zero(m_index);
}

void Variable::accumulate_gradient(double g)
{
    if (!m_parameter)
        parameter_not_set("accumulate_gradient");
    // Every adjoint handed to this element reaches the Parameter's collect_gradient, once for each
    // variable node that refers to the element.
    m_parameter->collect_gradient(m_index, g);
}

double Variable::get_gradient() const
{
    if (!m_parameter)
        parameter_not_set("get_gradient");
    return m_parameter->gradient_at(m_index);
}

ParamPlaceholder Variable::placeholer() const
{
    return ParamPlaceholder{m_parameter, m_index};
}

Variable Variable::another_object(const std::shared_ptr<Parameter>& parameter,
                                  const IndexMap& index_map) const
{
    return Variable(placeholer().another_object(parameter, index_map));
}

// ---------------------------------------------------------------------------
// The graph walk shared by evaluation, gradients, text and re-targeting

/// Every node reachable from a root, each once, operands before the nodes
/// that use them (left operand first), found without recursion. Each node's
/// slot is its position in `order` for the lifetime of the walk; the root is last.
class GraphWalk {
public:
    explicit GraphWalk(const ParamExpressionInterface& root)
    {
        // One counter serves all walks. Each walk marks nodes with a fresh stamp, so marks left by
        // earlier walks never need clearing.
        static std::atomic<uint64_t> s_stamps{0};
        const uint64_t stamp = ++s_stamps;
        // Uses an explicit stack instead of recursion, so deep graphs do not use call-stack depth;
        // next is the index of the node's next operand to visit.
        struct Frame {
            ParamExpressionInterface* node;
            std::size_t next;
        };
        std::vector<Frame> stack;
        auto* r = const_cast<ParamExpressionInterface*>(&root);
        r->m_walk_stamp = stamp;
        stack.push_back({r, 0});
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.node->operand_count()) {
                ParamExpressionInterface* child = top.node->operand(top.next++).get();
                // A node already stamped by this walk is either on the stack or already placed, so
                // a shared operand is listed only once.
                if (child->m_walk_stamp != stamp) {
                    child->m_walk_stamp = stamp;
                    stack.push_back({child, 0});
                }
                continue;
            }
            // A node is placed only after all its operands, so the root, pushed first, is placed
            // last. For (x+1)*x the order is x, 1, x+1, then the product.
            top.node->m_walk_slot = order.size();
            order.push_back(top.node);
            stack.pop_back();
        }
    }

    // A slot stays valid only until another walk over the same nodes overwrites m_walk_slot.
    static std::size_t slot(const ParamExpressionInterface& node) { return node.m_walk_slot; }

    std::vector<ParamExpressionInterface*> order;
};

// A leaf evaluates itself. Otherwise each node is evaluated after its operands, so it reads
// current operand values, and a shared node is evaluated once.
void ParamExpressionInterface::calculate_expression_val()
{
    if (operand_count() == 0) {
        evaluate_local();
        return;
    }
    GraphWalk walk(*this);
    for (auto* node : walk.order)
        node->evaluate_local();
}

void ParamExpressionInterface::calculate_gradient_val(double seed)
{
    if (operand_count() == 0) {
        propagate_local(seed, nullptr);
        return;
    }
    GraphWalk walk(*this);
    const std::size_t n = walk.order.size();
    // Products need current operand values: every node below a product (and
    // the product itself) is re-evaluated, nothing else reads an element.
    std::vector<char> needs_value(n, 0);
    // Marks are set going from the root down. A node is marked when it is a product or when a
    // marked node uses it. Operands have lower slots, so marks spread through the whole subgraph
    // below each product before those nodes are reached. For 2*(x+y) nothing is marked and no
    // element is read.
    for (std::size_t i = n; i-- > 0;) {
        ParamExpressionInterface* node = walk.order[i];
        if (node->m_type == kMulExpression)
            needs_value[i] = 1;
        if (needs_value[i])
            for (std::size_t k = 0; k < node->operand_count(); ++k)
                needs_value[GraphWalk::slot(*node->operand(k))] = 1;
    }
    // Runs in forward order, so each marked node reads operands that were already refreshed.
    for (std::size_t i = 0; i < n; ++i)
        if (needs_value[i])
            walk.order[i]->evaluate_local();

    // Reverse accumulation: a node hands on its adjoint once all its users have added theirs.
    std::vector<double> adjoint(n, 0.0);
    // The root is last in the order, so it is the node that receives the seed.
    adjoint[n - 1] = seed;
    // In reverse order every user of a node comes before it, so adjoint[i] is complete when node i
    // passes it on. For x*x with x=3 and seed 1, both operand targets point to x's slot, which
    // receives 3+3=6.
    for (std::size_t i = n; i-- > 0;) {
        ParamExpressionInterface* node = walk.order[i];
        // A node has at most two operands, hence two targets. A leaf gets none and handles its
        // adjoint itself.
        double* targets[2] = {nullptr, nullptr};
        for (std::size_t k = 0; k < node->operand_count(); ++k)
            targets[k] = &adjoint[GraphWalk::slot(*node->operand(k))];
        node->propagate_local(adjoint[i], targets);
    }
}

// Each node gives operand_count()+1 text parts, and operand k's text is written between parts k
// and k+1. A sum writes "(" a "+" b ")", a product writes a "*" b, and a scaled node writes "3*"
// then its operand. For example, 3*(x+1) with x labeled "x" prints "3*(x+1)".
std::string ParamExpressionInterface::to_string() const
{
    if (operand_count() == 0)
        return text_part(0);
    // Written straight into one string, depth first, so the cost is the
    // length of the text (a shared operand is written once per use).
    struct Frame {
        const ParamExpressionInterface* node;
        std::size_t part;
    };
    std::string out;
    std::vector<Frame> stack{{this, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        const ParamExpressionInterface* node = top.node;
        // part counts the parts written so far. After the last part the frame is popped; otherwise
        // operand number part is visited next.
        const std::size_t part = top.part++;
        out += node->text_part(part);
        if (part == node->operand_count())
            stack.pop_back();
        else
            stack.push_back({node->operand(part).get(), 0});
    }
    return out;
}

// Rebuilds bottom-up, making each new node from the already rebuilt copies of its operands. An
// operand shared in the original is therefore rebuilt once and stays shared in the copy. made[n-1]
// is the copy of the root.
NodePtr ParamExpressionInterface::another_object_pointer(const std::shared_ptr<Parameter>& parameter,
                                                         const IndexMap& index_map) const
{
    if (operand_count() == 0)
        return retarget_local(parameter, index_map, nullptr);
    GraphWalk walk(*this);
    const std::size_t n = walk.order.size();
    std::vector<NodePtr> made(n);
    for (std::size_t i = 0; i < n; ++i) {
        const ParamExpressionInterface* node = walk.order[i];
        NodePtr operands[2];
        for (std::size_t k = 0; k < node->operand_count(); ++k)
            operands[k] = made[GraphWalk::slot(*node->operand(k))];
        made[i] = node->retarget_local(parameter, index_map, operands);
    }
    return made[n - 1];
}

// Adopts the operand's parameter if this node has none yet. A non-constant operand on a different
// parameter is refused, while a constant operand may carry any. The operand's variables are then
// merged in.
void ParamExpressionInterface::collect_variables(const NodePtr& operand)
{
    if (!m_parameter)
        m_parameter = operand->m_parameter;
    else if (!operand->m_is_constant && operand->m_parameter != m_parameter)
        throw std::runtime_error("ParamExpressionInterface::collect_variables : parameters should be same");
    m_variables.insert(operand->m_variables.begin(), operand->m_variables.end());
}

// The parameters must agree unless one side has none, in which case the other side's is taken.
// Errors from collect_variables are rethrown under kind. The node is constant only when both
// operands are.
void ParamExpressionInterface::adopt_operands(const NodePtr& left, const NodePtr& right, const char* kind)
{
    if (!left || !right)
        throw std::runtime_error(kEmptyExpression);
    if (!left->m_parameter)
        m_parameter = right->m_parameter;
    else if (!right->m_parameter)
        m_parameter = left->m_parameter;
    else if (left->m_parameter != right->m_parameter)
        throw std::runtime_error(std::string(kind) +
                                 " : left operand and right operand should have same parameter.");
    try {
        collect_variables(left);
        collect_variables(right);
    } catch (const std::runtime_error&) {
        throw std::runtime_error(std::string(kind) + ": collect_variables failed");
    }
    m_is_constant = left->m_is_constant && right->m_is_constant;
}

namespace {

/// Whether releasing `p` would destroy a node that itself owns operands.
bool owns_deep(const NodePtr& p)
{
    // Only the last owner of a node that has operands starts a chain of releases. A leaf or a node
    // still shared elsewhere frees nothing deep.
    return p && p.use_count() == 1 && p->operand_count() > 0;
}

} // namespace

// Frees the two operands with an explicit work list instead of nested destructor calls. This way a
// long chain such as ((x+1)+1)+… does not take one stack frame per link.
void ParamExpressionInterface::release_iteratively(NodePtr& first, NodePtr& second)
{
    if (!owns_deep(first) && !owns_deep(second))
        return;
    try {
        std::vector<NodePtr> pending;
        pending.reserve(16);
        pending.push_back(std::move(first));
        pending.push_back(std::move(second));
        while (!pending.empty()) {
            // A popped node still shared elsewhere is only let go here, which lowers its count
            // without freeing it.
            NodePtr node = std::move(pending.back());
            pending.pop_back();
            // Sole owner: take its operands first, so its destructor has nothing deep to release.
            if (node && node.use_count() == 1)
                node->release_operands(pending);
        }
    } catch (...) {
        // No memory for the work list: what is left is released the ordinary way.
    }
}

// ---------------------------------------------------------------------------
// Sum

AddParamExpression::AddParamExpression(NodePtr left, NodePtr right) : ParamExpressionInterface(kAddExpression)
{
    adopt_operands(left, right, "AddParamExpression");
    m_left = std::move(left);
    m_right = std::move(right);
}

AddParamExpression::~AddParamExpression() { release_iteratively(m_left, m_right); }

void AddParamExpression::evaluate_local()
{
    m_expression_val = m_left->get_expression_val() + m_right->get_expression_val();
}

// The adjoint of a sum passes unchanged to both operands.
void AddParamExpression::propagate_local(double adjoint, double* const* operand_adjoints)
{
    *operand_adjoints[0] += adjoint;
    *operand_adjoints[1] += adjoint;
}

std::string AddParamExpression::text_part(std::size_t i) const
{
    static const char* const kParts[] = {"(", "+", ")"};
    return kParts[i];
}

NodePtr AddParamExpression::retarget_local(const std::shared_ptr<Parameter>&, const IndexMap&,
                                           const NodePtr* new_operands) const
{
    return std::make_shared<AddParamExpression>(new_operands[0], new_operands[1]);
}

void AddParamExpression::release_operands(std::vector<NodePtr>& out)
{
    out.push_back(std::move(m_left));
    out.push_back(std::move(m_right));
}

// ---------------------------------------------------------------------------
// Product

MulParamExpression::MulParamExpression(NodePtr left, NodePtr right) : ParamExpressionInterface(kMulExpression)
{
    adopt_operands(left, right, "MulParamExpression");
    m_left = std::move(left);
    m_right = std::move(right);
}

MulParamExpression::~MulParamExpression() { release_iteratively(m_left, m_right); }

void MulParamExpression::evaluate_local()
{
    m_expression_val = m_left->get_expression_val() * m_right->get_expression_val();
}

// Applies the product rule using the values refreshed by the needs_value pass. For x=2, y=3 and
// adjoint 1, x gains 3 and y gains 2.
void MulParamExpression::propagate_local(double adjoint, double* const* operand_adjoints)
{
    const double left = m_left->get_expression_val();
    const double right = m_right->get_expression_val();
    *operand_adjoints[1] += left * adjoint;
    *operand_adjoints[0] += right * adjoint;
}

std::string MulParamExpression::text_part(std::size_t i) const
{
    // The outer parts are empty, so a product is written a*b with no brackets.
    return i == 1 ? "*" : "";
}

NodePtr MulParamExpression::retarget_local(const std::shared_ptr<Parameter>&, const IndexMap&,
                                           const NodePtr* new_operands) const
{
    return std::make_shared<MulParamExpression>(new_operands[0], new_operands[1]);
}

void MulParamExpression::release_operands(std::vector<NodePtr>& out)
{
    out.push_back(std::move(m_left));
    out.push_back(std::move(m_right));
}

// ---------------------------------------------------------------------------
// Product with a number

ScalarMulParamExpression::ScalarMulParamExpression(double scalar, NodePtr operand)
    : ParamExpressionInterface(kScalarMulExpression), m_scalar(scalar)
{
    if (!operand)
        throw std::runtime_error(kEmptyExpression);
    m_parameter = operand->parameter();
    m_operand = std::move(operand);
    try {
        collect_variables(m_operand);
    } catch (const std::runtime_error&) {
        throw std::runtime_error("ScalarMulParamExpression: collect_variables failed");
    }
    // A scaled node counts as constant when its factor is below 1e-20 in size, even over a
    // non-constant operand. Its value is still computed from the operand.
    m_is_constant = std::fabs(m_scalar) < kVanishingScalar ? true : m_operand->is_constant();
}

ScalarMulParamExpression::~ScalarMulParamExpression()
{
    // An empty second pointer, because release_iteratively takes two operands.
    NodePtr none;
    release_iteratively(m_operand, none);
}

void ScalarMulParamExpression::evaluate_local()
{
    m_expression_val = m_scalar * m_operand->get_expression_val();
}

// The adjoint of a scaled node reaches the operand multiplied by the factor.
void ScalarMulParamExpression::propagate_local(double adjoint, double* const* operand_adjoints)
{
    *operand_adjoints[0] += m_scalar * adjoint;
}

std::string ScalarMulParamExpression::text_part(std::size_t i) const
{
    // 0.5 over an element labeled x is written "0.5*x".
    return i == 0 ? number_text(m_scalar) + "*" : std::string();
}

NodePtr ScalarMulParamExpression::retarget_local(const std::shared_ptr<Parameter>&, const IndexMap&,
                                                 const NodePtr* new_operands) const
{
    return std::make_shared<ScalarMulParamExpression>(m_scalar, new_operands[0]);
}

void ScalarMulParamExpression::release_operands(std::vector<NodePtr>& out)
{
    out.push_back(std::move(m_operand));
}

// ---------------------------------------------------------------------------
// Constant

ConstantFunctionParamExpression::ConstantFunctionParamExpression(double value)
    : ParamExpressionInterface(kConstantExpression)
{
    m_expression_val = value;
    m_is_constant = true;
}

const NodePtr& ConstantFunctionParamExpression::operand(std::size_t) const { return kNoOperand; }

std::string ConstantFunctionParamExpression::text_part(std::size_t) const
{
    return number_text(m_expression_val);
}

NodePtr ConstantFunctionParamExpression::retarget_local(const std::shared_ptr<Parameter>&, const IndexMap&,
                                                        const NodePtr*) const
{
    // A constant has no parameter to rebind, so only its value is copied.
    return std::make_shared<ConstantFunctionParamExpression>(m_expression_val);
}

// ---------------------------------------------------------------------------
// Element

VariableParamExpression::VariableParamExpression(const ParamPlaceholder& placeholder)
    : ParamExpressionInterface(kVariableExpression), m_variable(std::make_shared<Variable>(placeholder))
{
    // Each leaf makes its own Variable. Two leaves for the same element are therefore separate
    // nodes, and each passes its own adjoint on.
    m_variables.insert(m_variable);
    m_parameter = placeholder.m_parameter;
    m_is_constant = false;
}

const NodePtr& VariableParamExpression::operand(std::size_t) const { return kNoOperand; }

void VariableParamExpression::evaluate_local() { m_expression_val = m_variable->get_val(); }

void VariableParamExpression::propagate_local(double adjoint, double* const*)
{
    m_variable->accumulate_gradient(adjoint);
}

std::string VariableParamExpression::text_part(std::size_t) const
{
    return m_variable->get_name();
}

NodePtr VariableParamExpression::retarget_local(const std::shared_ptr<Parameter>& parameter,
                                                const IndexMap& index_map, const NodePtr*) const
{
    // The element is rebound through ParamPlaceholder::another_object, which maps its index with
    // index_map.
    return std::make_shared<VariableParamExpression>(m_variable->placeholer().another_object(parameter, index_map));
}

// ---------------------------------------------------------------------------
// Handle

ParamExpression::ParamExpression(double value)
    : m_expression(std::make_shared<ConstantFunctionParamExpression>(value))
{
}

ParamExpression::ParamExpression(const ParamPlaceholder& placeholder)
    : m_expression(std::make_shared<VariableParamExpression>(placeholder))
{
}

// Every handle operation goes through here, so an empty handle throws kEmptyExpression instead of
// dereferencing null.
ParamExpressionInterface& ParamExpression::checked() const
{
    if (!m_expression)
        throw std::runtime_error(kEmptyExpression);
    return *m_expression;
}

bool ParamExpression::is_constant() const { return checked().is_constant(); }

// out is written only when true is returned. The type tag is checked before the cast, and a node
// whose tag does not match its class throws.
bool ParamExpression::is_variable(ParamPlaceholder& out) const
{
    const ParamExpressionInterface& node = checked();
    if (node.type() != kVariableExpression)
        return false;
    const auto* leaf = dynamic_cast<const VariableParamExpression*>(&node);
    if (leaf == nullptr)
        throw std::runtime_error("ParamExpression::is_variable : Error.");
    out = leaf->placeholder().placeholer();
    return true;
}

void ParamExpression::calculate_expression_val() { checked().calculate_expression_val(); }

void ParamExpression::calculate_gradient_val(double seed) { checked().calculate_gradient_val(seed); }

double ParamExpression::get_expression_val() const { return checked().get_expression_val(); }

std::string ParamExpression::to_string() const { return checked().to_string(); }

// The result shares both operands' nodes, so evaluating it writes values into nodes that the
// operand handles also hold.
ParamExpression ParamExpression::operator+(const ParamExpression& other) const
{
    checked();
    other.checked();
    return ParamExpression(std::make_shared<AddParamExpression>(m_expression, other.m_expression));
}

ParamExpression ParamExpression::operator+(double x) const
{
    checked();
    return ParamExpression(
        std::make_shared<AddParamExpression>(m_expression, std::make_shared<ConstantFunctionParamExpression>(x)));
}

ParamExpression ParamExpression::operator*(const ParamExpression& other) const
{
    checked();
    other.checked();
    return ParamExpression(std::make_shared<MulParamExpression>(m_expression, other.m_expression));
}

// The factor test comes before checked(), so an empty handle times a tiny factor gives the
// constant 0 without throwing. That result refers to no Parameter.
ParamExpression ParamExpression::operator*(double x) const
{
    // A vanishing factor drops the expression altogether.
    if (std::fabs(x) < kVanishingFactor)
        return ParamExpression(0.0);
    checked();
    return ParamExpression(std::make_shared<ScalarMulParamExpression>(x, m_expression));
}

std::shared_ptr<Parameter> ParamExpression::parameter() const { return checked().parameter(); }

VariableSet& ParamExpression::variables() { return checked().variables(); }

const VariableSet& ParamExpression::variables() const { return checked().variables(); }

ParamExpression ParamExpression::another_object(const std::shared_ptr<Parameter>& parameter,
                                                const IndexMap& index_map) const
{
    // Rebuilds the whole graph against parameter and leaves this expression unchanged.
    return ParamExpression(checked().another_object_pointer(parameter, index_map));
}

} // namespace Tavrin3::OTRParamSystem
