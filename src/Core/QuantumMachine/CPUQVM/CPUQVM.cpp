#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "Core/Noise/NoiseCircuit.h"
#include "Core/QuantumMachine/CPUQVM/BlockRoad/BlockRoad.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Transpiler/Transpiler.h"
#include "Utils/Failure.h"
#include "Utils/Tolerances.h"

namespace Tavrin3 {

namespace {

// Programs of more qubits than this, and circuits of more qubits and gates
// than these, are grouped into blocks before they run.
constexpr uint64_t kProgramBlockQubits = 10;
constexpr std::size_t kCircuitBlockQubits = 17;
constexpr std::size_t kCircuitBlockGates = 1000;
constexpr int32_t kBlockWidth = 4;

// Added to evolve's refusals on a machine without a state.
constexpr const char* kEvolveNeedsState =
    " (evolve continues from the machine's current state: give one with init_state, or run a "
    "program first)";

// Gates the block collection drops without effect: the directives that
// change no amplitude (BARRIER, ECHO, IDLE).
bool dropped_by_blocks(GateType kind)
{
    const GateTraits& traits = gate_traits(kind);
    return traits.directive && traits.no_op;
}

// Whether a gate acts on one qubit, or on two that differ (controls, then
// targets, read in place).
bool one_or_two_distinct(const QGate& gate)
{
    const Qubits& c = gate.m_controls;
    const Qubits& t = gate.m_targets;
    switch (c.size() + t.size()) {
    case 1:
        return true;
    case 2:
        return c.size() == 2 ? c[0] != c[1] : c.size() == 1 ? c[0] != t[0] : t[0] != t[1];
    default:
        return false;
    }
}

// Gates whose block matrix is exactly their effect: unitary kinds on one or
// two distinct qubits.
bool blockable(const QGate& gate)
{
    const GateTraits& traits = gate_traits(gate.gate_type());
    if (traits.targets == kAnyTargets && traits.has_matrix)
        return gate.qubits_num() <= 2 && gate.oracle_matrix().isUnitary(Tolerances::kUnitarity) &&
               (gate.qubits_num() < 2 || one_or_two_distinct(gate));
    if (!traits.unitary || traits.targets > 2)
        return false;
    return one_or_two_distinct(gate);
}

// An ordinary program of gates and measurements only: its operation list is
// already what flatten_operations would return.
bool is_flat(const QProg& prog)
{
    return prog.m_kind == QProg::kOrdinaryKind &&
           std::all_of(prog.m_operations.begin(), prog.m_operations.end(), [](const ProgOperation& op) {
               return std::holds_alternative<QGate>(op) || std::holds_alternative<QMeasure>(op);
           });
}

// The program's gates, taken over and transpiled at level 2, for the blocks;
// its measurements go to `measurements`. The passes may leave out a global
// phase; a gate carrying it goes in front, and the grouping folds it into a
// block, so the amplitudes keep their exact phase at no cost of its own.
std::vector<QGate> gates_for_blocks(QProg&& prog, std::vector<QMeasure>& measurements)
{
    TranspiledGates transpiled = Transpiler().transpile_gates(std::move(prog), 2);
    measurements = std::move(transpiled.measurements);
    return take_gates_with_phase(transpiled, 0);
}

// The amplitudes' squared norm, four sums apart so that the additions do not
// wait on each other; with `widened`, the amplitudes are written there in
// double in the same pass.
template <class T>
double squared_norm(const std::vector<std::complex<T>>& amplitudes, std::complex<double>* widened)
{
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    const std::size_t count = amplitudes.size();
    const auto pass = [&](auto widen) {
        const auto add = [&](std::size_t i, std::size_t k) {
            const std::complex<double> a(amplitudes[i]);
            if constexpr (decltype(widen)::value)
                widened[i] = a;
            sums[k] += std::norm(a);
        };
        std::size_t i = 0;
        for (; i + 4 <= count; i += 4)
            for (std::size_t k = 0; k < 4; ++k)
                add(i + k, k);
        for (; i < count; ++i)
            add(i, 0);
    };
    if (widened)
        pass(std::true_type{});
    else
        pass(std::false_type{});
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

// A NaN angle or matrix entry, or a zero initial state, leaves amplitudes
// from which no outcome can be drawn; the state's squared norm refuses them
// instead of returning counts that mean nothing.
void refuse_unusable_norm(double norm2)
{
    if (!(norm2 > 0.0) || !std::isfinite(norm2))
        TAVRIN_FAIL("run", "the program leaves no quantum state: its amplitudes hold NaN or infinity, or are "
                           "all zero");
}

} // namespace

bool block_prepass_applies(const std::vector<QGate>& gates)
{
    return std::all_of(gates.begin(), gates.end(),
                       [](const QGate& g) { return dropped_by_blocks(g.gate_type()) || blockable(g); });
}

bool block_prepass_applies(const QProg& prog, const NoiseModel& model)
{
    // Gate errors attach to the program's own gates, which blocks replace.
    if (!model.single_error_tuples().empty() || !model.double_error_tuples().empty())
        return false;
    if (prog.m_kind != QProg::kOrdinaryKind || prog.m_control_flow)
        return false;
    // The blocks run before every measurement, so no gate may follow the
    // measurement of one of its qubits.
    Qubits measured;
    const auto takes = [&measured](const ProgOperation& op) {
        if (const auto* gate = std::get_if<QGate>(&op)) {
            if (dropped_by_blocks(gate->gate_type()))
                return true;
            if (!blockable(*gate))
                return false;
            for (const Qubits* qubits : {&gate->m_controls, &gate->m_targets})
                for (auto q : *qubits)
                    if (std::find(measured.begin(), measured.end(), q) != measured.end())
                        return false;
        } else if (const auto* measure = std::get_if<QMeasure>(&op)) {
            measured.push_back(measure->get_qubit());
        } else {
            return false;
        }
        return true;
    };
    // A flat program is read in place; others are flattened first.
    if (is_flat(prog))
        return std::all_of(prog.m_operations.begin(), prog.m_operations.end(), takes);
    const std::vector<ProgOperation> flat = prog.flatten_operations();
    return std::all_of(flat.begin(), flat.end(), takes);
}

template <class T>
SharedAmplitudes CPUQVM<T>::share_usable_amplitudes()
{
    const auto& amplitudes = std::as_const(this->m_state).current_state();
    if constexpr (std::is_same_v<T, double>) {
        refuse_unusable_norm(squared_norm(amplitudes, nullptr));
        return SharedAmplitudes(this->m_state.share_state_vector());
    } else {
        if (!m_widened || m_widened.use_count() != 1 || m_widened->size() != amplitudes.size())
            m_widened = std::make_shared<std::vector<std::complex<double>>>(amplitudes.size());
        refuse_unusable_norm(squared_norm(amplitudes, m_widened->data()));
        return SharedAmplitudes(std::shared_ptr<const std::vector<std::complex<double>>>(m_widened));
    }
}

template <class T>
void CPUQVM<T>::run(QProg prog, uint64_t shots, NoiseModel model)
{
    this->reset_traversal_state();
    this->m_optimize_measure = true;
    const uint64_t n = prog.qubits_num();
    // Refused before anything is sized from n.
    if (n > QStateCPU<T>::kMaxQubits)
        TAVRIN_FAIL("run", failure_message("a state of ", n, " qubits cannot be represented"));
    // The gates become blocks, each applied the way the road chose for it,
    // and the program keeps only its measurements, which follow the blocks.
    std::optional<BlockRoad> road;
    if (m_block_prepass && n > kProgramBlockQubits && block_prepass_applies(prog, model)) {
        // The program is taken over: its gates move through the transpiler
        // into the road.
        std::vector<QMeasure> measures;
        std::vector<QGate> gates = gates_for_blocks(std::move(prog), measures);
        QProg measurements;
        for (QMeasure& measure : measures)
            measurements << std::move(measure);
        road.emplace(std::move(gates), kBlockWidth, n, sizeof(std::complex<T>));
        prog = std::move(measurements);
    }
    const auto evolve_state = [&] {
        this->m_state.set_qubits_num(n);
        this->m_state.init_state();
        if (road)
            road->apply(*this);
    };
    if (prog.m_control_flow)
        this->m_optimize_measure = false;

    const std::vector<ProgOperation> operations = prog.operations();
    this->pre_process(operations);
    const bool noisy = model.is_enabled();

    QResult& result = this->m_result;
    result.m_qubits.resize(n);
    for (uint64_t q = 0; q < n; ++q)
        result.m_qubits[q] = q;
    result.m_shots = 0;
    result.m_cbit_values.clear();
    result.m_counts.clear();

    const bool sampled = this->m_optimize_measure && !noisy;
    // The result lets go of the previous run's amplitudes before the state
    // restarts, so that the state restarts in place when nothing else holds them.
    if (sampled || shots > 0)
        result.m_amplitudes.clear();
    if (sampled) {
        evolve_state();
        for (const auto& op : operations)
            this->process_operations(op);
        result.m_amplitudes = share_usable_amplitudes();
        this->measure_noncollapsing(shots);
        return;
    }
    // Shots are independent: every shot starts with each bit the program can
    // write reading false, not with what an earlier shot left, and every key
    // has one character per such bit, whichever branches the shot took.
    const CBits written = prog.cbits();
    for (uint64_t shot = 0; shot < shots; ++shot) {
        for (auto bit : written)
            result.m_cbit_values[bit] = false;
        evolve_state();
        if (noisy) {
            this->m_optimize_measure = false;
            for (const auto& op : generate_noise_prog(prog, model).operations())
                this->process_operations(op);
        } else {
            for (const auto& op : operations)
                this->process_operations(op);
        }
        result.update_counts();
    }
    if (shots > 0) {
        // Measurements already refuse a NaN state within a shot; this catches
        // the shots that measure nothing. Only the last shot's amplitudes
        // remain visible: they are handed over once.
        result.m_amplitudes = share_usable_amplitudes();
    }
}

template <class T>
typename CPUQVM<T>::amplitudes_t& CPUQVM<T>::evolve(const QCircuit& circuit)
{
    // evolve continues from the current amplitudes; a machine that has neither
    // run nor been given a state has none, and the first gate would say only
    // that the state is not initialised.
    if (std::as_const(this->m_state).current_state().empty() && !circuit.qubits().empty())
        TAVRIN_FAIL("evolve", failure_message("the state of ", this->m_state.qubits_num(),
                                              " qubits is not initialised", kEvolveNeedsState));
    if (m_block_prepass && circuit.qubits().size() > kCircuitBlockQubits) {
        const std::vector<QGate> gates = circuit.gate_operations(false);
        if (gates.size() > kCircuitBlockGates && block_prepass_applies(gates)) {
            std::vector<QMeasure> none;
            BlockRoad(gates_for_blocks(QProg(circuit), none), kBlockWidth, this->m_state.qubits_num(),
                      sizeof(std::complex<T>))
                .apply(*this);
            return current_state();
        }
    }
    this->process_circuit(circuit);
    return current_state();
}

template <class T>
typename CPUQVM<T>::amplitudes_t& CPUQVM<T>::evolve(const QCircuit& circuit, const amplitudes_t& amplitudes)
{
    const std::size_t size = std::as_const(this->m_state).current_state().size();
    if (amplitudes.size() != size)
        TAVRIN_FAIL("evolve", failure_message("evolve needs ", size, " amplitudes, not ", amplitudes.size(), ".",
                                              size == 0 ? kEvolveNeedsState : ""));
    // Every entry is overwritten: amplitudes shared with a result are not copied first.
    amplitudes_t& current = this->m_state.writable_state(false);
    std::copy(amplitudes.begin(), amplitudes.end(), current.begin());
    return evolve(circuit);
}

template class CPUQVM<double>;
template class CPUQVM<float>;

} // namespace Tavrin3
