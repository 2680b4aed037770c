// The merge-and-translate walk: pending one-qubit runs per slice, the outputs
// (a program, RPHI/CZ gates with phase frames, or both with the translated
// program beside them) and the parallel slices.

#include "Transpiler/MergeTranslation.h"

#include <algorithm>
#include <complex>
#include <stdexcept>
#include <utility>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/BasicTranslationPass.h"
#include "Transpiler/OneQubitRuns.h"
#include "Transpiler/OptimizationPass.h"
#include "Transpiler/SliceTasks.h"
#include "Transpiler/TranslationRules.h"
#include "Utils/NumberUtils.h"

namespace Tavrin3 {

QGate matrix_to_u3(size_t qubit, const Eigen::Matrix2cd& m)
{
    // Scaled to determinant 1, the U4 phase vanishes and its other three
    // angles are those of the U3 gate.
    const std::complex<double> det = m(0, 0) * m(1, 1) - m(1, 0) * m(0, 1);
    const Eigen::Matrix2cd special = m / std::sqrt(det);
    const std::vector<double> p = GateUnitaryMatrixUtils::u4_parameters(special);
    return QGateImplementation::getInstance().implement(U3_GATE, Qubits{qubit}, Qubits{}, {p[2], p[1], p[3]});
}

namespace MergeTranslation {

namespace {

using Matrix2 = Eigen::Matrix2cd;

/// Output gates reserved per input gate of a slice.
constexpr size_t kOutputPerGate = 10;

Matrix2 unitary_of(const QGate& gate) { return Matrix2(gate.matrix(true)); }

/// What every slice reads and none writes.
struct Context {
    const Settings& settings;
    const RuleMap& rules;
    const RuleChain* u4_chain; ///< null when U4 is basic
};

Context make_context(const Settings& settings, const RuleMap& rules)
{
    const auto found = rules.find(U4_GATE);
    return {settings, rules, found == rules.end() || found->second.empty() ? nullptr : &found->second};
}

/// Outputs the run form of the one-qubit unitary m on q.
template <class Out>
void emit_run(const Context& ctx, uint64_t q, const Matrix2& m, Out& out)
{
    if (ctx.settings.runs == RunForm::U3) {
        out(matrix_to_u3(static_cast<size_t>(q), m));
        return;
    }
    QGate u = matrix_to_u4(static_cast<size_t>(q), m);
    if (ctx.u4_chain == nullptr) {
        out(u);
        return;
    }
    for (const QGate& h : apply_rule_chain(*ctx.u4_chain, {std::move(u)}))
        out(h);
}

/// Outputs a pending run unless it is the identity up to a global phase.
template <class Out>
auto run_emitter(const Context& ctx, Out& out)
{
    return [&ctx, &out](uint64_t q, const Matrix2& product) {
        if (!is_identity_up_to_phase(product))
            emit_run(ctx, q, product, out);
    };
}

/// Ends q's pending run (see run_emitter).
template <class Out>
void flush(const Context& ctx, OneQubitRuns& runs, uint64_t q, Out& out)
{
    runs.flush(q, run_emitter(ctx, out));
}

/// Walks one slice, outputting through `out` in order.
template <class Out>
void merge_slice(const Context& ctx, const QGate* begin, const QGate* end, OneQubitRuns& runs, Out& out)
{
    const bool merge = ctx.settings.merge;
    for (const QGate* g = begin; g != end; ++g) {
        if (gate_traits(g->gate_type()).directive) {
            // A run that is the identity up to a phase stays pending across it.
            if (merge)
                for (const uint64_t q : g->target_qubits())
                    if (runs.pending(q) && !is_identity_up_to_phase(runs.product(q)))
                        flush(ctx, runs, q, out);
            out(*g);
            continue;
        }
        // A projector is no unitary: it ends the run on its qubit like a gate
        // on several qubits, and goes through the rule map as it is.
        if (joins_one_qubit_run(*g)) {
            const uint64_t q = g->qubits()[0];
            if (merge)
                runs.absorb(q, unitary_of(*g));
            else if (ctx.settings.native_one_qubit)
                emit_run(ctx, q, unitary_of(*g), out);
            else
                for (const QGate& h : translate_gate(*g, ctx.rules))
                    out(h);
            continue;
        }
        for (const QGate& h : translate_gate(*g, ctx.rules)) {
            if (!merge) {
                out(h);
            } else if (h.qubits_num() == 1 && !acts_non_unitarily(h)) {
                runs.absorb(h.qubits()[0], unitary_of(h));
            } else {
                for (const uint64_t q : h.qubits())
                    flush(ctx, runs, q, out);
                out(h);
            }
        }
    }
    if (merge)
        runs.flush_all(run_emitter(ctx, out));
}

/// Appends gates to a program, Measure gates as measurements.
struct ProgramSink {
    QProg& prog;

    void reserve(size_t n) { prog.m_operations.reserve(prog.m_operations.size() + n); }
    void operator()(const QGate& g)
    {
        if (g.gate_type() == MEASURE_GATE)
            prog << measure_of(g);
        else
            prog << g;
    }
};

/// The gate's own U4 with its adjoint flag applied (itself when it is a plain U4).
QGate native_u4(const QGate& g)
{
    if (g.gate_type() == U4_GATE && !g.is_dagger())
        return g;
    return matrix_to_u4(static_cast<size_t>(g.qubits()[0]), unitary_of(g));
}

/// The gate's own U3 with its adjoint flag applied (itself when it is a plain U3).
QGate native_u3(const QGate& g)
{
    if (g.gate_type() == U3_GATE && !g.is_dagger())
        return g;
    return matrix_to_u3(static_cast<size_t>(g.qubits()[0]), unitary_of(g));
}

/// Hands X, X1, RZ and CZ gates to the phase frames; appends what a chip runs.
void to_chip(const QGate& x, ChipFrames& chip, QProg& prog)
{
    for (const uint64_t q : x.qubits())
        if (q >= chip.frames.size())
            chip.frames.resize(static_cast<size_t>(q) + 1, 0.0);
    QGate r = decompose_to_RPhi(x, chip.frames, chip.compensation, chip.compensate);
    if (x.gate_type() != RZ_GATE)
        prog << std::move(r);
}

/// RPHI and CZ gates from gates in the basis CZ, U4.
struct RPhiSink {
    QProg& prog;
    ChipFrames& chip;

    void reserve(size_t n) { ProgramSink{prog}.reserve(n); }
    void operator()(const QGate& g)
    {
        if (gate_traits(g.gate_type()).directive) {
            ProgramSink{prog}(g);
        } else if (g.qubits_num() == 1) {
            for (const QGate& x : translate_u4_to_x1_rz(native_u4(g)))
                to_chip(x, chip, prog);
        } else {
            to_chip(g, chip, prog);
        }
    }
};

/// Gates in the basis CZ, U3 to the translated program, their RPHI and CZ
/// form to the instruction program.
struct InstructionSink {
    QProg& translated;
    QProg& instructions;
    ChipFrames& chip;

    void reserve(size_t n)
    {
        ProgramSink{translated}.reserve(n);
        ProgramSink{instructions}.reserve(n);
    }
    void operator()(const QGate& g)
    {
        if (gate_traits(g.gate_type()).directive) {
            ProgramSink{translated}(g);
            ProgramSink{instructions}(g);
            return;
        }
        if (g.qubits_num() == 1) {
            for (const QGate& x : translate_u3_to_x1_rz(native_u3(g)))
                to_chip(x, chip, instructions);
        } else {
            to_chip(g, chip, instructions);
        }
        translated << g;
    }
};

/// Appends gates to a program as they are.
struct GateSink {
    QProg& prog;

    void operator()(const QGate& g) { prog << g; }
};

/// Collects a slice's output.
struct SliceSink {
    std::vector<QGate>& gates;

    void operator()(const QGate& g) { gates.push_back(g); }
};

/// Runs the walk over the whole list on this thread, or over contiguous
/// slices on threads of their own whose outputs then go to `sink` in slice order.
template <class Sink>
void run(const Context& ctx, const std::vector<QGate>& gates, bool parallel, Sink& sink)
{
    const QGate* first = gates.data();
    if (!parallel || gates.empty()) {
        OneQubitRuns runs(OneQubitRuns::slots_of(first, first + gates.size()));
        merge_slice(ctx, first, first + gates.size(), runs, sink);
        return;
    }
    const size_t n = gates.size();
    const size_t k = std::min(ctx.settings.slices, n);
    std::vector<std::vector<QGate>> results(k);
    // Each slice writes only its own result list; the gate list and the rule
    // map are only read while they run.
    run_slice_tasks(n, k, [&](size_t i, size_t begin, size_t end) {
        std::vector<QGate>& out = results[i];
        out.reserve(kOutputPerGate * (end - begin));
        OneQubitRuns runs(OneQubitRuns::slots_of(first + begin, first + end));
        SliceSink collect{out};
        merge_slice(ctx, first + begin, first + end, runs, collect);
    });
    size_t total = 0;
    for (const std::vector<QGate>& r : results)
        total += r.size();
    sink.reserve(total);
    for (const std::vector<QGate>& r : results)
        for (const QGate& g : r)
            sink(g);
}

} // namespace

QMeasure measure_of(const QGate& gate)
{
    const GateParams params = gate.parameters();
    return QMeasure(gate.target_qubits().at(0), params.empty() ? 0 : Utils::saturating_double_to_uint64(params[0]));
}

void merge_program_runs(QProg& prog, const RuleMap& rules)
{
    Settings settings;
    settings.merge = true;
    const Context ctx = make_context(settings, rules);
    OneQubitRuns runs(QubitSlots::sparse(prog.qubits()));

    QProg result = prog;
    result.m_operations.clear();
    result.m_register.reset_cache();
    result.m_cbits_cache_valid = false;
    GateSink out{result};
    const auto flush_all = [&](const Qubits& qubits) {
        for (const uint64_t q : qubits)
            flush(ctx, runs, q, out);
    };
    const auto gate = [&](const QGate& g) {
        if (joins_one_qubit_run(g)) {
            runs.absorb(g.qubits()[0], unitary_of(g));
            return;
        }
        flush_all(g.qubits());
        out(g);
    };
    for (const ProgOperation& op : prog.operations()) {
        if (const auto* g = std::get_if<QGate>(&op)) {
            gate(*g);
        } else if (const auto* circuit = std::get_if<QCircuit>(&op)) {
            for (const QGate& g : circuit->gate_operations(false))
                gate(g);
        } else {
            // Measurements, Kraus operations and nested branch or loop
            // programs end the runs on their qubits and stay in place.
            std::visit(
                [&](const auto& other) {
                    flush_all(other.qubits());
                    result << other;
                },
                op);
        }
    }
    runs.flush_all(run_emitter(ctx, out));
    prog = std::move(result);
}

void to_program(const RuleMap& rules, const Settings& settings, const std::vector<QGate>& gates,
                bool parallel, QProg& prog)
{
    ProgramSink sink{prog};
    run(make_context(settings, rules), gates, parallel, sink);
}

void to_rphi_program(const RuleMap& rules, const Settings& settings, const std::vector<QGate>& gates,
                     bool parallel, ChipFrames& chip, QProg& prog)
{
    RPhiSink sink{prog, chip};
    run(make_context(settings, rules), gates, parallel, sink);
}

void to_instructions(const RuleMap& rules, const Settings& settings, const std::vector<QGate>& gates,
                     bool parallel, ChipFrames& chip, QProg& translated,
                     QProg& instructions)
{
    InstructionSink sink{translated, instructions, chip};
    run(make_context(settings, rules), gates, parallel, sink);
}

} // namespace MergeTranslation
} // namespace Tavrin3
