/*
 * Draws seeded random gate lists from menus of gate makers. random_gate_list makes one GateDraws
 * over the caller's engine and, for each gate, may repeat the previous gate. Otherwise it draws
 * the first qubit before or after picking a menu by shares, and may draw a distinct second qubit.
 * It then picks a maker by uniform index, lets the maker build the gate, and may add one control
 * and mark the gate adjoint. Every draw comes from the same engine in this fixed order, so a seed
 * reproduces the same circuit only while that order is kept.
 */
#include "support/RandomCircuits.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "support/DenseReference.h"

namespace Tavrin3::TestSupport {

double uniform_angle(std::mt19937_64& rng) { return std::uniform_real_distribution<double>(-M_PI, M_PI)(rng); }

uint64_t GateDraws::other(const std::vector<uint64_t>& taken)
{
    // Rejection loop. It ends only if some qubit lies outside `taken`.
    for (;;) {
        const uint64_t q = qubit();
        if (std::find(taken.begin(), taken.end(), q) == taken.end())
            return q;
    }
}

std::vector<double> GateDraws::angles(int count)
{
    std::vector<double> out;
    for (int i = 0; i < count; ++i)
        out.push_back(angle());
    return out;
}

GateMenu kind_menu(const std::vector<GateType>& kinds)
{
    GateMenu menu;
    for (const GateType kind : kinds) {
        // An oracle counts as two targets. Kinds with zero or more than three targets throw, and
        // min_qubits becomes the widest kind, so the menu drops out of narrower circuits.
        const int targets = kind == ORACLE_GATE ? 2 : int(gate_traits(kind).targets);
        if (targets < 1 || targets > 3)
            throw std::invalid_argument("kind_menu: no random gate of kind " + gate_type_name(kind));
        menu.min_qubits = std::max(menu.min_qubits, targets);
        menu.makers.push_back([kind, targets](GateDraws& d) {
            Qubits qubits{d.first()};
            while (int(qubits.size()) < targets)
                qubits.push_back(d.other(qubits));
            if (kind == ORACLE_GATE)
                return QOracle(qubits, random_unitary(1 << targets, d.rng()));
            return QGate(kind, qubits, Qubits{}, d.angles(gate_traits(kind).params));
        });
    }
    return menu;
}

std::vector<GateMaker> rotation_makers()
{
    return {
        [](GateDraws& d) { return H(d.first()); },
        [](GateDraws& d) { return T(d.first()); },
        [](GateDraws& d) { return S(d.first()); },
        [](GateDraws& d) { return RX(d.first(), d.angle()); },
        [](GateDraws& d) { return RY(d.first(), d.angle()); },
        [](GateDraws& d) { return U4(d.first(), d.angle(), d.angle(), d.angle(), d.angle()); },
    };
}

namespace {

/// The menu a uniform draw picks among those the width admits; the draw is
/// taken only when there is a choice.
const GateMenu& pick_menu(const RandomGateSpec& spec, GateDraws& draws)
{
    std::vector<const GateMenu*> open;
    for (const GateMenu& m : spec.menus)
        if (m.min_qubits <= spec.qubits && !m.makers.empty())
            open.push_back(&m);
    if (open.empty())
        throw std::invalid_argument("random_gate_list: no menu fits " + std::to_string(spec.qubits) + " qubits");
    // A lone open menu is returned without a draw, so no engine value is spent.
    if (open.size() == 1)
        return *open.front();
    const double r = draws.unit();
    double bound = 0;
    // Cumulative shares: with shares 0.7 and 0.3 and r = 0.8, the bound 0.7 fails and the last
    // menu is taken. The last menu absorbs the remainder, so its own share is never read.
    for (size_t i = 0; i + 1 < open.size(); ++i) {
        bound += open[i]->share;
        if (r < bound)
            return *open[i];
    }
    return *open.back();
}

} // namespace

std::vector<QGate> random_gate_list(const RandomGateSpec& spec, std::mt19937_64& rng)
{
    GateDraws draws(rng, spec.qubits, spec.angle);
    std::vector<QGate> out;
    while (int(out.size()) < spec.gates) {
        // The unit draw happens only when repeating is enabled and a gate exists. A repeat copies
        // the previous gate and takes no further draws.
        if (spec.repeat_share > 0 && !out.empty() && draws.unit() < spec.repeat_share) {
            out.push_back(out.back());
            continue;
        }
        if (spec.first_qubit_before_menu)
            draws.m_first = draws.qubit();
        const GateMenu& menu = pick_menu(spec, draws);
        if (!spec.first_qubit_before_menu)
            draws.m_first = draws.qubit();
        if (menu.second_qubit_first) {
            draws.m_second = draws.qubit();
            // On a single qubit there is no distinct choice, so the second qubit equals the first.
            while (spec.qubits > 1 && draws.m_second == draws.m_first)
                draws.m_second = draws.qubit();
        }
        const size_t k = std::uniform_int_distribution<size_t>(0, menu.makers.size() - 1)(rng);
        QGate g = menu.makers[k](draws);
        const Qubits used = g.qubits();
        // A control is drawn only when the gate leaves a qubit free, which lets `other(used)`
        // finish.
        if (menu.control_share > 0 && int(used.size()) < spec.qubits && draws.unit() < menu.control_share)
            g = g.control(Qubits{draws.other(used)});
        if (menu.may_dagger) {
            switch (spec.dagger) {
            case DaggerCoin::None: break;
            case DaggerCoin::OneInFour:
                // Consumes one raw engine word rather than a distribution draw.
                if (rng() % 4 == 0)
                    g.dagger_in_place();
                break;
            case DaggerCoin::Share:
                if (draws.unit() < spec.dagger_share)
                    g.dagger_in_place();
                break;
            }
        }
        out.push_back(g);
    }
    return out;
}

QCircuit random_qcircuit(const RandomGateSpec& spec, std::mt19937_64& rng)
{
    QCircuit c;
    for (const QGate& g : random_gate_list(spec, rng))
        c << g;
    return c;
}

} // namespace Tavrin3::TestSupport
