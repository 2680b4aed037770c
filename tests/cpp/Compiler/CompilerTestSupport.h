#pragma once
// Compiling KestalIR text in tests and describing what comes out.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Compiler/KestalIRCompiler.h"
#include "Compiler/Parser.h"

namespace Tavrin3::TestSupport {

/// The top-level nodes compiled from `text`.
inline std::vector<QProgNode> compile_nodes(const std::string& text)
{
    auto input = std::make_shared<std::istringstream>(text);
    TavrinCompiler::KestalIRCompiler compiler(input, std::make_shared<TavrinCompiler::DebugCallTree>("test"));
    return compiler.get_nodes();
}

/// "NAME" + targets, then "c" + controls, then parameters in parentheses, "~" in front when adjoint.
inline std::string describe_gate(const QGate& gate)
{
    std::ostringstream out;
    if (gate.is_dagger())
        out << "~";
    out << gate.name();
    for (auto q : gate.target_qubits())
        out << q;
    if (!gate.control_qubits().empty()) {
        out << "c";
        for (auto q : gate.control_qubits())
            out << q;
    }
    if (!gate.m_parameters.empty()) {
        out << "(";
        for (size_t i = 0; i < gate.m_parameters.size(); ++i)
            out << (i ? "," : "") << gate.m_parameters[i];
        out << ")";
    }
    return out.str();
}

inline std::string describe_nodes(const std::vector<QProgNode>& nodes)
{
    std::string text;
    for (const auto& node : nodes) {
        if (!text.empty())
            text += " ";
        if (const auto* gate = std::get_if<QGate>(&node)) {
            text += describe_gate(*gate);
        } else if (const auto* m = std::get_if<QMeasure>(&node)) {
            text += "M" + std::to_string(m->get_qubit()) + ">" + std::to_string(m->get_cbit());
        } else if (const auto* c = std::get_if<QCircuit>(&node)) {
            text += "[";
            bool first = true;
            for (const auto& g : c->gate_operations()) {
                text += (first ? "" : " ") + describe_gate(g);
                first = false;
            }
            text += "]";
        } else if (std::holds_alternative<std::shared_ptr<QIFNode>>(node)) {
            text += "QIF";
        } else {
            text += "QWHILE";
        }
    }
    return text;
}

/// What compiling a text that is refused gives: the message as a Python
/// caller reads it, and what the compilation wrote on standard output and
/// standard error.
struct Refusal {
    std::string message;
    std::string out;
    std::string err;
};

/// The refusal of compiling `text`: a runtime_error's text, a CompilerError's
/// message after its position, or a thrown C string; the message is "no
/// failure" when the text compiles.
inline Refusal compile_refusal(const std::string& text)
{
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Refusal refusal{"no failure", "", ""};
    try {
        compile_nodes(text);
    } catch (const CompilerParser::CompilerError& e) {
        refusal.message = e.debug_info ? "Error at line " + std::to_string(e.debug_info->line) + ", column " +
                std::to_string(e.debug_info->column) + ": " + e.message
                                       : "(no position) " + e.message;
    } catch (const std::exception& e) {
        refusal.message = e.what();
    } catch (const char* e) {
        refusal.message = e;
    }
    refusal.out = testing::internal::GetCapturedStdout();
    refusal.err = testing::internal::GetCapturedStderr();
    return refusal;
}

/// The message of compile_refusal alone.
inline std::string compile_failure(const std::string& text)
{
    return compile_refusal(text).message;
}

/// A refusal's text followed by its place, as the compiler composes the
/// refusals that are not syntax failures.
inline std::string placed(const std::string& text, int line, int column, const std::string& detail = "")
{
    std::string result = text;
    if (result.empty() || result.back() != '\n')
        result += '\n';
    result += "At line " + std::to_string(line) + ", column " + std::to_string(column);
    return detail.empty() ? result : result + ": " + detail;
}

/// The place in front of a syntax failure.
inline std::string syntax_at(int line, int column)
{
    return "Error at line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

/// The text of a token-kind mismatch: the kinds' spellings, then their numbers.
inline std::string mismatch(const std::string& expected, const std::string& got, int expected_kind, int got_kind)
{
    return "Expected '" + expected + "', got '" + got + "'.\nExpected(int) '" + std::to_string(expected_kind) +
           "', got(int) '" + std::to_string(got_kind) + "'.";
}

} // namespace Tavrin3::TestSupport
