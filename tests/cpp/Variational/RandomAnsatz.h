#pragma once
// Seeded random variational circuits for tests, described once and built two
// ways: as a VariationalQuantumCircuit through the makers, and as concrete
// gates at given angles for the dense reference. Angles are expressions over
// the parameter elements (single elements, sums, scaled elements, products,
// an element plus a number); elements are shared between gates.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Operators/PauliOperator.h"
#include "Variational/VariationalGateMakers.h"
#include "Variational/VariationalQuantumCircuit.h"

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

/// A random ansatz on n qubits: layers of rotations (some controlled, some
/// with an extra control, some daggered) and fixed entangling gates.
inline RandomAnsatz random_ansatz(std::mt19937_64& rng, int n, int gate_count, uint64_t elements)
{
    RandomAnsatz a;
    a.qubits = n;
    a.elements = elements;
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<uint64_t> qubit(0, static_cast<uint64_t>(n - 1));
    std::uniform_int_distribution<uint64_t> element(0, elements - 1);
    auto distinct = [&](uint64_t avoid) {
        uint64_t q = qubit(rng);
        while (q == avoid)
            q = qubit(rng);
        return q;
    };
    for (int i = 0; i < gate_count; ++i) {
        GateSpec g;
        const int r = pick(rng);
        g.target = qubit(rng);
        if (r < 15) {
            const int f = pick(rng) % 4;
            g.fixed = f == 0 ? H(g.target) : f == 1 ? S(g.target) : (n > 1 ? (f == 2 ? CNOT(g.target, distinct(g.target)) : CZ(g.target, distinct(g.target))) : H(g.target));
            a.gates.push_back(g);
            continue;
        }
        g.kind = (n > 1 && r >= 70) ? GateSpec::ControlledRotation : GateSpec::Rotation;
        g.rotation = static_cast<GateType>(RX_GATE + pick(rng) % 3);
        if (g.kind == GateSpec::ControlledRotation)
            g.controls.push_back(distinct(g.target));
        if (n > 2 && pick(rng) < 15) {
            uint64_t extra = distinct(g.target);
            if (g.controls.empty() || extra != g.controls[0])
                g.controls.push_back(extra);
        }
        g.dagger = pick(rng) < 25;
        g.angle.form = static_cast<AngleSpec::Form>(pick(rng) % 5);
        g.angle.a = element(rng);
        g.angle.b = element(rng);
        g.angle.number = (g.angle.form == AngleSpec::Scaled) ? 2.0 - 0.03 * pick(rng) : 0.01 * pick(rng) - 0.5;
        a.gates.push_back(g);
    }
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
