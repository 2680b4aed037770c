#pragma once
/// Symbolic angles of parametric gates: expression graphs over the elements of
/// one Parameter, with evaluation, reverse-mode gradients into the Parameter's
/// gradient array, text forms and re-targeting onto another Parameter.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Variational/Parameter.h"

namespace Tavrin3::OTRParamSystem {

/// Old flat index -> new flat index, for re-targeting onto another Parameter.
using IndexMap = std::unordered_map<uint64_t, uint64_t>;

/// One element of a Parameter: the shared array and the element's flat index.
struct ParamPlaceholder {
    std::shared_ptr<Parameter> m_parameter;
    uint64_t m_index = 0;

    /// The placeholder over `parameter` at the map's entry for this index;
    /// a missing key throws std::out_of_range "unordered_map::at: key not found".
    ParamPlaceholder another_object(const std::shared_ptr<Parameter>& parameter,
                                    const IndexMap& index_map) const;
};

/// An element as the variable of an expression leaf. Every accessor but
/// placeholer() and another_object() throws "OTRParamSystem::Variable::<op> :
/// parameter should be set." when the variable has no Parameter.
class Variable {
public:
    /// No Parameter, index 2^64-1.
    Variable() = default;
    explicit Variable(const ParamPlaceholder& placeholder);

    /// The element's bound value (Parameter::val_at).
    double get_val() const;
    /// The element's label, else "Param([i,j,...])" with its multi-index.
    std::string get_name() const;
    void set_zero_gradient();
    /// Adds g to the element's gradient.
    void accumulate_gradient(double g);
    double get_gradient() const;
    /// The variable's Parameter and index.
    ParamPlaceholder placeholer() const;
    /// The variable over `parameter` at the map's entry for this index.
    Variable another_object(const std::shared_ptr<Parameter>& parameter,
                            const IndexMap& index_map) const;

private:
    std::shared_ptr<Parameter> m_parameter;
    uint64_t m_index = UINT64_MAX;
};

using VariablePtr = std::shared_ptr<Variable>;
/// Variables of an expression, each once, ordered by address.
using VariableSet = std::set<VariablePtr>;

class ParamExpressionInterface;
using NodePtr = std::shared_ptr<ParamExpressionInterface>;

/// Node kinds, as returned by type().
enum ParamExpressionKind : int32_t {
    kAddExpression = 0,
    kMulExpression = 1,
    kScalarMulExpression = 2,
    kConstantExpression = 3,
    kVariableExpression = 4,
};

/// A node of an expression graph. Structure is fixed at construction; only the
/// cached value changes. Graphs may share sub-expressions: every walk over a
/// graph (evaluation, gradient, text, re-targeting, destruction) visits each
/// node once and uses no recursion, so deep or diamond-shaped graphs cost
/// linear time and bounded stack. Not thread-safe: a graph is used by one
/// thread at a time.
class ParamExpressionInterface {
public:
    virtual ~ParamExpressionInterface() = default;
    ParamExpressionInterface(const ParamExpressionInterface&) = delete;
    ParamExpressionInterface& operator=(const ParamExpressionInterface&) = delete;

    /// Recomputes the value of this node and of every node below it, each once.
    void calculate_expression_val();
    /// Propagates `seed` = d(output)/d(this node) to the leaves, adding each
    /// element's share into its Parameter's gradient. Product nodes (and
    /// everything below them) are re-evaluated first; sums and scaled nodes
    /// read no value.
    void calculate_gradient_val(double seed);
    /// Text form: element names, "(a+b)", "a*b", "s*a", numbers as a default
    /// text stream writes them.
    std::string to_string() const;
    /// A graph of the same shape whose leaves name the elements of `parameter`
    /// at the map's entries for their indices; shares no node with this one.
    NodePtr another_object_pointer(const std::shared_ptr<Parameter>& parameter,
                                   const IndexMap& index_map) const;

    int32_t type() const { return m_type; }
    bool is_constant() const { return m_is_constant; }
    VariableSet& variables() { return m_variables; }
    const VariableSet& variables() const { return m_variables; }
    /// The cached value of the last evaluation (0 before the first one).
    double get_expression_val() const { return m_expression_val; }
    std::shared_ptr<Parameter> parameter() const { return m_parameter; }

    /// Merges an operand's Parameter and variables into this node; a
    /// non-constant operand over another Parameter throws
    /// "ParamExpressionInterface::collect_variables : parameters should be same".
    void collect_variables(const NodePtr& operand);

    /// Operands in evaluation order (left before right); none for leaves.
    virtual std::size_t operand_count() const = 0;
    virtual const NodePtr& operand(std::size_t i) const = 0;

protected:
    explicit ParamExpressionInterface(int32_t type) : m_type(type) {}

    /// This node's value from its operands' cached values (or its element).
    virtual void evaluate_local() = 0;
    /// Hands this node's adjoint to its operands' adjoints (or its element's
    /// gradient). `operand_adjoints[i]` belongs to operand(i).
    virtual void propagate_local(double adjoint, double* const* operand_adjoints) = 0;
    /// Piece i of this node's text, which reads piece 0, operand 0's text,
    /// piece 1, operand 1's text, ..., piece operand_count().
    virtual std::string text_part(std::size_t i) const = 0;
    /// A new node of this kind over already re-targeted operands.
    virtual NodePtr retarget_local(const std::shared_ptr<Parameter>& parameter,
                                   const IndexMap& index_map, const NodePtr* new_operands) const = 0;
    /// Moves the operands out (used to tear down deep graphs without recursion).
    virtual void release_operands(std::vector<NodePtr>& out) = 0;

    /// Sums and products: takes the operands' common Parameter, merges their
    /// variables and sets the constant flag; `kind` names the node in failures.
    void adopt_operands(const NodePtr& left, const NodePtr& right, const char* kind);
    /// Releases operand slots without recursion: an operand that this node
    /// owns alone is emptied first, so no destructor chain runs deeper than one level.
    static void release_iteratively(NodePtr& first, NodePtr& second);

    int32_t m_type;
    double m_expression_val = 0.0;
    VariableSet m_variables;
    bool m_is_constant = false;
    std::shared_ptr<Parameter> m_parameter;

private:
    friend class GraphWalk;
    // Scratch state of the walk in progress: the walk's stamp and this node's
    // position in its order.
    uint64_t m_walk_stamp = 0;
    std::size_t m_walk_slot = 0;
};

/// a + b.
class AddParamExpression final : public ParamExpressionInterface {
public:
    /// Fails with "AddParamExpression : left operand and right operand should
    /// have same parameter." or "AddParamExpression: collect_variables failed".
    AddParamExpression(NodePtr left, NodePtr right);
    ~AddParamExpression() override;
    std::size_t operand_count() const override { return 2; }
    const NodePtr& operand(std::size_t i) const override { return i == 0 ? m_left : m_right; }

protected:
    void evaluate_local() override;
    void propagate_local(double adjoint, double* const* operand_adjoints) override;
    std::string text_part(std::size_t i) const override;
    NodePtr retarget_local(const std::shared_ptr<Parameter>&, const IndexMap&,
                           const NodePtr* new_operands) const override;
    void release_operands(std::vector<NodePtr>& out) override;

private:
    NodePtr m_left;
    NodePtr m_right;
};

/// a * b.
class MulParamExpression final : public ParamExpressionInterface {
public:
    /// Fails with "MulParamExpression : left operand and right operand should
    /// have same parameter." or "MulParamExpression: collect_variables failed".
    MulParamExpression(NodePtr left, NodePtr right);
    ~MulParamExpression() override;
    std::size_t operand_count() const override { return 2; }
    const NodePtr& operand(std::size_t i) const override { return i == 0 ? m_left : m_right; }

protected:
    void evaluate_local() override;
    void propagate_local(double adjoint, double* const* operand_adjoints) override;
    std::string text_part(std::size_t i) const override;
    NodePtr retarget_local(const std::shared_ptr<Parameter>&, const IndexMap&,
                           const NodePtr* new_operands) const override;
    void release_operands(std::vector<NodePtr>& out) override;

private:
    NodePtr m_left;
    NodePtr m_right;
};

/// s * a for a number s; constant when |s| < 1e-20 or a is constant.
class ScalarMulParamExpression final : public ParamExpressionInterface {
public:
    /// Fails with "ScalarMulParamExpression: collect_variables failed".
    ScalarMulParamExpression(double scalar, NodePtr operand);
    ~ScalarMulParamExpression() override;
    std::size_t operand_count() const override { return 1; }
    const NodePtr& operand(std::size_t) const override { return m_operand; }
    double scalar() const { return m_scalar; }

protected:
    void evaluate_local() override;
    void propagate_local(double adjoint, double* const* operand_adjoints) override;
    std::string text_part(std::size_t i) const override;
    NodePtr retarget_local(const std::shared_ptr<Parameter>&, const IndexMap&,
                           const NodePtr* new_operands) const override;
    void release_operands(std::vector<NodePtr>& out) override;

private:
    double m_scalar;
    NodePtr m_operand;
};

/// A number; no Parameter, no variables.
class ConstantFunctionParamExpression final : public ParamExpressionInterface {
public:
    explicit ConstantFunctionParamExpression(double value);
    std::size_t operand_count() const override { return 0; }
    const NodePtr& operand(std::size_t) const override;

protected:
    void evaluate_local() override {}
    void propagate_local(double, double* const*) override {}
    std::string text_part(std::size_t i) const override;
    NodePtr retarget_local(const std::shared_ptr<Parameter>&, const IndexMap&,
                           const NodePtr*) const override;
    void release_operands(std::vector<NodePtr>&) override {}
};

/// One element of a Parameter, through its own Variable.
class VariableParamExpression final : public ParamExpressionInterface {
public:
    explicit VariableParamExpression(const ParamPlaceholder& placeholder);
    std::size_t operand_count() const override { return 0; }
    const NodePtr& operand(std::size_t) const override;
    /// The leaf's Variable.
    const Variable& placeholder() const { return *m_variable; }

protected:
    void evaluate_local() override;
    void propagate_local(double adjoint, double* const*) override;
    std::string text_part(std::size_t i) const override;
    NodePtr retarget_local(const std::shared_ptr<Parameter>& parameter, const IndexMap& index_map,
                           const NodePtr*) const override;
    void release_operands(std::vector<NodePtr>&) override {}

private:
    VariablePtr m_variable;
};

/// Handle on a shared expression node; copies share the node. A default
/// handle holds no node: every operation needing one throws
/// "ParamExpression : the expression is empty.".
class ParamExpression {
public:
    ParamExpression() = default;
    /// A constant.
    explicit ParamExpression(double value);
    /// One element.
    explicit ParamExpression(const ParamPlaceholder& placeholder);
    /// Wraps an existing node.
    explicit ParamExpression(NodePtr node) : m_expression(std::move(node)) {}

    bool is_constant() const;
    /// True for a bare element; `out` then receives it (else it is untouched).
    bool is_variable(ParamPlaceholder& out) const;
    void calculate_expression_val();
    void calculate_gradient_val(double seed);
    double get_expression_val() const;
    std::string to_string() const;

    /// Sum node (this, other).
    ParamExpression operator+(const ParamExpression& other) const;
    /// Sum node (this, constant x).
    ParamExpression operator+(double x) const;
    /// Product node (this, other).
    ParamExpression operator*(const ParamExpression& other) const;
    /// Constant 0 when |x| < 1e-15 (this expression is then not referred to),
    /// else a scaled node (x, this).
    ParamExpression operator*(double x) const;

    std::shared_ptr<Parameter> parameter() const;
    VariableSet& variables();
    const VariableSet& variables() const;
    /// The same expression over `parameter` through the index map.
    ParamExpression another_object(const std::shared_ptr<Parameter>& parameter,
                                   const IndexMap& index_map) const;

    /// The node (null for an empty handle).
    const NodePtr& node() const { return m_expression; }
    bool empty() const { return !m_expression; }

private:
    ParamExpressionInterface& checked() const;

    NodePtr m_expression;
};

} // namespace Tavrin3::OTRParamSystem
