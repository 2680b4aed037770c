// Decomposition entry points: programs, circuits and unitary matrices written
// in named basic gates through locally built passes.

#include "Transpiler/Decompose.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "Core/QuantumCircuit/ProgramGateCheck.h"
#include "Core/QuantumCircuit/ProgramSegments.h"
#include "Transpiler/BasicTranslationPass.h"
#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/Decomposition.h"
#include "Transpiler/InitPass.h"
#include "Transpiler/OptimizationPass.h"
#include "Transpiler/TranslationStep.h"
#include "Transpiler/TranspilationPass.h"
#include "Transpiler/Transpiler.h"

namespace Tavrin3 {

namespace {

// Name given to each pass and to most parameter fields built in this file; the routing field alone
// gets "decay".
constexpr const char* kDefaultText = "default";

// Builds the shared parameter for one entry point: only the optimization level and the allowed
// gate kinds vary between callers, and the first argument is left empty.
TranspilationParameter parameter(int optimization_level, const std::vector<GateType>& kinds)
{
    return TranspilationParameter({}, kDefaultText, kDefaultText, "decay", kDefaultText, kDefaultText, kDefaultText,
                                  optimization_level, kinds);
}

/// A program of gates and measurements only: unrolled, then translated.
QProg decompose_flat(const QProg& prog, const std::vector<GateType>& kinds)
{
    // Both passes operate in place on one DAG built from prog, and InitPass must run before the
    // translation pass; the result is read back as a new program, so prog itself is left as it
    // was.
    const TranspilationParameter param = parameter(1, kinds);
    const InitPass init(kDefaultText, 1);
    const BasicTranslationPass translation(kDefaultText, 1);
    DAGQCircuit dag;
    dag.from_qprog(prog, false, false);
    init.operate(dag, param);
    translation.operate(dag, param);
    return dag.to_qprog();
}

// True as soon as one operation is a nested program or a Kraus operation, which are the operations
// the flat pipeline cannot take.
bool holds_branch_or_kraus(const std::vector<ProgOperation>& operations)
{
    return std::any_of(operations.begin(), operations.end(), [](const ProgOperation& op) {
        return std::holds_alternative<QProg>(op) || std::holds_alternative<Karus>(op);
    });
}

// Forwards whichever alternative the variant holds to the program's << operator, so every kind of
// operation is appended through the same call.
void append(QProg& out, const ProgOperation& op)
{
    std::visit([&out](const auto& operation) { out << operation; }, op);
}

// Recursive: a non-ordinary program is copied and only its nested bodies are rewritten; an
// ordinary program with no nested program or Kraus operation goes straight to the flat pipeline; a
// mixed one is split into segments.
QProg decompose_program(const QProg& prog, const std::vector<GateType>& kinds)
{
    if (prog.m_kind != QProg::kOrdinaryKind) {
        // A branch or loop program: each body on its own, the branch data kept.
        QProg out = prog;
        for (ProgOperation& op : out.m_operations)
            if (QProg* body = std::get_if<QProg>(&op))
                *body = decompose_program(*body, kinds);
        return out;
    }
    // The operations are copied once into a local list, and both the check and the segment walk
    // below read that same list.
    const std::vector<ProgOperation> operations = prog.operations();
    if (!holds_branch_or_kraus(operations))
        return decompose_flat(prog, kinds);
    // A DAG circuit keeps only gates and measurements: the stretches between
    // branch programs and Kraus operations are decomposed on their own.
    QProg out;
    // Only the control-flow data is carried over; the operations are rebuilt by the callbacks as
    // for_each_segment reports each piece.
    out.m_control_flow = prog.m_control_flow;
    for_each_segment(
        operations,
        [&](const QProg& stretch) {
            // The decomposed stretch's operations are spliced in one by one, not nested as a
            // sub-program.
            for (const ProgOperation& op : decompose_flat(stretch, kinds).m_operations)
                append(out, op);
        },
        [&](const QProg& branch) { out << decompose_program(branch, kinds); },
        [&](const ProgOperation& kraus) { append(out, kraus); });
    return out;
}

} // namespace

// The gate names are turned into kinds first, then check_gates runs over the whole input before
// any pass sees it.
QProg decompose(const QProg& prog, std::vector<std::string> basic_gates)
{
    const std::vector<GateType> kinds = basic_gate_kinds(basic_gates);
    check_gates(prog);
    return decompose_program(prog, kinds);
}

// Unlike the program path, this runs at level 2 with the pre-optimization pass after init, then
// translates the DAG's gate list through merge_input and merage_and_translation into a fresh
// program that is turned back into a circuit.
QCircuit decompose(const QCircuit& circuit, std::vector<std::string> basic_gates)
{
    const std::vector<GateType> kinds = basic_gate_kinds(basic_gates);
    check_gates(circuit);
    const TranspilationParameter param = parameter(2, kinds);
    const InitPass init(kDefaultText, 1);
    const OptimizationPass synthesis("pre", 2);
    DAGQCircuit dag;
    dag.from_circuit(circuit, false);
    init.operate(dag, param);
    synthesis.operate(dag, param);

    const BasicTranslationPass translation(kDefaultText, 1);
    MergeInput in = merge_input(translation, dag.gate_list());
    QProg prog;
    // The same level 2 as the parameter, passed again because merage_and_translation takes it as
    // its own argument.
    const int level = 2;
    translation.merage_and_translation(in.gates, prog, in.kinds, in.max_qubit, in.weighted_count, level, kinds);
    return prog.to_circuit();
}

QCircuit decompose(const Eigen::MatrixXcd& matrix, std::vector<uint64_t> qubits,
                   const std::vector<std::string>& basic_gates)
{
    const std::vector<GateType> kinds = basic_gate_kinds(basic_gates);
    if (matrix.rows() != matrix.cols())
        throw std::runtime_error("decompose: The matrix must be a square matrix.");
    const Eigen::Index d = matrix.rows();
    // d & (d - 1) clears the lowest set bit, so it is zero only for powers of two: d = 8 gives 8 &
    // 7 = 0 and passes, d = 6 gives 6 & 5 = 4 and is refused.
    if (d < 1 || (d & (d - 1)) != 0)
        throw std::runtime_error("decompose: Matrix dimension must be a positive power of 2.");
    // d is a power of two here, so the logarithm is whole: d = 8 gives n = 3.
    const size_t n = static_cast<size_t>(std::log2(static_cast<double>(d)));
    // With no qubits given, 0 .. n-1 are used; a given list must have exactly n entries and is
    // sorted, so the order in which a caller lists the qubits does not change the result.
    if (qubits.empty()) {
        for (size_t q = 0; q < n; ++q)
            qubits.push_back(q);
    } else if (qubits.size() != n) {
        throw std::runtime_error(fmt::format(
            "decompose: The number of qubits: {},but the number corresponding to the matrix is {}", qubits.size(),
            n));
    } else {
        std::sort(qubits.begin(), qubits.end());
    }
    const TranspilationParameter param = parameter(1, kinds);

    // Shannon synthesis with keep_order true, so the qubits are used in the sorted order rather
    // than reversed; the synthesized circuit then gets only the translation pass, with no InitPass
    // before it.
    QSDecomposition synthesis;
    synthesis.mode = qsd;
    const QCircuit circuit = synthesis.synthesize_qcircuit(matrix, std::vector<size_t>(qubits.begin(), qubits.end()),
                                                           qsd, true);
    const BasicTranslationPass translation(kDefaultText, 1);
    DAGQCircuit dag;
    dag.from_circuit(circuit, false);
    translation.operate(dag, param);
    return dag.circuit();
}

} // namespace Tavrin3
