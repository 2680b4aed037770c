// The gate factory table of the program builder: keys in entry order, the
// direct entries (one gate through create_gate) and the composite entries
// (fixed runs of other entries, resolved through the table at call time).

#include <utility>

#include "Compiler/QProgNodeCollector.h"
#include "Core/QuantumCircuit/C3XNetwork.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Utils/CheckedLookup.h"
#include "Utils/MathConstants.h"

namespace TavrinCompiler {

namespace {

using Qs = std::vector<uint64_t>;
using Ps = std::vector<double>;

using Tavrin3::MathConstants::kPi;
constexpr double kPi2 = Tavrin3::MathConstants::kHalfPi;
constexpr double kPi4 = Tavrin3::MathConstants::kQuarterPi;
constexpr double kPi8 = Tavrin3::MathConstants::kEighthPi;

// How a key gets its entry: Direct wraps create_gate for the gate named in target, Composite gets
// a fixed run of table calls in prepare_composite_gates, and Copy shares the function already
// stored under its target key.
enum class Entry { Direct, Composite, Copy };

struct KeyRow {
    const char* key;
    Entry entry;
    const char* target; ///< gate name for Direct, copied key for Copy, unused for Composite
};

// Both passes read the rows in this order; a Copy row whose target is a Direct row is filled in
// the first pass, one whose target is Composite only in the closing loop of
// prepare_composite_gates, and one whose target never gets an entry stays absent.
constexpr KeyRow kKeys[] = {
    {"I", Entry::Direct, "I"}, {"i", Entry::Direct, "I"}, {"id", Entry::Direct, "I"},
    {"U0", Entry::Direct, "I"}, {"u0", Entry::Direct, "I"}, {"H", Entry::Direct, "H"},
    {"h", Entry::Direct, "H"}, {"X", Entry::Direct, "X"}, {"x", Entry::Direct, "X"},
    {"X1", Entry::Direct, "X1"}, {"x1", Entry::Direct, "X1"}, {"Y", Entry::Direct, "Y"},
    {"y", Entry::Direct, "Y"}, {"Y1", Entry::Direct, "Y1"}, {"y1", Entry::Direct, "Y1"},
    {"Z", Entry::Direct, "Z"}, {"z", Entry::Direct, "Z"}, {"Z1", Entry::Direct, "Z1"},
    {"z1", Entry::Direct, "Z1"}, {"S", Entry::Direct, "S"}, {"s", Entry::Direct, "S"},
    {"T", Entry::Direct, "T"}, {"t", Entry::Direct, "T"}, {"CNOT", Entry::Direct, "CNOT"},
    {"cnot", Entry::Direct, "CNOT"}, {"CX", Entry::Direct, "CNOT"}, {"cx", Entry::Direct, "CNOT"},
    {"CZ", Entry::Direct, "CZ"}, {"cz", Entry::Direct, "CZ"}, {"SWAP", Entry::Direct, "SWAP"},
    {"swap", Entry::Direct, "SWAP"}, {"ISWAP", Entry::Direct, "ISWAP"}, {"iswap", Entry::Direct, "ISWAP"},
    {"P", Entry::Direct, "P"}, {"p", Entry::Direct, "P"}, {"phase", Entry::Direct, "P"},
    {"PHASE", Entry::Direct, "P"}, {"RX", Entry::Direct, "RX"}, {"rx", Entry::Direct, "RX"},
    {"RY", Entry::Direct, "RY"}, {"ry", Entry::Direct, "RY"}, {"RZ", Entry::Direct, "RZ"},
    {"rz", Entry::Direct, "RZ"}, {"RXX", Entry::Direct, "RXX"}, {"rxx", Entry::Direct, "RXX"},
    {"RYY", Entry::Direct, "RYY"}, {"ryy", Entry::Direct, "RYY"}, {"RZZ", Entry::Direct, "RZZ"},
    {"rzz", Entry::Direct, "RZZ"}, {"RZX", Entry::Direct, "RZX"}, {"rzx", Entry::Direct, "RZX"},
    {"TOFFOLI", Entry::Direct, "TOFFOLI"}, {"toffoli", Entry::Direct, "TOFFOLI"},
    {"CCX", Entry::Direct, "TOFFOLI"}, {"ccx", Entry::Direct, "TOFFOLI"}, {"U1", Entry::Direct, "U1"},
    {"u1", Entry::Direct, "U1"}, {"U2", Entry::Direct, "U2"}, {"u2", Entry::Direct, "U2"},
    {"RPHI", Entry::Direct, "RPHI"}, {"RPhi", Entry::Direct, "RPHI"}, {"U3", Entry::Direct, "U3"},
    {"u3", Entry::Direct, "U3"}, {"U4", Entry::Direct, "U4"}, {"u4", Entry::Direct, "U4"},
    {"CP", Entry::Direct, "CP"}, {"cp", Entry::Direct, "CP"}, {"CU", Entry::Direct, "CU"},
    {"cu", Entry::Direct, "CU"}, {"SDG", Entry::Direct, "SDG"}, {"sdg", Entry::Copy, "SDG"},
    {"Sdg", Entry::Copy, "SDG"}, {"SQISWAP", Entry::Direct, "SQISWAP"}, {"ECHO", Entry::Direct, "ECHO"},
    {"IDLE", Entry::Direct, "IDLE"}, {"SX", Entry::Composite, ""}, {"sx", Entry::Composite, ""},
    {"SXDG", Entry::Composite, ""}, {"SXdg", Entry::Composite, ""}, {"sxdg", Entry::Composite, ""},
    {"dcx", Entry::Composite, ""}, {"DCX", Entry::Composite, ""}, {"CS", Entry::Composite, ""},
    {"cs", Entry::Composite, ""}, {"csdg", Entry::Composite, ""}, {"CSDG", Entry::Composite, ""},
    {"CSdg", Entry::Composite, ""}, {"CCZ", Entry::Composite, ""}, {"ccz", Entry::Composite, ""},
    {"ECR", Entry::Composite, ""}, {"ecr", Entry::Composite, ""}, {"R", Entry::Composite, ""},
    {"r", Entry::Composite, ""}, {"XXMinusYY", Entry::Composite, ""}, {"xx_minus_yy", Entry::Composite, ""},
    {"xx_plus_yy", Entry::Composite, ""}, {"XXPlusYY", Entry::Composite, ""}, {"V", Entry::Composite, ""},
    {"v", Entry::Composite, ""}, {"W", Entry::Composite, ""}, {"w", Entry::Composite, ""},
    {"CH", Entry::Composite, ""}, {"ch", Entry::Composite, ""}, {"CRX", Entry::Direct, "CRX"},
    {"CRY", Entry::Direct, "CRY"}, {"CRZ", Entry::Direct, "CRZ"}, {"crx", Entry::Copy, "CRX"},
    {"cry", Entry::Copy, "CRY"}, {"crz", Entry::Copy, "CRZ"}, {"CSWAP", Entry::Composite, ""},
    {"cswap", Entry::Composite, ""}, {"CSX", Entry::Composite, ""}, {"csx", Entry::Composite, ""},
    {"CU1", Entry::Copy, "CP"}, {"cu1", Entry::Copy, "CP"}, {"CU3", Entry::Composite, ""},
    {"cu3", Entry::Copy, "CU3"}, {"cphase", Entry::Copy, "CP"}, {"CPHASE", Entry::Copy, "CP"},
    {"CY", Entry::Composite, ""}, {"cy", Entry::Copy, "CY"}, {"C3SQRTX", Entry::Composite, ""},
    {"c3sqrtx", Entry::Copy, "C3SQRTX"}, {"C3X", Entry::Composite, ""}, {"c3x", Entry::Copy, "C3X"},
    {"C4X", Entry::Composite, ""}, {"c4x", Entry::Copy, "C4X"}, {"RCCX", Entry::Composite, ""},
    {"rccx", Entry::Copy, "RCCX"}, {"RC3X", Entry::Composite, ""}, {"rc3x", Entry::Copy, "RC3X"},
    {"TDG", Entry::Composite, ""}, {"tdg", Entry::Copy, "TDG"}, {"Tdg", Entry::Copy, "TDG"},
    {"CR", Entry::Copy, "CP"}, {"cr", Entry::Copy, "CP"},
};
// Pins the row count, so a row added or removed must come with a change of this number.
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == 136, "136 gate factory keys");

/// Least number of qubits and parameters each gate name of create_gate reads.
struct GateReads {
    // The traits keyword the counts came from, or an empty string when the name has no traits.
    const char* name;
    size_t qubits;
    size_t params;
};

// The qubits and angles of the kind's KestalIR statement; one qubit and no
// angle for a name that is no keyword.
GateReads reads_of(const std::string& name)
{
    // gate_traits_by_keyword yields null for a name without traits, which then takes the fallback
    // below.
    if (const Tavrin3::GateTraits* t = Tavrin3::gate_traits_by_keyword(name.c_str()))
        return {t->keyword, t->keyword_qubits, t->keyword_params};
    // The fallback asks for one qubit and no angle, so a name unknown to the traits still reaches
    // create_gate whenever at least one qubit is given.
    return {"", 1, 0};
}

} // namespace

// Fills create_gate_fun_map in one pass over kKeys for the Direct and first-pass Copy rows, then
// hands over to prepare_composite_gates for the composites and the copies that depend on them; the
// entries capture this, so the collector must outlive any call through the map.
void QProgNodeCollector::prepare_create_gate_fun()
{
    for (const KeyRow& row : kKeys) {
        // A Copy row shares its target's std::function, so calls through either key run the same
        // code.
        if (row.entry == Entry::Copy) {
            // Copies of composite entries are made once those exist.
            auto found = create_gate_fun_map.find(row.target);
            // For the rows of kKeys a target absent here is a composite; such a row is filled by
            // the loop at the end of prepare_composite_gates.
            if (found != create_gate_fun_map.end())
                create_gate_fun_map[row.key] = found->second;
            continue;
        }
        // Composite rows get their entries only in prepare_composite_gates.
        if (row.entry == Entry::Composite)
            continue;
        const std::string name = row.target;
        // SDG reads no angle from the caller: it is emitted as P with -pi/2 on the caller's qubit
        // list, and its check asks only for one qubit, so composites can pass their own parameter
        // lists to it unread.
        if (name == "SDG") {
            create_gate_fun_map[row.key] = [this](const Qs& qubits, const Ps&) {
                if (qubits.empty())
                    throw std::out_of_range(Tavrin3::Utils::kVectorOutOfRange);
                append_gate(Tavrin3::create_gate("P", qubits, {-kPi2}));
            };
            continue;
        }
        // The counts are looked up once, when the entry is built, and kept in the closure with the
        // name.
        const GateReads reads = reads_of(name);
        // A list shorter than the gate reads (qubits of -1 dropped by add_qgate)
        // is refused instead of read past its end.
        create_gate_fun_map[row.key] = [this, name, reads](const Qs& qubits, const Ps& params) {
            // Example: a name whose traits read two qubits, called with one qubit, throws here
            // before create_gate sees the lists; longer lists pass on unchanged.
            if (qubits.size() < reads.qubits || params.size() < reads.params)
                throw std::out_of_range(Tavrin3::Utils::kVectorOutOfRange);
            append_gate(Tavrin3::create_gate(name, qubits, params));
        };
    }
    // Runs after the direct entries exist; its closing loop fills the Copy rows whose targets are
    // composites.
    prepare_composite_gates();
}

// Each composite captures call rather than the entries it uses, so the callee of every step is
// found by key when the composite runs; this lets a composite use other composites, as C4X uses
// C3X and C3SQRTX and the xx_yy runs use SX and SXDG.
void QProgNodeCollector::prepare_composite_gates()
{
    using Tavrin3::Utils::vector_at;
    auto& table = create_gate_fun_map;
    // Each step looks its callee up afresh, inserting an empty entry for an absent key.
    auto call = [this](const char* key, const Qs& qubits, const Ps& params) {
        create_gate_fun_map[key](qubits, params);
    };
    // Stores one copy of fun under every key in keys, so the spellings of a gate behave alike.
    auto define = [&table](std::initializer_list<const char*> keys, const CreateGateFun& fun) {
        for (const char* key : keys)
            table[key] = fun;
    };

    // SX as S-dagger, H, S-dagger on the caller's qubits; the caller's params pass on to H
    // unchanged.
    define({"SX", "sx"}, [call](const Qs& q, const Ps& p) {
        call("SDG", q, p);
        call("H", q, p);
        call("SDG", q, p);
    });
    // SXDG mirrors SX with S in place of S-dagger.
    define({"SXDG", "SXdg", "sxdg"}, [call](const Qs& q, const Ps& p) {
        call("S", q, p);
        call("H", q, p);
        call("S", q, p);
    });
    // Two CNOTs with control and target swapped; only q[0] and q[1] are used.
    define({"dcx", "DCX"}, [call](const Qs& q, const Ps& p) {
        const uint64_t q0 = vector_at(q, 0), q1 = vector_at(q, 1);
        call("CNOT", {q0, q1}, p);
        call("CNOT", {q1, q0}, p);
    });
    // Controlled S as H on the target, CP of pi/2, H again; CP receives the whole list q while the
    // H steps receive only q[1].
    define({"CS", "cs"}, [call](const Qs& q, const Ps& p) {
        const uint64_t q1 = vector_at(q, 1);
        call("H", {q1}, p);
        call("CP", q, {kPi2});
        call("H", {q1}, p);
    });
    // Same run as CS with the angle negated.
    define({"csdg", "CSDG", "CSdg"}, [call](const Qs& q, const Ps& p) {
        const uint64_t q1 = vector_at(q, 1);
        call("H", {q1}, p);
        call("CP", q, {-kPi2});
        call("H", {q1}, p);
    });
    // The Toffoli, wrapped in H on the third qubit, receives the full list q.
    define({"CCZ", "ccz"}, [call](const Qs& q, const Ps& p) {
        const uint64_t q2 = vector_at(q, 2);
        call("H", {q2}, p);
        call("TOFFOLI", q, p);
        call("H", {q2}, p);
    });
    // RZX of pi/4 and -pi/4 around X on q[0]; both RZX steps get the full list q, and the caller's
    // params reach only the X step.
    define({"ECR", "ecr"}, [call](const Qs& q, const Ps& p) {
        call("RZX", q, {kPi4});
        call("X", {vector_at(q, 0)}, p);
        call("RZX", q, {-kPi4});
    });
    // Takes (p0, p1) and emits U3(p0, p1 - pi/2, pi/2 - p1); e.g. p1 = pi/2 gives U3(p0, 0, 0).
    define({"R", "r"}, [call](const Qs& q, const Ps& p) {
        const double p0 = vector_at(p, 0), p1 = vector_at(p, 1);
        call("U3", q, {p0, p1 + -kPi2, kPi2 - p1});
    });
    // One run serves both exchange gates and minus only flips signs: for XXMinusYY the first RZ on
    // q[1] gets -p1, the last gets p1 and the RY on q[1] gets -p0/2, while the plus form uses p1,
    // -p1 and p0/2.
    auto xx_yy = [call](bool minus) {
        return [call, minus](const Qs& q, const Ps& p) {
            const uint64_t q0 = vector_at(q, 0), q1 = vector_at(q, 1);
            const double p0 = vector_at(p, 0), p1 = vector_at(p, 1);
            call("RZ", {q1}, {minus ? 0.0 - p1 : p1});
            call("RZ", {q0}, {-kPi2});
            // SX and SXDG are composites reached through the table, and get an empty parameter
            // list.
            call("SX", {q0}, {});
            call("RZ", {q0}, {kPi2});
            call("S", {q1}, {});
            call("CNOT", {q0, q1}, {});
            call("RY", {q0}, {p0 * 0.5});
            call("RY", {q1}, {minus ? p0 * -0.5 : p0 * 0.5});
            call("CNOT", {q0, q1}, {});
            call("SDG", {q1}, {});
            call("RZ", {q0}, {-kPi2});
            call("SXDG", {q0}, {});
            call("RZ", {q0}, {kPi2});
            call("RZ", {q1}, {minus ? p1 : 0.0 - p1});
        };
    };
    define({"XXMinusYY", "xx_minus_yy"}, xx_yy(true));
    define({"xx_plus_yy", "XXPlusYY"}, xx_yy(false));
    // V is S-dagger then H on the caller's qubits, and W below is H then S.
    define({"V", "v"}, [call](const Qs& q, const Ps& p) {
        call("SDG", q, p);
        call("H", q, p);
    });
    define({"W", "w"}, [call](const Qs& q, const Ps& p) {
        call("H", q, p);
        call("S", q, p);
    });
    // Eleven steps; every step but the final S on q[0] acts on q[1] alone or on the pair (q[0],
    // q[1]), and all receive the caller's params.
    define({"CH", "ch"}, [call](const Qs& q, const Ps& p) {
        const uint64_t q0 = vector_at(q, 0), q1 = vector_at(q, 1);
        call("H", {q1}, p);
        call("SDG", {q1}, p);
        call("CNOT", {q0, q1}, p);
        call("H", {q1}, p);
        call("T", {q1}, p);
        call("CNOT", {q0, q1}, p);
        call("T", {q1}, p);
        call("H", {q1}, p);
        call("S", {q1}, p);
        call("X", {q1}, p);
        call("S", {q0}, p);
    });
    // A Toffoli onto q[2] under q[0] and q[1], between two CNOTs from q[2] to q[1].
    define({"CSWAP", "cswap"}, [call](const Qs& q, const Ps& p) {
        const uint64_t q0 = vector_at(q, 0), q1 = vector_at(q, 1), q2 = vector_at(q, 2);
        call("CNOT", {q2, q1}, p);
        call("TOFFOLI", {q0, q1, q2}, p);
        call("CNOT", {q2, q1}, p);
    });
    // Same shape as CS, but CP receives only (q[0], q[1]) rather than the full list.
    define({"CSX", "csx"}, [call](const Qs& q, const Ps& p) {
        const uint64_t q0 = vector_at(q, 0), q1 = vector_at(q, 1);
        call("H", {q1}, p);
        call("CP", {q0, q1}, {kPi2});
        call("H", {q1}, p);
    });
    // Assigned directly, so only the key CU3 gets it here; cu3 is a Copy row filled by the closing
    // loop. With p1 = p2 = 0 the run reduces to P(0) on both qubits, CNOT, U3(-p0/2, 0, 0), CNOT,
    // U3(p0/2, 0, 0).
    table["CU3"] = [call](const Qs& q, const Ps& p) {
        const uint64_t q0 = vector_at(q, 0), q1 = vector_at(q, 1);
        const double p0 = vector_at(p, 0), p1 = vector_at(p, 1), p2 = vector_at(p, 2);
        call("P", {q0}, {(p2 + p1) * 0.5});
        call("P", {q1}, {(p2 - p1) * 0.5});
        call("CNOT", {q0, q1}, {});
        call("U3", {q1}, {p0 * -0.5, 0.0, (p1 + p2) * -0.5});
        call("CNOT", {q0, q1}, {});
        call("U3", {q1}, {p0 * 0.5, p1, 0.0});
    };
    // CNOT conjugated by S-dagger and S on q[1].
    table["CY"] = [call](const Qs& q, const Ps& p) {
        const uint64_t q0 = vector_at(q, 0), q1 = vector_at(q, 1);
        call("SDG", {q1}, p);
        call("CNOT", {q0, q1}, p);
        call("S", {q1}, p);
    };
    // The caller's params are ignored; cp wraps H on q[3], CP from control a and H again, and its
    // seven uses alternate +pi/8 and -pi/8 with CNOTs among q[0], q[1] and q[2] between them.
    table["C3SQRTX"] = [call](const Qs& q, const Ps&) {
        const uint64_t q0 = vector_at(q, 0), q1 = vector_at(q, 1), q2 = vector_at(q, 2), q3 = vector_at(q, 3);
        auto cp = [&](uint64_t a, double angle) {
            call("H", {q3}, {});
            call("CP", {a, q3}, {angle});
            call("H", {q3}, {});
        };
        cp(q0, kPi8);
        call("CNOT", {q0, q1}, {});
        cp(q1, -kPi8);
        call("CNOT", {q0, q1}, {});
        cp(q1, kPi8);
        call("CNOT", {q1, q2}, {});
        cp(q2, -kPi8);
        call("CNOT", {q0, q2}, {});
        cp(q2, kPi8);
        call("CNOT", {q1, q2}, {});
        cp(q2, -kPi8);
        call("CNOT", {q0, q2}, {});
        cp(q2, kPi8);
    };
    // The sequence comes from c3x_network, which receives three callbacks that emit H, P and CNOT
    // through the table.
    table["C3X"] = [call](const Qs& q, const Ps&) {
        const uint64_t q0 = vector_at(q, 0), q1 = vector_at(q, 1), q2 = vector_at(q, 2), q3 = vector_at(q, 3);
        Tavrin3::c3x_network(
            q0, q1, q2, q3, [&](uint64_t a) { call("H", {a}, {}); },
            [&](uint64_t a, double angle) { call("P", {a}, {angle}); },
            [&](uint64_t a, uint64_t b) {
                call("CNOT", {a, b}, {});
            });
    };
    // Two H, CP(±pi/2), H runs on q[4] under q[3], each followed by C3X on q[0..3], then C3SQRTX
    // on q[0], q[1], q[2], q[4]; both composites are found through the table when this runs.
    table["C4X"] = [call](const Qs& q, const Ps&) {
        const uint64_t q0 = vector_at(q, 0), q1 = vector_at(q, 1), q2 = vector_at(q, 2), q3 = vector_at(q, 3),
                       q4 = vector_at(q, 4);
        call("H", {q4}, {});
        call("CP", {q3, q4}, {kPi2});
        call("H", {q4}, {});
        call("C3X", {q0, q1, q2, q3}, {});
        call("H", {q4}, {});
        call("CP", {q3, q4}, {-kPi2});
        call("H", {q4}, {});
        call("C3X", {q0, q1, q2, q3}, {});
        call("C3SQRTX", {q0, q1, q2, q4}, {});
    };
    // q[2] is the target: U2(0, pi) frames four P steps of alternating +pi/4 and -pi/4 between
    // CNOTs from q[1], q[0], q[1].
    table["RCCX"] = [call](const Qs& q, const Ps&) {
        const uint64_t q0 = vector_at(q, 0), q1 = vector_at(q, 1), q2 = vector_at(q, 2);
        call("U2", {q2}, {0.0, kPi});
        call("P", {q2}, {kPi4});
        call("CNOT", {q1, q2}, {});
        call("P", {q2}, {-kPi4});
        call("CNOT", {q0, q2}, {});
        call("P", {q2}, {kPi4});
        call("CNOT", {q1, q2}, {});
        call("P", {q2}, {-kPi4});
        call("U2", {q2}, {0.0, kPi});
    };
    // Same pattern on q[3], with CNOTs from q[2], q[0], q[1], q[0], q[1], q[2] and U2(0, pi) at
    // four points.
    table["RC3X"] = [call](const Qs& q, const Ps&) {
        const uint64_t q0 = vector_at(q, 0), q1 = vector_at(q, 1), q2 = vector_at(q, 2), q3 = vector_at(q, 3);
        call("U2", {q3}, {0.0, kPi});
        call("P", {q3}, {kPi4});
        call("CNOT", {q2, q3}, {});
        call("P", {q3}, {-kPi4});
        call("U2", {q3}, {0.0, kPi});
        call("CNOT", {q0, q3}, {});
        call("P", {q3}, {kPi4});
        call("CNOT", {q1, q3}, {});
        call("P", {q3}, {-kPi4});
        call("CNOT", {q0, q3}, {});
        call("P", {q3}, {kPi4});
        call("CNOT", {q1, q3}, {});
        call("P", {q3}, {-kPi4});
        call("U2", {q3}, {0.0, kPi});
        call("P", {q3}, {kPi4});
        call("CNOT", {q2, q3}, {});
        call("P", {q3}, {-kPi4});
        call("U2", {q3}, {0.0, kPi});
    };
    // P of -pi/4 on the caller's qubit list; the caller's params are ignored.
    table["TDG"] = [call](const Qs& q, const Ps&) { call("P", q, {-kPi4}); };
    // Keys that share the entry of a composite defined just above.
    for (const KeyRow& row : kKeys) {
        // Only rows whose target has an entry and whose own key is still empty are filled, so
        // first-pass copies stay; table.count is tested first, so a key whose target has no entry
        // is not inserted.
        if (row.entry == Entry::Copy && table.count(row.target) && !table[row.key])
            table[row.key] = table[row.target];
    }
}

} // namespace TavrinCompiler
