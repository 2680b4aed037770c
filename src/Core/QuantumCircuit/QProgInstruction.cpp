// JSON instruction list of a program of chip-native gates.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Core/QuantumCircuit/QProg.h"
#include "Transpiler/ChipBackend.h"
#include "Utils/Failure.h"
#include "Utils/MathConstants.h"

namespace Tavrin3 {

namespace {

using MathConstants::kPi;

// An angle in degrees reduced into [0, 360).
double degrees(double radians)
{
    // fmod keeps the sign of its first argument, so -pi/2 gives -90 and the next step turns it
    // into 270.
    double d = std::fmod(radians * 180.0 / kPi, 360.0);
    if (d < 0)
        d += 360.0;
    return d;
}

// One time step of the schedule: the kind that decides what may join it, the gates starting in it,
// a CZ group number (-1 for none) and the longest duration among its gates.
struct Layer {
    GateType kind;
    std::vector<const QGate*> gates;
    int group = -1;
    int64_t duration = 0;
};

// Schedules gates as early as possible into numbered layers, where each qubit's counter is the
// first layer in which it is free. With m_separate set, RPHI and CZ gates never share a layer, and
// a grouped CZ stays out of CZ layers of any other group.
class InstructionLayers {
public:
    InstructionLayers(const ChipBackend& backend, bool separate) : m_backend(backend), m_separate(separate) {}

    // Gates must be placed in program order, because every placement reads and advances the
    // counters of its qubits.
    void place(const QGate& gate)
    {
        switch (gate.m_gate_type) {
        case RPHI_GATE:
            place_rphi(gate);
            break;
        case CZ_GATE:
            place_cz(gate);
            break;
        case ECHO_GATE:
            check_shape(gate, 1, 0);
            place_single(gate, ECHO_GATE, m_backend.echo_duration);
            break;
        case IDLE_GATE:
            check_shape(gate, 1, 1);
            place_single(gate, IDLE_GATE, idle_duration(gate));
            break;
        case BARRIER_GATE:
            place_barrier(gate);
            break;
        default:
            throw std::runtime_error("to_instruction: The prog contains QGate other than RPHI and CZ");
        }
    }

    // Ordered by layer number, so iteration gives time order. Numbers may be skipped, and a
    // skipped number has no layer and adds no time.
    const std::map<uint64_t, Layer>& layers() const { return m_layers; }

    /// Whole duration of an IDLE gate: its first parameter truncated toward zero.
    static int32_t idle_duration(const QGate& gate)
    {
        const double d = gate.m_parameters[0];
        // The negated test also refuses NaN, since every comparison with NaN is false.
        if (!(d > std::numeric_limits<int32_t>::min() - 1.0 && d < std::numeric_limits<int32_t>::max() + 1.0))
            throw std::runtime_error("to_instruction: The IDLE duration is out of range");
        // A negative wait would move every later start time back.
        if (d < 0)
            throw std::runtime_error(Tavrin3::failure_message("to_instruction: The IDLE gate on qubit ", gate.m_targets[0],
                                                              " has the duration ", d,
                                                              ", which is negative and has no instruction to write"));
        // Truncation toward zero turns 2.9 into 2; anything below zero was refused just above.
        return static_cast<int32_t>(d);
    }

private:
    // Controls would be lost on the chip, and a gate of the wrong shape has
    // no instruction; both are refused rather than written as something else.
    static void check_shape(const QGate& gate, size_t targets, size_t params)
    {
        if (!gate.m_controls.empty())
            throw std::runtime_error("to_instruction: The prog contains a controlled QGate");
        // Extra parameters are allowed; only a shortfall is refused.
        if (gate.m_targets.size() != targets || gate.m_parameters.size() < params)
            throw std::runtime_error("to_instruction: The prog contains a QGate with a wrong number of qubits or parameters");
    }

    // First layer in which the qubit is free. Keyed by qubit, as qubit
    // numbers may be far apart.
    uint64_t& counter(uint64_t qubit) { return m_counters[qubit]; }

    // A new layer takes the caller's kind. An existing layer keeps its own kind unless the caller
    // overwrites it afterwards.
    Layer& layer_at(uint64_t number, GateType kind)
    {
        auto it = m_layers.find(number);
        if (it == m_layers.end())
            it = m_layers.emplace(number, Layer{kind, {}, -1, 0}).first;
        return it->second;
    }

    void add(Layer& layer, const QGate& gate, int64_t duration)
    {
        layer.gates.push_back(&gate);
        // A layer lasts as long as its slowest gate.
        layer.duration = std::max(layer.duration, duration);
    }

    void place_rphi(const QGate& gate)
    {
        check_shape(gate, 1, 2);
        const uint64_t q = gate.m_targets[0];
        uint64_t level = counter(q);
        // Climbs past CZ layers. For example, a counter of 3 with CZ layers at 3 and 4 places the
        // gate at 5.
        if (m_separate)
            while (has_layer_of_kind(level, CZ_GATE))
                ++level;
        Layer& layer = layer_at(level, RPHI_GATE);
        // An existing ECHO or IDLE layer joined here is relabelled RPHI so that later CZs skip it.
        if (m_separate)
            layer.kind = RPHI_GATE;
        add(layer, gate, m_backend.rphi_duration);
        counter(q) = level + 1;
    }

    void place_cz(const QGate& gate)
    {
        check_shape(gate, 2, 0);
        // A CZ acts on two different qubits; one named twice has no instruction.
        if (gate.m_targets[0] == gate.m_targets[1])
            throw std::runtime_error(Tavrin3::failure_message("to_instruction: The CZ gate on qubits ",
                                                              gate.m_targets[0], " and ", gate.m_targets[1],
                                                              " names one qubit twice, which has no instruction to write"));
        uint64_t a = gate.m_targets[0];
        uint64_t b = gate.m_targets[1];
        // Ordering the pair means cz_groups is searched with the smaller qubit first; without
        // m_separate the group is not used.
        if (m_separate && a > b)
            std::swap(a, b);
        const uint64_t level_a = counter(a);
        const uint64_t level_b = counter(b);
        // The gate cannot start before both of its qubits are free.
        uint64_t level = std::max(level_a, level_b);
        const auto& groups = m_backend.cz_groups;
        const auto group = groups.find({a, b});
        const bool grouped = group != groups.end();
        if (m_separate) {
            // Moves upward past RPHI layers and past CZ layers of another group. A grouped CZ also
            // counts an ungrouped CZ layer (group -1) as another group. Example: RPHI at 2, a
            // group-1 CZ at 3, this gate in group 2 and no layer at 4 gives level 4.
            for (auto it = m_layers.find(level); it != m_layers.end(); it = m_layers.find(++level)) {
                const Layer& existing = it->second;
                const bool other_group =
                    existing.kind == CZ_GATE && grouped && existing.group != group->second;
                if (existing.kind != RPHI_GATE && !other_group)
                    break;
            }
        }
        Layer& layer = layer_at(level, CZ_GATE);
        if (m_separate) {
            // The layer takes the group of the gate placed last; an ungrouped CZ leaves it as it
            // was.
            if (grouped)
                layer.group = group->second;
            layer.kind = CZ_GATE;
        }
        add(layer, gate, m_backend.cz_duration);
        // Both qubits stay busy through this layer.
        counter(a) = level + 1;
        counter(b) = level + 1;
    }

    void place_single(const QGate& gate, GateType kind, int64_t duration)
    {
        const uint64_t q = gate.m_targets[0];
        const uint64_t level = counter(q);
        // ECHO and IDLE take the qubit's free layer without checking its kind, so they can share
        // it with RPHI or CZ gates.
        add(layer_at(level, kind), gate, duration);
        counter(q) = level + 1;
    }

    // A barrier makes no layer. It lifts the counters of all its qubits to the latest among them,
    // so counters 2 and 5 both become 5 and no later gate on these qubits starts before layer 5.
    void place_barrier(const QGate& gate)
    {
        uint64_t level = 0;
        for (auto q : gate.qubits())
            level = std::max(level, counter(q));
        for (auto q : gate.qubits())
            counter(q) = level;
    }

    bool has_layer_of_kind(uint64_t number, GateType kind) const
    {
        const auto it = m_layers.find(number);
        return it != m_layers.end() && it->second.kind == kind;
    }

    const ChipBackend& m_backend;
    const bool m_separate;
    // operator[] in counter() starts an unseen qubit at layer 0.
    std::unordered_map<uint64_t, uint64_t> m_counters;
    std::map<uint64_t, Layer> m_layers;
};

// The list holds 32-bit qubit numbers: a qubit whose number plus the offset
// falls outside them would be written as some other qubit, so it is refused.
int32_t shifted(const char* instruction, uint64_t qubit, int32_t offset)
{
    // Past 2^33 no 32-bit offset brings a qubit back, and the sum cannot overflow below it.
    if (qubit <= (uint64_t{1} << 33)) {
        // Example: qubit 3 with offset 100 gives 103; qubit 3 with offset -10 gives -3, which is
        // still written.
        const int64_t sum = static_cast<int64_t>(qubit) + offset;
        if (sum >= std::numeric_limits<int32_t>::min() && sum <= std::numeric_limits<int32_t>::max())
            return static_cast<int32_t>(sum);
    }
    throw std::runtime_error(Tavrin3::failure_message("to_instruction: The ", instruction, " instruction names qubit ",
                                                      qubit, ", which with the offset ", offset,
                                                      " lies outside the 32-bit qubit numbers of the list"));
}

// RapidJSON writes nothing at all for a NaN or an infinity, leaving an empty
// field; a finite angle whose product with 180 overflows reduces to NaN too.
double written_degrees(const QGate& gate, const char* name, double radians)
{
    const double d = degrees(radians);
    if (!std::isfinite(d))
        throw std::runtime_error(Tavrin3::failure_message("to_instruction: The RPhi gate on qubit ", gate.m_targets[0],
                                                          " has ", name, " = ", radians,
                                                          ", which has no finite value in degrees to write"));
    return d;
}

void write_gate(rapidjson::Writer<rapidjson::StringBuffer>& writer, const QGate& gate, int32_t offset, int32_t time)
{
    writer.StartObject();
    switch (gate.m_gate_type) {
    case RPHI_GATE: {
        // The adjoint of RPhi(theta, phi) is RPhi(-theta, phi).
        const double theta = gate.m_dagger ? -gate.m_parameters[0] : gate.m_parameters[0];
        // Both angles are checked before any key is written; the array then holds phi before
        // theta.
        const double phi_degrees = written_degrees(gate, "phi", gate.m_parameters[1]);
        const double theta_degrees = written_degrees(gate, "theta", theta);
        writer.Key("RPhi");
        writer.StartArray();
        writer.Int(shifted("RPhi", gate.m_targets[0], offset));
        writer.Double(phi_degrees);
        writer.Double(theta_degrees);
        break;
    }
    case CZ_GATE:
        writer.Key("CZ");
        writer.StartArray();
        writer.Int(shifted("CZ", gate.m_targets[0], offset));
        writer.Int(shifted("CZ", gate.m_targets[1], offset));
        break;
    case ECHO_GATE:
        writer.Key("ECHO");
        writer.StartArray();
        writer.Int(shifted("ECHO", gate.m_targets[0], offset));
        break;
    // Only IDLE can reach this case, because place() refused every other type before any gate
    // entered a layer.
    default: // IDLE
        writer.Key("IDLE");
        writer.StartArray();
        writer.Int(shifted("IDLE", gate.m_targets[0], offset));
        // The duration is recomputed through the same checks used when the gate was placed.
        writer.Int(InstructionLayers::idle_duration(gate));
        break;
    }
    // The last element is the start time of the gate's layer.
    writer.Int(time);
    writer.EndArray();
    writer.EndObject();
}

} // namespace

std::string QProg::to_instruction(const ChipBackend& backend, int32_t qubit_offset, bool separate_layers)
{
    // The qubit caches are brought up to date before the operations are flattened.
    update_qubits_cache();
    const std::vector<ProgOperation> ops = flatten_operations();
    InstructionLayers layering(backend, separate_layers);
    std::vector<std::pair<uint64_t, uint64_t>> measures;
    for (const auto& op : ops) {
        if (const auto* measure = std::get_if<QMeasure>(&op))
            measures.emplace_back(measure->get_qubit(), measure->get_cbit());
        else if (const auto* gate = std::get_if<QGate>(&op))
            layering.place(*gate);
        else
            throw std::runtime_error(
                "prog_to_instruction: The input prog contains operations other than QGate and QMeasure");
    }

    // Start times must stay within the 32-bit numbers of the list.
    int64_t total = 0;
    // All prefix sums are checked before writing starts, so nothing is written when the total is
    // out of range. This also keeps the int32 additions below in range.
    for (const auto& entry : layering.layers()) {
        total += entry.second.duration;
        if (total > std::numeric_limits<int32_t>::max() || total < std::numeric_limits<int32_t>::min())
            throw std::runtime_error("to_instruction: The total time of the prog is out of range");
    }

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    int32_t time = 0;
    for (const auto& entry : layering.layers()) {
        for (const QGate* gate : entry.second.gates)
            write_gate(writer, *gate, qubit_offset, time);
        time += static_cast<int32_t>(entry.second.duration);
    }
    // Sorted by classical bit, highest first; stability keeps program order for equal bits.
    // Measures to cbits 0, 2 and 1 are written as the qubits of 2, 1 and 0.
    std::stable_sort(measures.begin(), measures.end(),
                     [](const auto& x, const auto& y) { return x.second > y.second; });
    // A single Measure entry closes the list, holding all measured qubits and starting when the
    // last layer ends.
    writer.StartObject();
    writer.Key("Measure");
    writer.StartArray();
    writer.StartArray();
    for (const auto& m : measures)
        writer.Int(shifted("Measure", m.first, qubit_offset));
    writer.EndArray();
    writer.Int(time);
    writer.EndArray();
    writer.EndObject();
    writer.EndArray();

    // The stored duration is the sum of all layer durations.
    instruction_duration = time;
    return buffer.GetString();
}

} // namespace Tavrin3
