/*
 * Exercises NoiseModel's registration of gate errors and read-out tables, its lookups and its copy
 * behaviour, and pins the exact exception texts and, for some refusals, the report printed to
 * stderr. Each test builds a model, registers errors either for named qubits or for every qubit,
 * stored under -1. It then checks what check, get_quantum_error and the tuple and gate-qubit
 * accessors return. The errors are told apart only by their X probability, so ids reduces a
 * returned error list to those numbers in order. Refusal tests capture stderr around throwing
 * calls and afterwards confirm the model kept its earlier state.
 */
#include <cmath>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Utils/ReadOutTable.h"

using namespace Tavrin3;

namespace {

// Runs f and returns the message of the std::runtime_error it throws, or "<no failure>" if it
// returns normally; any other exception type propagates and fails the test.
template <class F>
std::string failure_text(F&& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no failure>";
}

// Like failure_text but also returns what the call printed to stderr, so a refusal's report can be
// compared; an empty second string means nothing was printed. GetCapturedStderr ends the capture
// that CaptureStderr began, after f has finished.
template <class F>
std::pair<std::string, std::string> failure_with_line(F&& f)
{
    testing::internal::CaptureStderr();
    std::string text = failure_text(std::forward<F>(f));
    return {text, testing::internal::GetCapturedStderr()};
}

// Errors told apart by their X probability.
const QuantumError e1 = pauli_x_error(0.1);
const QuantumError e2 = pauli_x_error(0.2);
// e, at 0.3, is used wherever only the presence of an error matters, not which one.
const QuantumError e = pauli_x_error(0.3);

/// The X probabilities of a list of errors, in order.
std::vector<double> ids(const std::vector<QuantumError>& errors)
{
    // at("X") throws std::out_of_range for an error with no "X" key, so ids only suits errors made
    // by pauli_x_error.
    std::vector<double> out;
    for (const auto& err : errors)
        out.push_back(err.error_ops().at("X"));
    return out;
}

using Ids = std::vector<double>;

} // namespace

// A default model is disabled, reports no error for one- or two-qubit kinds, copies as disabled,
// and asking it for an error throws with the bare text "get_quantum_error".
TEST(NoiseModelRegistration, NewModelHoldsNothing)
{
    const NoiseModel model;
    EXPECT_FALSE(model.is_enabled());
    EXPECT_FALSE(model.check(H_GATE, {0}));
    EXPECT_FALSE(model.check(CNOT_GATE, {0, 1}));
    EXPECT_FALSE(model.flag());
    EXPECT_FALSE(NoiseModel(model).is_enabled());
    EXPECT_EQ(failure_text([&] { model.get_quantum_error(H_GATE, {0}); }), "get_quantum_error");
}

TEST(NoiseModelRegistration, OneQubitKinds)
{
    {
        NoiseModel m;
        // An any-qubit entry enables the model and matches any qubit number, here 5, but only for
        // the kind it was registered under.
        m.add_all_qubit_quantum_error(e, H_GATE);
        EXPECT_TRUE(m.is_enabled());
        EXPECT_TRUE(m.check(H_GATE, {5}));
        EXPECT_EQ(ids(m.get_quantum_error(H_GATE, {5})), Ids({0.3}));
        EXPECT_FALSE(m.check(X_GATE, {5}));
    }
    {
        // A later error for a kind joins the entries of every qubit named before.
        NoiseModel m;
        m.add_quantum_error(e1, H_GATE, {0});
        m.add_quantum_error(e2, H_GATE, {1});
        EXPECT_EQ(ids(m.get_quantum_error(H_GATE, {0})), Ids({0.1, 0.2}));
        EXPECT_EQ(ids(m.get_quantum_error(H_GATE, {1})), Ids({0.2}));
        EXPECT_FALSE(m.check(H_GATE, {2}));
        // single_gate_qubits keeps the named qubits per kind in ascending order.
        EXPECT_EQ(m.single_gate_qubits().at(H_GATE), Qubits({0, 1}));
    }
    {
        // The entry for any qubit, made first, shadows the later one for qubit 0.
        NoiseModel m;
        m.add_all_qubit_quantum_error(e1, H_GATE);
        m.add_quantum_error(e2, H_GATE, {0});
        // With the any-qubit entry made first, the later qubit-0 call leaves unnamed qubit 1
        // reporting nothing, and qubit 0 still yields only e1.
        EXPECT_FALSE(m.check(H_GATE, {1}));
        EXPECT_EQ(ids(m.get_quantum_error(H_GATE, {0})), Ids({0.1}));
    }
    {
        // In this order the any-qubit error is appended to the existing qubit-0 tuple instead of
        // getting a tuple of its own, so one tuple remains: qubit 0 (element 1) holding e1 then e2
        // (element 2), and qubit 1 still has no entry.
        NoiseModel m;
        m.add_quantum_error(e1, H_GATE, {0});
        m.add_all_qubit_quantum_error(e2, H_GATE);
        ASSERT_EQ(m.single_error_tuples().size(), 1u);
        EXPECT_EQ(std::get<1>(m.single_error_tuples()[0]), 0);
        EXPECT_EQ(ids(std::get<2>(m.single_error_tuples()[0])), Ids({0.1, 0.2}));
        EXPECT_FALSE(m.check(H_GATE, {1}));
    }
    {
        NoiseModel m;
        // The list form registers e under each listed kind; the qubit list {2, 1, 2} is sorted and
        // deduplicated, giving {1, 2}.
        m.add_quantum_error(e, {H_GATE, X_GATE}, {2, 1, 2});
        EXPECT_EQ(m.single_gate_qubits().at(X_GATE), Qubits({1, 2}));
        EXPECT_TRUE(m.check(X_GATE, {1}));
        EXPECT_TRUE(m.check(H_GATE, {2}));
        // The any-qubit list form covers each listed kind, so any qubit, such as 9, matches Z.
        m.add_all_qubit_quantum_error(e1, {Y_GATE, Z_GATE});
        EXPECT_TRUE(m.check(Z_GATE, {9}));
    }
}

TEST(NoiseModelRegistration, TwoQubitKinds)
{
    {
        NoiseModel m;
        // A two-qubit kind given three qubits registers every pair of the sorted set {0, 1, 2}:
        // (0,1), (0,2) and (1,2), in that order, each holding its own copy of e in element 3.
        m.add_quantum_error(e, CNOT_GATE, {2, 0, 1});
        const auto& tuples = m.double_error_tuples();
        ASSERT_EQ(tuples.size(), 3u);
        const std::pair<int, int> pairs[] = {{0, 1}, {0, 2}, {1, 2}};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(std::get<1>(tuples[i]), pairs[i].first);
            EXPECT_EQ(std::get<2>(tuples[i]), pairs[i].second);
            EXPECT_EQ(ids(std::get<3>(tuples[i])), Ids({0.3}));
        }
        // Lookup ignores pair order, so (1,0) finds the (0,1) tuple; a pair with no tuple, such as
        // (1,3), is not found.
        EXPECT_TRUE(m.check(CNOT_GATE, {1, 0}));
        EXPECT_EQ(ids(m.get_quantum_error(CNOT_GATE, {1, 0})), Ids({0.3}));
        EXPECT_FALSE(m.check(CNOT_GATE, {1, 3}));
    }
    {
        NoiseModel m;
        // Registering the same any-qubit error twice keeps one tuple, whose first qubit is -1, and
        // appends the error again, giving 0.3 twice.
        m.add_all_qubit_quantum_error(e, CZ_GATE);
        m.add_all_qubit_quantum_error(e, CZ_GATE);
        ASSERT_EQ(m.double_error_tuples().size(), 1u);
        EXPECT_EQ(std::get<1>(m.double_error_tuples()[0]), -1);
        EXPECT_EQ(ids(std::get<3>(m.double_error_tuples()[0])), Ids({0.3, 0.3}));
    }
    {
        NoiseModel m;
        // The later any-qubit error is appended to the (0,1) tuple and also stored as a tuple of
        // its own, so two tuples result; an unnamed pair such as (4,7) gets only e2, and CZ's
        // gate-qubit list ends up empty.
        m.add_quantum_error(e1, CZ_GATE, {0, 1});
        m.add_all_qubit_quantum_error(e2, CZ_GATE);
        ASSERT_EQ(m.double_error_tuples().size(), 2u);
        EXPECT_EQ(ids(std::get<3>(m.double_error_tuples()[0])), Ids({0.1, 0.2}));
        EXPECT_EQ(ids(std::get<3>(m.double_error_tuples()[1])), Ids({0.2}));
        EXPECT_TRUE(m.check(CZ_GATE, {4, 7}));
        EXPECT_EQ(ids(m.get_quantum_error(CZ_GATE, {4, 7})), Ids({0.2}));
        EXPECT_TRUE(m.double_gate_qubits().at(CZ_GATE).empty());
    }
}

TEST(NoiseModelRegistration, RefusalsLeaveTheModelUnchanged)
{
    NoiseModel m;
    m.add_quantum_error(e1, H_GATE, {0});
    const auto tuples_before = m.single_error_tuples().size();

    // Too few qubits for a two-qubit kind throws without printing; an unsupported kind such as
    // Toffoli throws and also prints a one-line report naming the source file and the function
    // before the message.
    EXPECT_EQ(failure_with_line([&] { m.add_quantum_error(e, CNOT_GATE, {3}); }),
              std::make_pair(std::string("double gate error at least 2 qubits."), std::string()));
    EXPECT_EQ(failure_with_line([&] { m.add_quantum_error(e, TOFFOLI_GATE, {0, 1, 2}); }),
              std::make_pair(std::string("add_quantum_error gate type error."),
                             std::string("NoiseModel.cpp 70 add_quantum_error "
                                         "add_quantum_error gate type error.\n")));
    // stderr is captured across the whole table, so reports printed by these refusals are
    // swallowed and only the exception texts are compared.
    testing::internal::CaptureStderr();
    // The tensor of two one-qubit Kraus errors acts on two qubits; it is refused for H here and
    // accepted for CZ at the end.
    const auto two_qubit_kraus = amplitude_damping_error(0.1).tensor(amplitude_damping_error(0.1));
    const std::pair<std::function<void()>, const char*> refused[] = {
        // A Kraus error must act on exactly the gate's qubits.
        {[&] { m.add_quantum_error(amplitude_damping_error(0.1), CNOT_GATE, {0, 1}); },
         "a 1-qubit Kraus error does not fit gate type CNOT."},
        {[&] { m.add_quantum_error(two_qubit_kraus, H_GATE, {0}); },
         "a 2-qubit Kraus error does not fit gate type H."},
        {[&] { m.add_quantum_error(e1.tensor(e2), H_GATE, {0}); },
         "a 2-qubit Pauli error does not fit gate type H."},
        // Stored as 32-bit numbers, where -1 means every qubit.
        {[&] { m.add_quantum_error(e, H_GATE, {uint64_t{0xFFFFFFFF}}); },
         "qubit 4294967295 is too large for a noise model (at most 2147483647)."},
        {[&] { m.add_quantum_error(e, CZ_GATE, {1, uint64_t{1} << 31}); },
         "qubit 2147483648 is too large for a noise model (at most 2147483647)."},
    };
    for (const auto& [call, message] : refused)
        EXPECT_EQ(failure_text(call), message);
    testing::internal::GetCapturedStderr();
    // None of the refused calls changed the model: the qubit-0 H entry is still the only one-qubit
    // entry, and no two-qubit tuple or gate-qubit list was created.
    EXPECT_EQ(m.single_error_tuples().size(), tuples_before);
    EXPECT_EQ(m.single_gate_qubits().at(H_GATE), Qubits({0}));
    EXPECT_TRUE(m.double_error_tuples().empty());
    EXPECT_TRUE(m.double_gate_qubits().empty());

    // The list form stops at the first refused kind; the kinds before it stay.
    testing::internal::CaptureStderr();
    EXPECT_THROW(m.add_quantum_error(e, {X_GATE, TOFFOLI_GATE, Y_GATE}, {0}), std::runtime_error);
    testing::internal::GetCapturedStderr();
    // X, listed before the refused Toffoli, was registered; Y, listed after it, never was.
    EXPECT_TRUE(m.check(X_GATE, {0}));
    EXPECT_FALSE(m.check(Y_GATE, {0}));

    // Two-qubit Kraus and one-qubit Pauli errors fit two-qubit kinds.
    EXPECT_NO_THROW(m.add_quantum_error(two_qubit_kraus, CZ_GATE, {0, 1}));
    EXPECT_NO_THROW(m.add_quantum_error(e, CZ_GATE, {0, 1}));
}

// The one-qubit setter and updater refuse two-qubit kinds and the two-qubit ones refuse one-qubit
// kinds, each pair sharing one message.
TEST(NoiseModelRegistration, SetAndUpdateRefuseTheOtherKindFamily)
{
    NoiseModel m;
    EXPECT_EQ(failure_text([&] { m.set_single_gate_error(CNOT_GATE, e, {0}); }), "set qubits error");
    EXPECT_EQ(failure_text([&] { m.set_double_gate_error(H_GATE, e, {0, 1}); }), "set qubits error");
    EXPECT_EQ(failure_text([&] { m.update_error_tuple(CNOT_GATE, 0, e); }),
              "update quantum error tuple error");
    EXPECT_EQ(failure_text([&] { m.update_error_tuple(H_GATE, 0, 1, e); }),
              "update quantum error tuple error");
    // Given a single qubit, the two-qubit setter neither throws nor adds a tuple.
    m.set_double_gate_error(CZ_GATE, e, {3});
    EXPECT_TRUE(m.double_error_tuples().empty());
}

TEST(NoiseModelRegistration, LookupsRefuseTooFewQubits)
{
    NoiseModel m;
    m.add_quantum_error(e, H_GATE, {0});
    m.add_quantum_error(e, CZ_GATE, {0, 1});
    // Lookups with fewer qubits than the kind needs throw rather than return false or an empty
    // list.
    EXPECT_THROW(m.check(H_GATE, {}), std::runtime_error);
    EXPECT_THROW(m.check(CZ_GATE, {0}), std::runtime_error);
    EXPECT_THROW(m.get_quantum_error(CZ_GATE, {0}), std::runtime_error);
    // A qubit past the 32-bit range names no entry of its own.
    m.add_all_qubit_quantum_error(e2, CZ_GATE);
    // If these numbers were cut to 32 bits they would read as qubits 0 and 1 and return the (0,1)
    // list {0.3, 0.2}; getting only {0.2} shows they reach the any-qubit entry instead.
    EXPECT_EQ(ids(m.get_quantum_error(CZ_GATE, {(uint64_t{1} << 32), (uint64_t{1} << 32) + 1})),
              Ids({0.2}));
}

TEST(NoiseModelReadOut, TablesAreCheckedAndStoredPerQubit)
{
    NoiseModel m;
    const ReadOutTable table{{0.9, 0.1}, {0.2, 0.8}};
    // A table for qubit 3 enables the model; find_read_out_error returns a pointer, null when
    // neither the qubit nor -1 has a table.
    m.add_read_out_error(table, 3);
    EXPECT_TRUE(m.is_enabled());
    EXPECT_EQ(m.read_out_errors().at(3), table);
    ASSERT_NE(m.find_read_out_error(3), nullptr);
    EXPECT_EQ(m.find_read_out_error(2), nullptr);
    const ReadOutTable everywhere{{0.95, 0.05}, {0.05, 0.95}};
    // The any-qubit table is keyed -1 and answers for every qubit without its own table, including
    // 2^40, while qubit 3 keeps its own table.
    m.add_all_qubit_read_out_error(everywhere);
    EXPECT_EQ(m.read_out_errors().at(-1), everywhere);
    EXPECT_EQ(*m.find_read_out_error(2), everywhere);
    EXPECT_EQ(*m.find_read_out_error(3), table);
    EXPECT_EQ(*m.find_read_out_error(uint64_t{1} << 40), everywhere);

    // A 2x2 table whose first row sums to 1.1 fails the row check; a three-row table fails an
    // earlier shape check with a different message. Both print a report.
    EXPECT_EQ(failure_with_line([&] { m.add_read_out_error({{0.9, 0.2}, {0.2, 0.8}}, 3); }),
              std::make_pair(std::string("single qubit read out arg error."),
                             std::string("NoiseModel.cpp 137 add_read_out_error "
                                         "single qubit read out arg error.\n")));
    EXPECT_EQ(failure_with_line([&] { m.add_read_out_error({{1, 0}, {0, 1}, {1, 0}}, 3); }),
              std::make_pair(std::string("add_read_out_error arg error."),
                             std::string("NoiseModel.cpp 130 add_read_out_error "
                                         "add_read_out_error arg error.\n")));
    testing::internal::CaptureStderr();
    // Each table breaks the row rule one way: a negative entry (though the row sums to 1), three
    // entries, one entry, and a NaN entry.
    const ReadOutTable bad_rows[] = {
        {{1.5, -0.5}, {0, 1}}, {{0.5, 0.5, 0}, {0, 1}}, {{1}, {0, 1}}, {{std::nan(""), 1}, {0, 1}}};
    for (const auto& bad : bad_rows)
        EXPECT_EQ(failure_text([&] { m.add_read_out_error(bad, 1); }), "single qubit read out arg error.");
    // -1 is the only negative qubit number accepted.
    EXPECT_EQ(failure_text([&] { m.add_read_out_error(table, -2); }),
              "read out qubit must be -1 (every qubit) or a qubit number.");
    testing::internal::GetCapturedStderr();
    // After every refusal only the two stored tables remain, and qubit 3's table is unchanged.
    EXPECT_EQ(m.read_out_errors().size(), 2u);
    EXPECT_EQ(m.read_out_errors().at(3), table);
}

TEST(NoiseModelReadOut, SharedTableCheckAndMeasurements)
{
    using Utils::ReadOutTableFault;
    // read_out_table_fault gives RowCount for anything but two rows and Row for a row whose
    // length, entries or sum is off. A sum 5e-7 over 1 passes and 2e-6 over fails, so the
    // tolerance lies between them.
    const std::pair<ReadOutTable, ReadOutTableFault> cases[] = {
        {{{1, 0}, {0, 1}}, ReadOutTableFault::None},
        {{{0.9, 0.1 + 5e-7}, {0.5, 0.5}}, ReadOutTableFault::None},
        {{{0.9, 0.1 + 2e-6}, {0.5, 0.5}}, ReadOutTableFault::Row},
        {{{1, 0}}, ReadOutTableFault::RowCount},
        {{}, ReadOutTableFault::RowCount},
        {{{1, 0}, {}}, ReadOutTableFault::Row},
        {{{1.2, -0.2}, {0, 1}}, ReadOutTableFault::Row},
        {{{0, 1}, {INFINITY, 0}}, ReadOutTableFault::Row},
    };
    for (const auto& [table, fault] : cases)
        EXPECT_EQ(Utils::read_out_table_fault(table), fault);

    // QMeasure applies the same check: each refused table throws and the identity table set at
    // construction stays in place.
    QMeasure measure(0, 0);
    testing::internal::CaptureStderr();
    EXPECT_THROW(measure.set_read_out_error({{1.2, -0.2}, {0, 1}}), std::runtime_error);
    EXPECT_THROW(measure.set_read_out_error({{0.5, 0.5}}), std::runtime_error);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(measure.get_read_out_probs(), (ReadOutTable{{1, 0}, {0, 1}}));
}

TEST(NoiseModelValue, CopiesAreIndependentAndKeepOrder)
{
    NoiseModel model;
    // The qubit-0 call appends e2 to qubit 1's list, and the copy keeps insertion order, so qubit
    // 1's tuple comes first and holds {0.1, 0.2}.
    model.add_quantum_error(e1, H_GATE, {1});
    model.add_quantum_error(e2, H_GATE, {0});
    NoiseModel copy(model);
    EXPECT_EQ(ids(copy.get_quantum_error(H_GATE, {1})), Ids({0.1, 0.2}));
    EXPECT_EQ(std::get<1>(copy.single_error_tuples()[0]), 1);
    // Changes to the copy, and later ones to the original, do not show in the other model.
    copy.add_quantum_error(e, X_GATE, {0});
    copy.add_all_qubit_read_out_error({{1, 0}, {0, 1}});
    EXPECT_FALSE(model.check(X_GATE, {0}));
    EXPECT_TRUE(model.read_out_errors().empty());
    model.add_quantum_error(e, CZ_GATE, {0, 1});
    EXPECT_TRUE(copy.double_error_tuples().empty());

    NoiseModel assigned;
    // Assignment carries over the CZ entry added to model after the copy was taken.
    assigned = model;
    EXPECT_EQ(assigned.double_error_tuples().size(), 1u);

    // A model holding only a read-out table counts as enabled, and so does its copy.
    NoiseModel read_out_only;
    read_out_only.add_all_qubit_read_out_error({{0.9, 0.1}, {0.1, 0.9}});
    EXPECT_TRUE(read_out_only.is_enabled());
    EXPECT_TRUE(NoiseModel(read_out_only).is_enabled());
}

TEST(NoiseModelValue, NoiseOperationNames)
{
    // noise_op_type_names maps seven noise operation kinds to their enumerator names, spelled
    // exactly as the enumerators are.
    const auto& names = noise_op_type_names();
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names.at(BITFLIP_KRAUS_OPERATOR), "BITFLIP_KRAUS_OPERATOR");
    EXPECT_EQ(names.at(BIT_PHASE_FLIP_OPRATOR), "BIT_PHASE_FLIP_OPRATOR");
    EXPECT_EQ(names.at(PHASE_DAMPING_OPRATOR), "PHASE_DAMPING_OPRATOR");
    EXPECT_EQ(names.at(DEPOLARIZING_KRAUS_OPERATOR), "DEPOLARIZING_KRAUS_OPERATOR");
}
