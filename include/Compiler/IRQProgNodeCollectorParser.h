#pragma once
/// The KestalIR statement parser: reads statements and hands their effect to
/// the program builder.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Compiler/Parser.h"
#include "Compiler/QProgNodeCollector.h"

namespace CompilerKestalIR {

/// One operation of a custom gate body, with the texts of its parameters.
struct CustomGateOperation {
    std::string name;
    std::vector<std::string> param_texts;
    std::vector<std::string> qubit_names;
    std::vector<uint64_t> resolved_qubits;
    std::vector<double> resolved_params;
};

/// The names of the library's gates, which a custom gate may not take.
const std::set<std::string>& built_in_gate_names();

/// A gate defined by QGATE ... ENDQGATE, with the bindings of its latest call.
struct CustomGateDefinition {
    std::string name;
    std::vector<std::string> qubit_names;
    std::vector<std::string> param_names;
    std::map<std::string, double> param_bindings;
    std::map<std::string, uint64_t> qubit_bindings;
    std::vector<CustomGateOperation> operations;
    std::set<std::string> built_in_gates = built_in_gate_names();

    /// Empties everything but the built-in gate names.
    void clear();
};

/// Largest register a QINIT or CREG declaration may ask for.
constexpr uint64_t kMaxRegisterSize = uint64_t(1) << 20;
/// Deepest nesting of blocks, and of custom gate calls inside custom gates.
constexpr size_t kMaxNesting = 256;
/// Most operations (gates and nested calls) that the custom gate calls of one
/// text may expand into, all calls together: nested custom gates multiply,
/// so a few short definitions could otherwise ask for billions of gates.
constexpr size_t kMaxCustomExpansion = size_t{1} << 20;

/// Parser of KestalIR statements into a QProgNodeCollector.
class IRQProgNodeCollectorParser : public CompilerParser::Parser {
public:
    IRQProgNodeCollectorParser(std::shared_ptr<KestalIRScanner> scanner,
                               std::shared_ptr<KestalIRTokenHelper> token_helper,
                               std::shared_ptr<TavrinCompiler::DebugCallTree> call_tree);

    TavrinCompiler::QProgNodeCollector& get_collector() { return collector; }

    // Program frame and statement dispatch.
    std::shared_ptr<CompilerParser::Statement> parseVersionDeclaration() override;
    std::vector<std::shared_ptr<CompilerParser::Statement>> parseProgram() override;
    std::shared_ptr<CompilerParser::Statement> parseStatement() override;
    std::shared_ptr<CompilerParser::Statement> parseQuantumStatement() override;

    // Second statement grammar: builds syntax-tree nodes, touches no program.
    void parseInclude() override;
    std::shared_ptr<CompilerParser::Statement> parseAssignmentStatement() override;
    std::shared_ptr<CompilerParser::Statement> parseMeasureStatement() override;
    std::shared_ptr<CompilerParser::Statement> parseResetStatement() override;
    std::shared_ptr<CompilerParser::Statement> parseBarrierStatement() override;
    std::shared_ptr<CompilerParser::Statement> parseDeclaration(bool) override;
    std::shared_ptr<CompilerParser::Statement> parseGateDefinition() override;
    std::shared_ptr<CompilerParser::Statement> parseOpaqueGateDefinition() override;
    std::shared_ptr<CompilerParser::Statement> parseGateCallStatement() override;
    std::shared_ptr<CompilerParser::GateModifier> parseGateModifier() override;
    std::shared_ptr<CompilerParser::GateOperand> parseGateOperand() override;
    std::shared_ptr<CompilerParser::DeclarationExpression> parseDeclarationExpression() override;
    std::shared_ptr<CompilerParser::MeasureExpression> parseMeasureExpression() override;
    std::shared_ptr<CompilerParser::IdentifierList> parseIdentifierList() override;
    std::shared_ptr<CompilerParser::Expression> parseTypeDesignator() override;
    std::shared_ptr<CompilerParser::Statement> parseIfStatement() override;
    std::vector<std::shared_ptr<CompilerParser::Statement>> parseBlockOrStatement() override;

    // Declarations and gate statements.
    bool try_parse_quantum_gate_declaration();
    static bool is_single_gate_without_parameter(CompilerParser::Token::Kind kind);
    static bool is_single_gate_with_one_parameter(CompilerParser::Token::Kind kind);
    static bool is_single_gate_with_two_parameter(CompilerParser::Token::Kind kind);
    static bool is_single_gate_with_three_parameter(CompilerParser::Token::Kind kind);
    static bool is_single_gate_with_four_parameter(CompilerParser::Token::Kind kind);
    static bool is_double_gate_without_parameter(CompilerParser::Token::Kind kind);
    static bool is_double_gate_with_one_parameter(CompilerParser::Token::Kind kind);
    static bool is_double_gate_with_four_parameter(CompilerParser::Token::Kind kind);
    static bool is_triple_gate_without_parameter(CompilerParser::Token::Kind kind);
    static bool is_StandardGateType(CompilerParser::Token::Kind kind);
    bool parse_single_gate_without_parameter();
    bool parse_single_gate_with_one_parameter() { return parse_single_gate_with_parameters(1); }
    bool parse_single_gate_with_two_parameter() { return parse_single_gate_with_parameters(2); }
    bool parse_single_gate_with_three_parameter() { return parse_single_gate_with_parameters(3); }
    bool parse_single_gate_with_four_parameter() { return parse_single_gate_with_parameters(4); }
    bool parse_double_gate_without_parameter() { return parse_double_gate(0); }
    bool parse_double_gate_with_one_parameter() { return parse_double_gate(1); }
    bool parse_double_gate_with_four_parameter() { return parse_double_gate(4); }
    bool parse_triple_gate_without_parameter();
    uint64_t parse_index();
    uint64_t parse_qbit_index();
    bool parse_declaration(bool);
    bool parse_qinit_declaration();
    bool parse_cinit_declaration();
    bool parse_measure_statement();
    bool parse_reset_statement();
    bool parse_barrier_statement();
    bool parse_assign_statement();

    // Blocks.
    bool parse_dagger_statement();
    bool parse_control_statement();
    bool parse_qif_statement();
    bool parse_qwhile_statement();
    std::vector<uint64_t> parse_controlbit_list();
    std::vector<uint64_t> parse_condition_expression(const std::string& keyword);
    bool try_parse_block_statement();

    // Custom gates.
    bool parse_custom_gate_definition();
    void parse_custom_gate_operations();
    std::shared_ptr<CompilerParser::IdentifierList> parse_identifier_list();
    std::shared_ptr<CompilerParser::IdentifierList> parse_identifier_list_of_gate_params();
    bool parse_custom_gate_call_statement();
    void parse_custom_gate_call_nesting(const std::string& name, const std::vector<uint64_t>& qubits,
                                        const std::vector<double>& values);
    static bool is_gate_built_in(CompilerParser::Token::Kind kind);
    static void bind_qubits(CustomGateDefinition& definition, const std::vector<uint64_t>& qubits);
    static void bind_params(CustomGateDefinition& definition, const std::vector<double>& values);
    static void resolve_custom_gate_operations(CustomGateDefinition& definition,
                                               const std::shared_ptr<KestalIRTokenHelper>& helper);
    static std::string substitute_gate_params(const CustomGateDefinition& definition, std::string text);
    static std::string token_text(const CompilerParser::Token& token,
                                  const std::shared_ptr<KestalIRTokenHelper>& helper);
    static void print_custom_gate_call(const CustomGateDefinition& definition);

    const std::map<std::string, CustomGateDefinition>& custom_gates() const { return custom_gate_table; }

private:
    static bool is_closing(CompilerParser::Token::Kind kind);
    /// parseStatement's work, without the placing of its refusals.
    std::shared_ptr<CompilerParser::Statement> dispatch_statement();
    /// Refuses the current token, which starts no statement.
    [[noreturn]] void statement_failure();
    /// What to write instead of `token` where a likely slip is recognisable
    /// (a gate name in the wrong letter case, a line comment read as a
    /// token); empty otherwise.
    std::string failure_hint(const CompilerParser::Token& token) const;
    /// Whether the failure `text` is that of a line comment read as a token,
    /// which is then the current token.
    bool comment_at_failure(const char* text) const;
    bool parse_single_gate_with_parameters(size_t count);
    bool parse_double_gate(size_t count);
    std::vector<double> parse_parameter_list(size_t count);
    void run_body();
    void run_branch_body(std::vector<Tavrin3::QProgNode>& body);
    void expand_custom_gate(CustomGateDefinition& definition);

    std::shared_ptr<TavrinCompiler::DebugCallTree> call_tree;
    TavrinCompiler::QProgNodeCollector collector;
    std::shared_ptr<KestalIRTokenHelper> token_helper;
    CustomGateDefinition definition;
    std::map<std::string, CustomGateDefinition> custom_gate_table;
    size_t m_block_depth = 0;
    size_t m_custom_depth = 0;
    size_t m_custom_expanded = 0; ///< operations expanded from custom gate calls so far
};

} // namespace CompilerKestalIR
