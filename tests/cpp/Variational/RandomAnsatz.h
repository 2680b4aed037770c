#pragma once
// Seeded random variational circuits for tests, described once and built two
// ways: as a VariationalQuantumCircuit through the makers, and as concrete
// gates at given angles for the dense reference. Angles are expressions over
// the parameter elements (single elements, sums, scaled elements, products,
// an element plus a number); elements are shared between gates.

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Operators/PauliOperator.h"
#include "Variational/VariationalGateMakers.h"
#include "Variational/VariationalQuantumCircuit.h"
#include "support/RandomCircuits.h"

namespace Tavrin3::TestSupport {

struct AngleSpec {
    enum Form { Element, Sum, Scaled, Product, Shifted } form = Element;
    uint64_t a = 0, b = 0;
    double number = 0.0;

    double value(const std::vector<double>& x) const
    {
        switch (form) {
        case Element: return x[a];
        case Sum: return x[a] + x[b];
        case Scaled: return number * x[a];
        case Product: return x[a] * x[b];
        default: return x[a] + number;
        }
    }
    /// grad[j] += seed * d(value)/d(x_j).
    void add_partials(const std::vector<double>& x, double seed, std::vector<double>& grad) const
    {
        switch (form) {
        case Element: grad[a] += seed; break;
        case Sum: grad[a] += seed; grad[b] += seed; break;
        case Scaled: grad[a] += seed * number; break;
        case Product: grad[a] += seed * x[b]; grad[b] += seed * x[a]; break;
        default: grad[a] += seed; break;
        }
    }
    OTRParamSystem::ParamExpression build(const VariationalQuantumCircuit& c) const
    {
        const auto ea = c.Param(std::vector<uint64_t>{a});
        switch (form) {
        case Element: return ea;
        case Sum: return ea + c.Param(std::vector<uint64_t>{b});
        case Scaled: return ea * number;
        case Product: return ea * c.Param(std::vector<uint64_t>{b});
        default: return ea + number;
        }
    }
};

struct GateSpec {
    enum Kind { Fixed, Rotation, ControlledRotation } kind = Fixed;
    QGate fixed = H(0);
    GateType rotation = RX_GATE;  ///< the rotation applied (RX, RY or RZ)
    uint64_t target = 0;
    Qubits controls;              ///< for a controlled rotation, the first is its control
    bool dagger = false;
    AngleSpec angle;
};

struct RandomAnsatz {
    int qubits = 1;
    uint64_t elements = 1;
    std::vector<GateSpec> gates;

    /// Appends every gate to a circuit whose Parameter has `elements` elements.
    void build(VariationalQuantumCircuit& c) const
    {
        for (const auto& g : gates) {
            if (g.kind == GateSpec::Fixed) {
                c << g.fixed;
                continue;
            }
            const auto e = g.angle.build(c);
            const bool controlled = g.kind == GateSpec::ControlledRotation;
            const int offset = g.rotation - RX_GATE;
            VariationalQuantumGate v;
            if (controlled) {
                v = offset == 0 ? CRX(g.controls[0], g.target, e)
                                : offset == 1 ? CRY(g.controls[0], g.target, e) : CRZ(g.controls[0], g.target, e);
            } else {
                v = offset == 0 ? RX(g.target, e) : offset == 1 ? RY(g.target, e) : RZ(g.target, e);
            }
            const std::size_t own = controlled ? 1 : 0;
            if (g.controls.size() > own) {
                QGate held = v.gate();
                held.add_control_in_place(Qubits(g.controls.begin() + static_cast<std::ptrdiff_t>(own), g.controls.end()));
                v = VariationalQuantumGate(held, ParamVariants{e}, v.gate_type());
            }
            if (g.dagger)
                v.dagger_in_place();
            c << v;
        }
    }

    /// The concrete gates at parameter values x, with gate `shifted` (an index
    /// into `gates`) turned by `shift` more.
    std::vector<QGate> concrete(const std::vector<double>& x, std::size_t shifted = SIZE_MAX, double shift = 0.0) const
    {
        std::vector<QGate> out;
        for (std::size_t i = 0; i < gates.size(); ++i) {
            const auto& g = gates[i];
            if (g.kind == GateSpec::Fixed) {
                out.push_back(g.fixed);
                continue;
            }
            const double theta = g.angle.value(x) + (i == shifted ? shift : 0.0);
            QGate q(g.rotation, {g.target}, g.controls, {theta});
            q.set_dagger(g.dagger);
            out.push_back(q);
        }
        return out;
    }
};

/// A random ansatz on n qubits: rotations (some controlled, some with an
/// extra control, some daggered) and fixed gates among them.
inline RandomAnsatz random_ansatz(std::mt19937_64& rng, int n, int gate_count, uint64_t elements)
{
    RandomAnsatz a;
    a.qubits = n;
    a.elements = elements;
    // Every maker writes its gate down as the ansatz holds it, one per drawn
    // gate; the adjoint coin falls after the maker and is read back below.
    std::vector<GateSpec>& specs = a.gates;
    const auto angle = [elements](GateDraws& d) {
        std::uniform_int_distribution<int> pick(0, 99);
        std::uniform_int_distribution<uint64_t> element(0, elements - 1);
        AngleSpec s;
        s.form = static_cast<AngleSpec::Form>(pick(d.rng()) % 5);
        s.a = element(d.rng());
        s.b = element(d.rng());
        s.number = (s.form == AngleSpec::Scaled) ? 2.0 - 0.03 * pick(d.rng()) : 0.01 * pick(d.rng()) - 0.5;
        return s;
    };
    const auto fixed = [&specs](QGate (*make)(GateDraws&)) -> GateMaker {
        return [&specs, make](GateDraws& d) {
            GateSpec s;
            s.fixed = make(d);
            s.target = d.first();
            specs.push_back(s);
            return s.fixed;
        };
    };
    const auto rotation = [&specs, angle, n](GateType kind, bool controlled) -> GateMaker {
        return [&specs, angle, n, kind, controlled](GateDraws& d) {
            GateSpec s;
            s.kind = controlled ? GateSpec::ControlledRotation : GateSpec::Rotation;
            s.rotation = kind;
            s.target = d.first();
            if (controlled)
                s.controls.push_back(d.other());
            if (n > 2 && d.unit() < 0.15) {
                Qubits taken = s.controls;
                taken.push_back(s.target);
                s.controls.push_back(d.other(taken));
            }
            s.angle = angle(d);
            specs.push_back(s);
            return QGate(kind, Qubits{s.target}, s.controls, GateParams{0.0});
        };
    };
    GateMenu fixed_gates;
    fixed_gates.share = 0.15;
    fixed_gates.may_dagger = false;
    fixed_gates.makers = {fixed([](GateDraws& d) { return H(d.first()); }),
                          fixed([](GateDraws& d) { return S(d.first()); })};
    if (n > 1) {
        fixed_gates.makers.push_back(fixed([](GateDraws& d) { return CNOT(d.first(), d.other()); }));
        fixed_gates.makers.push_back(fixed([](GateDraws& d) { return CZ(d.first(), d.other()); }));
    }
    GateMenu controlled_rotations;
    controlled_rotations.share = 0.30;
    controlled_rotations.min_qubits = 2;
    GateMenu rotations;
    for (const GateType kind : {RX_GATE, RY_GATE, RZ_GATE}) {
        controlled_rotations.makers.push_back(rotation(kind, true));
        rotations.makers.push_back(rotation(kind, false));
    }
    RandomGateSpec spec;
    spec.qubits = n;
    spec.gates = gate_count;
    spec.dagger = DaggerCoin::Share;
    spec.dagger_share = 0.25;
    spec.menus = {fixed_gates, controlled_rotations, rotations};
    const std::vector<QGate> drawn = random_gate_list(spec, rng);
    if (specs.size() != drawn.size())
        throw std::logic_error("random_ansatz: a maker wrote down no gate or more than one");
    for (std::size_t i = 0; i < drawn.size(); ++i)
        specs[i].dagger = drawn[i].is_dagger();
    return a;
}

/// A random operator with real coefficients on n qubits: `terms` strings of
/// I, X, Y and Z letters.
inline PauliOperator random_observable(std::mt19937_64& rng, int n, int terms)
{
    std::uniform_int_distribution<int> letter(0, 3);
    std::uniform_real_distribution<double> coef(-1.0, 1.0);
    std::vector<std::string> texts;
    std::vector<std::complex<double>> coefs;
    for (int t = 0; t < terms; ++t) {
        std::string s;
        for (int q = 0; q < n; ++q) {
            const int l = letter(rng);
            if (l != 0)
                s += (s.empty() ? "" : " ") + std::string(1, "IXYZ"[l]) + std::to_string(q);
        }
        texts.push_back(s);
        coefs.emplace_back(coef(rng), 0.0);
    }
    PauliOperator op;
    for (std::size_t i = 0; i < texts.size(); ++i)
        op += PauliOperator(std::vector<std::string>{texts[i]}, std::vector<std::complex<double>>{coefs[i]});
    return op;
}

} // namespace Tavrin3::TestSupport
