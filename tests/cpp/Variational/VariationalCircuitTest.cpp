/*
 * Tests how VariationalQuantumCircuit turns blocks of values into batches of concrete circuits
 * through a shape, and that a refused shape leaves the bound values and the output untouched.
 * Further tests cover appending sub-circuits through expression pairs or an index map, refused
 * appends that add nothing, self-append, and Param handles and labels. They also cover copies
 * sharing one template, and gradients that agree across the pre_split flag, a Hamiltonian and the
 * forms that take a value count. The helpers one_rotation_per_element, angles and iota build
 * circuits whose bound angles can be read straight back against the value block.
 */
#include "Variational/VariationalQuantumCircuit.h"

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Variational/RandomAnsatz.h"
#include "Variational/VariationalGateMakers.h"

namespace Tavrin3 {
namespace {

using cd = std::complex<double>;
using OTRParamSystem::ParamExpression;
using Index = std::vector<uint64_t>;

// One RX per element, in flat order, so circuit k's angles are set k's values.
VariationalQuantumCircuit one_rotation_per_element(const std::vector<uint64_t>& dims)
{
    // Each flat index i is turned into its N-dimensional index by Nd_idx, so gate i reads element
    // i; for dims {2, 3} the six RX gates take elements 0 through 5 in row order.
    VariationalQuantumCircuit c;
    c.set_Param(dims);
    for (uint64_t i = 0; i < c.mutable_parameter_total(); ++i)
        c << RX(0, c.Param(c.parameter()->Nd_idx(i)));
    return c;
}

// Reads the first parameter of every gate, so it suits only circuits whose gates all carry one, as
// those from one_rotation_per_element do; at throws on a gate without any.
std::vector<double> angles(const QCircuit& circuit)
{
    std::vector<double> out;
    for (const auto& g : circuit.gate_operations(false))
        out.push_back(g.parameters().at(0));
    return out;
}

// Distinct values 0, 0.5, 1.0 and so on make any misplaced binding visible; 60 values cover the
// largest case below, a batch of 2 x 5 sets of 6.
std::vector<double> iota(std::size_t n)
{
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = 0.5 * static_cast<double>(i);
    return v;
}

TEST(VariationalCircuitTest, ShapesGiveSetsAndBatchShape)
{
    struct Case {
        std::vector<uint64_t> dims, shape;
        std::size_t circuits;
        std::vector<uint64_t> batch;
    };
    // Each row gives the Parameter dims, the shape passed, the circuits expected and the batch
    // shape reported. For dims {2, 3} and shape {2, 5, 2, 3} the leading {2, 5} is a batch of 10
    // sets; a shape equal to the dims, or one such as {4} or {3, 3} whose values cover a single
    // set, yields one circuit with batch {1}, and {0, 3} yields none.
    const Case cases[] = {
        {{2, 3}, {2, 3}, 1, {1}},
        {{2, 3}, {2, 5, 2, 3}, 10, {2, 5}},
        {{3}, {4}, 1, {1}},
        {{3}, {0, 3}, 0, {0}},
        {{3}, {2, 3}, 2, {2}},
        {{2, 3}, {3, 3}, 1, {1}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.shape.size() << " shape entries, " << k.circuits << " circuits");
        VariationalQuantumCircuit c = one_rotation_per_element(k.dims);
        const std::vector<double> data = iota(60);
        OstrevanResultOld r = c(data.data(), k.shape);
        ASSERT_EQ(r.circuits().size(), k.circuits);
        EXPECT_EQ(r.dims().dims(), k.batch);
        const uint64_t size = c.mutable_parameter_total();
        // Circuit s carries values s*size through (s+1)*size-1 of the block: with size 6, circuit
        // 3 gets values 18 to 23 of iota, that is 9.0 to 11.5.
        for (std::size_t s = 0; s < k.circuits; ++s)
            EXPECT_EQ(angles(r.circuits()[s]),
                      std::vector<double>(data.begin() + static_cast<long>(s * size),
                                          data.begin() + static_cast<long>((s + 1) * size)));
    }
}

// Shapes that do not describe enough values, or a batch of sets of another
// shape, are refused before any circuit is built or any value bound.
TEST(VariationalCircuitTest, ShapeRefusals)
{
    struct Case {
        std::vector<uint64_t> dims, shape;
        std::string message; // empty: std::out_of_range
    };
    // A one-entry shape {3} for two-dimensional sets fails on a bound check as std::out_of_range;
    // the others are runtime_error with the text given, including a parameter with no elements
    // asked for ten million sets.
    const Case cases[] = {
        {{2, 3}, {3}, ""},
        {{3}, {2}, "Ostrevan.apply_params : the shape {2} holds 2 values, fewer than the 3 of one parameter set"},
        {{2, 3}, {1, 3}, "Ostrevan.apply_params : the shape {1, 3} holds 3 values, fewer than the 6 of one parameter set"},
        {{2, 3}, {2, 4}, "Ostrevan.apply_params : the shape {2, 4} does not lay out parameter sets of dimensions {2, 3}"},
        {{2, 3}, {4, 3, 2}, "Ostrevan.apply_params : the shape {4, 3, 2} does not lay out parameter sets of "
                            "dimensions {2, 3}"},
        {{3}, {2, 4}, "Ostrevan.apply_params : the shape {2, 4} does not lay out parameter sets of dimensions {3}"},
        {{0}, {10000000, 0}, "Ostrevan.apply_params : the shape {10000000, 0} lays out 10000000 parameter sets, but "
                             "a parameter without elements takes at most one"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.message);
        VariationalQuantumCircuit c = one_rotation_per_element(k.dims);
        // Binds a known all-9.0 set first, so the check after the refusal shows nothing from the
        // refused block was bound; six values cover the largest dims here.
        const std::vector<double> first(6, 9.0);
        c.apply_params(first.data(), k.dims);
        const std::vector<double> data = iota(24);
        // The output starts with two circuits, and a refusal must leave it at that size.
        std::vector<QCircuit> out(2);
        if (k.message.empty()) {
            try {
                c.generate_qcircuit(data.data(), k.shape, out);
                ADD_FAILURE() << "no refusal";
            } catch (const std::out_of_range& e) {
                // The bound test's own text first, then what was wrong.
                EXPECT_EQ(std::string(e.what()).rfind("vector: ", 0), 0u) << e.what();
            }
        } else {
            try {
                c.generate_qcircuit(data.data(), k.shape, out);
                ADD_FAILURE() << "no refusal";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), k.message);
            }
        }
        EXPECT_EQ(out.size(), 2u);
        EXPECT_EQ(c.parameter()->values(), std::vector<double>(c.mutable_parameter_total(), 9.0));
    }
}

// Two elements and three gates; the RY angle is the product of both elements, so a re-targeting
// that moves only one of them changes its value.
VariationalQuantumCircuit sub_circuit()
{
    VariationalQuantumCircuit s;
    s.set_Param({2});
    s << H(0) << RX(0, s.Param(Index{0})) << RY(1, s.Param(Index{1}) * s.Param(Index{0}));
    return s;
}

TEST(VariationalCircuitTest, AppendRetargetsOntoThisParameter)
{
    VariationalQuantumCircuit main;
    main.set_Param({3});
    const VariationalQuantumCircuit sub = sub_circuit();
    // Sub element 0 maps to main element 2 and sub element 1 to main element 0; by_map states the
    // same mapping by index, and both must give the same angles.
    main.append(sub, VariationalQuantumCircuit::ExpressionPairs{{sub.Param(Index{0}), main.Param(Index{2})},
                                                                {sub.Param(Index{1}), main.Param(Index{0})}});
    VariationalQuantumCircuit by_map;
    by_map.set_Param({3});
    by_map.append(sub, VariationalQuantumCircuit::IndexMap{{0, 2}, {1, 0}});
    const std::vector<double> x{0.5, -0.7, 1.5};
    for (VariationalQuantumCircuit* c : {&main, &by_map}) {
        // With x = {0.5, -0.7, 1.5}, the RX angle is x[2] = 1.5 and the RY angle x[0] * x[2] =
        // 0.75; gate 0 is the parameterless H.
        const QCircuit circuit = c->apply_params(x.data(), {3}).circuits().at(0);
        const auto gates = circuit.gate_operations(false);
        ASSERT_EQ(gates.size(), 3u);
        EXPECT_EQ(gates[1].parameters(), std::vector<double>{1.5});
        EXPECT_EQ(gates[2].parameters(), std::vector<double>{0.5 * 1.5});
    }
    // Appending leaves the sub-circuit's own template at its three gates.
    EXPECT_EQ(sub.circuit_template()->size(), 3u);
}

TEST(VariationalCircuitTest, AppendRefusalsAppendNothing)
{
    const VariationalQuantumCircuit sub = sub_circuit();
    struct Case {
        std::string name;
        std::function<void(VariationalQuantumCircuit&)> call;
        std::string message; // empty: std::out_of_range
    };
    const std::string prefix = "Ostrevan.append : the placeholders' map of self and subotr are invalid.";
    // Cases in order: a left side with two placeholders, main's placeholders on the left, a
    // mapping of only one of sub's two elements, an index map with a key past sub's two elements
    // or a value past main's three, a map that omits element 1 which the RY gate uses, and a plain
    // << of a circuit on another Parameter.
    const Case cases[] = {
        {"sum on the left",
         [&](VariationalQuantumCircuit& m) {
             m.append(sub, VariationalQuantumCircuit::ExpressionPairs{
                               {sub.Param(Index{0}) + sub.Param(Index{1}), m.Param(Index{0})}});
         },
         prefix + " Here, ParamExpression object should just have only one placeholder "},
        {"swapped sides",
         [&](VariationalQuantumCircuit& m) {
             m.append(sub, VariationalQuantumCircuit::ExpressionPairs{{m.Param(Index{0}), sub.Param(Index{0})},
                                                                      {m.Param(Index{1}), sub.Param(Index{1})}});
         },
         prefix + "parameters of self and subotr are error. ParamExpression object with one subotr's placeholder "
                  "should be at left, and ParamExpression object with one self's placeholder should be at right"},
        {"partial pairs",
         [&](VariationalQuantumCircuit& m) {
             m.append(sub, VariationalQuantumCircuit::ExpressionPairs{{sub.Param(Index{0}), m.Param(Index{0})}});
         },
         prefix + " Should set all placeholders of subotr"},
        {"key past the sub-circuit",
         [&](VariationalQuantumCircuit& m) { m.append(sub, VariationalQuantumCircuit::IndexMap{{0, 0}, {2, 1}}); },
         "Ostrevan.append : the dict for mapping placeholders of self and subotr are invalid."},
        {"value past this circuit",
         [&](VariationalQuantumCircuit& m) { m.append(sub, VariationalQuantumCircuit::IndexMap{{0, 0}, {1, 3}}); },
         "Ostrevan.append : the dict for mapping placeholders of self and subotr are invalid."},
        {"element used but not mapped",
         [&](VariationalQuantumCircuit& m) { m.append(sub, VariationalQuantumCircuit::IndexMap{{0, 1}}); }, ""},
        {"shift of a circuit on another parameter", [&](VariationalQuantumCircuit& m) { m << sub; },
         "OstrevanTemplate::append : parameters should be same. "},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        VariationalQuantumCircuit m;
        m.set_Param({3});
        // Every case starts from one H gate, and the size check at the end shows a refused append
        // leaves it at one.
        m << H(2);
        if (k.message.empty()) {
            EXPECT_THROW(k.call(m), std::out_of_range);
        } else {
            try {
                k.call(m);
                ADD_FAILURE() << "no refusal";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), k.message);
            }
        }
        EXPECT_EQ(m.circuit_template()->size(), 1u);
    }
}

// Appending a circuit to itself, or to a copy sharing its template, appends
// the gates it held before the call, once.
TEST(VariationalCircuitTest, SelfAppendTakesASnapshot)
{
    VariationalQuantumCircuit c;
    c.set_Param({2});
    c << H(0) << RX(0, c.Param(Index{0})) << RY(1, c.Param(Index{1}));
    // The copy shares c's template, so appending c to the copy grows c as well: its three gates
    // are appended once with the elements swapped, giving six rather than looping over gates added
    // during the call.
    VariationalQuantumCircuit copy = c;
    copy.append(c, VariationalQuantumCircuit::IndexMap{{0, 1}, {1, 0}});
    EXPECT_EQ(c.circuit_template()->size(), 6u);
    // Appending the six-gate copy to c doubles it to twelve, again only from the gates held before
    // the call.
    c << copy;
    EXPECT_EQ(c.circuit_template()->size(), 12u);
    const std::vector<double> x{0.25, -0.75};
    // With x0 = 0.25 and x1 = -0.75 the rotations read RX(x0), RY(x1), then the swapped RX(x1),
    // RY(x0), and these four again from the second append; the H gates carry no parameter and are
    // skipped.
    const std::vector<double> expected{0.25, -0.75, -0.75, 0.25, 0.25, -0.75, -0.75, 0.25};
    std::vector<double> rotation_angles;
    for (const auto& g : c.apply_params(x.data(), {2}).circuits().at(0).gate_operations(false))
        if (!g.parameters().empty())
            rotation_angles.push_back(g.parameters()[0]);
    EXPECT_EQ(rotation_angles, expected);
}

TEST(VariationalCircuitTest, ParamHandlesAndRefusals)
{
    VariationalQuantumCircuit c;
    c.set_Param({2, 3});
    EXPECT_EQ(c.get_Param_dims(), (std::vector<uint64_t>{2, 3}));
    EXPECT_EQ(c.mutable_parameter_total(), 6u);
    OTRParamSystem::ParamPlaceholder p;
    // A single index into dims {2, 3} picks the first element of that row: index {1} is flat
    // element 1 * 3 = 3.
    ASSERT_TRUE(c.Param(Index{1}).is_variable(p));
    EXPECT_EQ(p.m_index, 3u);
    try {
        // A first index of 2 is past the two rows and is refused as runtime_error, while three
        // indices into two dims fail as std::out_of_range.
        c.Param(Index{2, 0});
        ADD_FAILURE() << "no refusal";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Ostrevan Param: index out of bounds");
    }
    EXPECT_THROW(c.Param(Index{0, 0, 0}), std::out_of_range);
    // Setting the same label again is refused even when it names the same element.
    c.Param(Index{1, 1}, "w");
    try {
        c.Param(Index{1, 1}, "w");
        ADD_FAILURE() << "no refusal";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Can't set same label to different data element of the parameter");
    }
    // The label resolves to flat element 1 * 3 + 1 = 4 on this circuit's own Parameter.
    ASSERT_TRUE(c.Param("w").is_variable(p));
    EXPECT_EQ(p.m_index, 4u);
    EXPECT_EQ(p.m_parameter, c.parameter());
}

TEST(VariationalCircuitTest, CopiesShareTemplateAndAnsatzText)
{
    // With nothing appended, display_ansatz both returns and prints an empty string.
    VariationalQuantumCircuit c(false);
    c.set_Param({1});
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.display_ansatz(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // Gates added through the copy show up in c, so copies share one template; the ansatz text is
    // printed and returned alike, equals the template's to_string, and display_debug_info gives
    // the same.
    VariationalQuantumCircuit copy = c;
    copy << H(0) << RX(1, copy.Param(Index{0}));
    EXPECT_EQ(c.circuit_template()->size(), 2u);
    testing::internal::CaptureStdout();
    const std::string text = c.display_ansatz();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
    EXPECT_EQ(text, c.circuit_template()->to_string());
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.display_debug_info(), text);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
}

// pre_split changes nothing: both forms give the same gradients.
TEST(VariationalCircuitTest, PreSplitFlagChangesNothing)
{
    // A seeded ansatz of 12 gates on 3 qubits over 3 elements and a 4-term observable; both
    // circuits are built from the same description, one with the flag on and one off.
    std::mt19937_64 rng(51);
    const auto a = TestSupport::random_ansatz(rng, 3, 12, 3);
    const PauliOperator op = TestSupport::random_observable(rng, 3, 4);
    VariationalQuantumCircuit on(true), off(false);
    for (auto* c : {&on, &off}) {
        c->set_Param({3});
        a.build(*c);
    }
    const std::vector<double> x{0.3, 1.1, -0.8};
    // Gradients are compared for exact equality, not within a tolerance; a Hamiltonian built from
    // the operator must give the same gradients, and a single set reports shape {1}.
    EXPECT_EQ(on.get_gradients(x.data(), op, ADJOINT_DIFF).gradients(),
              off.get_gradients(x.data(), op, ADJOINT_DIFF).gradients());
    const Hamiltonian h(op);
    EXPECT_EQ(on.get_gradients(x.data(), h, ADJOINT_DIFF).gradients(),
              on.get_gradients(x.data(), op, ADJOINT_DIFF).gradients());
    EXPECT_EQ(on.get_gradients(x.data(), h, ADJOINT_DIFF).shape().dims(), std::vector<uint64_t>{1});
}

// The forms with a count read no further than it: every set is bound only
// when the values left hold it. Each buffer holds exactly `count` values on the
// heap, so a read past it would be caught by the address sanitizer too.
TEST(VariationalCircuitTest, CountedFormsReadNoFurtherThanTheCount)
{
    using Summary = std::vector<double>;
    using Form = std::function<Summary(VariationalQuantumCircuit&, const double*, const uint64_t*)>;
    std::mt19937_64 rng(52);
    const auto ansatz = TestSupport::random_ansatz(rng, 2, 8, 3);
    const PauliOperator op = TestSupport::random_observable(rng, 2, 3);
    // Gradients, then the expectation value where there is one, set by set.
    const auto flat = [](const auto& sets) {
        Summary out;
        for (uint64_t k = 0; k < sets.size(); ++k) {
            const auto& one = sets.at(k);
            out.insert(out.end(), one.gradients().begin(), one.gradients().end());
            if constexpr (std::is_same_v<std::decay_t<decltype(one)>, OstrevanResult::ResGradientsAndExpectation>)
                out.push_back(one.expectation_val());
        }
        return out;
    };
    // Wraps a single result in a one-element vector so flat treats single and batched results
    // alike.
    const auto one = [](const auto& r) { return std::vector<std::decay_t<decltype(r)>>{r}; };
    // Flattens every parameter of every gate of every bound circuit into one list.
    const auto circuits = [](const OstrevanResultOld& r) {
        Summary out;
        for (const auto& c : r.circuits())
            for (const auto& g : c.gate_operations(false)) {
                const std::vector<double> parameters = g.parameters();
                out.insert(out.end(), parameters.begin(), parameters.end());
            }
        return out;
    };
    // A null count calls the form without one.
    struct Case {
        const char* name;
        uint64_t sets;
        Form run;
    };
    // Single-set forms take the shape {3} or a set count of 1, batch forms {2, 3} or a count of 2,
    // so each case binds 3 * sets values.
    const Case cases[] = {
        {"one set", 1,
         [&](auto& c, const double* x, const uint64_t* n) {
             return circuits(n ? c.apply_params(x, *n, {3}) : c.apply_params(x, {3}));
         }},
        {"batch", 2,
         [&](auto& c, const double* x, const uint64_t* n) {
             return circuits(n ? c.apply_params(x, *n, {2, 3}) : c.apply_params(x, {2, 3}));
         }},
        {"gradients", 1,
         [&](auto& c, const double* x, const uint64_t* n) {
             return flat(one(n ? c.get_gradients(x, *n, op, ADJOINT_DIFF) : c.get_gradients(x, op, ADJOINT_DIFF)));
         }},
        {"gradients of sets", 2,
         [&](auto& c, const double* x, const uint64_t* n) {
             return flat(n ? c.get_gradients(x, *n, op, 2, ADJOINT_DIFF) : c.get_gradients(x, op, 2, ADJOINT_DIFF));
         }},
        {"gradients and expectation", 1,
         [&](auto& c, const double* x, const uint64_t* n) {
             return flat(one(n ? c.get_gradients_and_expectation(x, *n, op, ADJOINT_DIFF)
                               : c.get_gradients_and_expectation(x, op, ADJOINT_DIFF)));
         }},
        {"gradients and expectation of sets", 2,
         [&](auto& c, const double* x, const uint64_t* n) {
             return flat(n ? c.get_gradients_and_expectation(x, *n, op, 2, ADJOINT_DIFF)
                           : c.get_gradients_and_expectation(x, op, 2, ADJOINT_DIFF));
         }},
    };
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        VariationalQuantumCircuit c;
        c.set_Param({3});
        ansatz.build(c);
        std::vector<double> values(3 * k.sets);
        for (double& v : values)
            v = angle(rng);
        // The uncounted call on exactly 3 * sets values is the reference, and the counted call
        // given that same count must reproduce it exactly.
        const Summary expected = k.run(c, values.data(), nullptr);
        ASSERT_FALSE(expected.empty());

        const uint64_t exact = values.size();
        EXPECT_EQ(k.run(c, values.data(), &exact), expected);

        // One value short, the last set has only 2 of its 3: with two sets, the first binds values
        // 0 to 2 and leaves 2, so every case fails with the same message.
        const std::vector<double> short_block(values.begin(), values.end() - 1);
        const uint64_t count = short_block.size();
        try {
            k.run(c, short_block.data(), &count);
            ADD_FAILURE() << "no refusal";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Parameter.bind_data : the values given hold 2, fewer than the 3 ",
                                                  0),
                      0u)
                << e.what();
        }
    }
}

} // namespace
} // namespace Tavrin3
