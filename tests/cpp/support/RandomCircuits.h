#pragma once
// The tests' one generator of seeded random gate lists. A circuit is drawn
// gate by gate from menus of gate makers: a menu is picked by one uniform
// draw against the menus' shares, then its maker by a uniform index, then
// the maker takes the qubits and angles it needs. `kind_menu` makes a menu of
// gate kinds from their traits; a test that needs particular shapes (a kind
// under a control, a daggered kind, a kind with fixed angles) writes its own
// makers. The knobs that fix where the first qubits are drawn keep the draw
// order of the circuits the tests were seeded with, so that their seeds keep
// choosing the same circuits.

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3::TestSupport {

/// An angle drawn from the generator.
using AngleDraw = std::function<double(std::mt19937_64&)>;

/// Uniform in (-pi, pi).
double uniform_angle(std::mt19937_64& rng);

struct RandomGateSpec;
std::vector<QGate> random_gate_list(const RandomGateSpec& spec, std::mt19937_64& rng);

/// The draws a gate maker takes for one gate on qubits 0 .. qubits-1.
class GateDraws {
public:
    GateDraws(std::mt19937_64& rng, int qubits, const AngleDraw& angle) : m_rng(rng), m_qubits(qubits), m_angle(angle) {}

    /// The gate's first qubit, drawn before its maker was chosen.
    uint64_t first() const { return m_first; }
    /// The second qubit drawn with the first (menus with `second_qubit_first`).
    uint64_t second() const { return m_second; }
    /// A uniform qubit, redrawn until it is none of `taken`.
    uint64_t other(const std::vector<uint64_t>& taken);
    uint64_t other() { return other({m_first}); }
    double angle() { return m_angle(m_rng); }
    std::vector<double> angles(int count);
    double unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(m_rng); }
    int qubits() const { return m_qubits; }
    std::mt19937_64& rng() { return m_rng; }

private:
    friend std::vector<QGate> random_gate_list(const RandomGateSpec& spec, std::mt19937_64& rng);
    uint64_t qubit() { return uint64_t(std::uniform_int_distribution<int>(0, m_qubits - 1)(m_rng)); }

    std::mt19937_64& m_rng;
    int m_qubits;
    const AngleDraw& m_angle;
    uint64_t m_first = 0;
    uint64_t m_second = 0;
};

using GateMaker = std::function<QGate(GateDraws&)>;

/// Makers to draw from, and how often.
struct GateMenu {
    std::vector<GateMaker> makers;
    double share = 1.0;             ///< chance among the menus that the circuit's width admits
    int min_qubits = 1;             ///< left out of the draw on fewer qubits
    bool second_qubit_first = false; ///< draw a second qubit (distinct on two or more) before the maker
    double control_share = 0.0;     ///< chance of one control on a qubit the gate leaves free
    bool may_dagger = true;         ///< the circuit's adjoint coin applies to this menu's gates
};

/// How a gate comes to be marked adjoint after it is made.
enum class DaggerCoin {
    None,      ///< never (makers may still make adjoint gates)
    OneInFour, ///< when the generator's next word is a multiple of four
    Share,     ///< when a uniform draw falls below `dagger_share`
};

/// Knobs of a random gate list.
struct RandomGateSpec {
    int qubits = 3;
    int gates = 30;
    std::vector<GateMenu> menus;
    AngleDraw angle = uniform_angle;
    DaggerCoin dagger = DaggerCoin::OneInFour;
    double dagger_share = 0.25;
    double repeat_share = 0.0;      ///< chance of repeating the previous gate at once
    bool first_qubit_before_menu = false; ///< draw the first qubit before the menu is picked
};

/// A maker per kind, each on the first qubit and further distinct qubits as
/// the kind has targets, with the kind's count of angles; an oracle acts on
/// two qubits through a random unitary.
GateMenu kind_menu(const std::vector<GateType>& kinds);

/// H, T, S, RX, RY and U4 on the first qubit. U4's four angles are drawn as
/// one call's arguments (in the order the compiler evaluates them), as the
/// seeded circuits of the routing and gate-reference tests were drawn.
std::vector<GateMaker> rotation_makers();

/// A seeded random gate list of the qubits, length and gate menus `spec` gives.
std::vector<QGate> random_gate_list(const RandomGateSpec& spec, std::mt19937_64& rng);

/// The gates of random_gate_list as a circuit.
QCircuit random_qcircuit(const RandomGateSpec& spec, std::mt19937_64& rng);

} // namespace Tavrin3::TestSupport
