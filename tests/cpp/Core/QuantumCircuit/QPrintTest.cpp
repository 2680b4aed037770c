/*
 * Checks the text pictures that operator<< draws for circuits and programs, and how the
 * process-wide TavrinOptions::cout_options map shapes them: precision and param_show set the gate
 * labels, and linewidth sets wrapping. Tests that change the map use the PrintOptions fixture,
 * which copies it in SetUp and restores it in TearDown, so later tests see the defaults. Expected
 * pictures are written row by row and joined by picture().
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumCircuit/TavrinOptions.h"

using namespace Tavrin3;

namespace {

// Streams a value with operator<< and returns the text, as it would appear on std::cout.
template <class T>
std::string printed(const T& value)
{
    std::ostringstream ss;
    ss << value;
    return ss.str();
}

// The picture text of the given rows: a leading newline, one after each row.
std::string picture(const std::vector<std::string>& rows)
{
    // For example, {"a", ""} gives "\na\n\n"; the empty last row in each expectation is the blank
    // line after a picture.
    std::string out = "\n";
    for (const auto& row : rows)
        out += row + "\n";
    return out;
}

// Reads the number after the last underscore, without checking the prefix.
int name_number(const std::string& name)
{
    return std::stoi(name.substr(name.rfind('_') + 1));
}

// Restores the process-wide print options after a test changes them.
class PrintOptions : public testing::Test {
protected:
    void SetUp() override { m_saved = TavrinOptions::cout_options; }
    void TearDown() override { TavrinOptions::cout_options = m_saved; }

private:
    // A full copy, so keys a test erases come back as well.
    std::unordered_map<std::string, int32_t> m_saved;
};

} // namespace

TEST(TavrinOptions, Defaults)
{
    // These hold before any fixture changes the map, and the fixture restores them after each
    // test.
    EXPECT_EQ(TavrinOptions::cout_options.at("precision"), 8);
    EXPECT_EQ(TavrinOptions::cout_options.at("param_show"), 1);
    EXPECT_EQ(TavrinOptions::cout_options.at("linewidth"), 120);
}

TEST_F(PrintOptions, CircuitPictures)
{
    // An empty circuit still draws wire q_0 and the classical line c.
    EXPECT_EQ(printed(QCircuit()), picture({"          ", "q_0:  |0>─", "          ", " c :   / ═", "          ", ""}));

    // Every qubit of the circuit's register gets a wire.
    QCircuit three(3);
    three << RX(1, 0.5);
    EXPECT_EQ(printed(three), picture({
                                  "                           ",
                                  "q_0:  |0>───────────────── ",
                                  "          ┌──────────────┐ ",
                                  "q_1:  |0>─┤RX(0.50000000)├ ",
                                  "          └──────────────┘ ",
                                  "q_2:  |0>───────────────── ",
                                  "                           ",
                                  " c :   / ═",
                                  "          ",
                                  "",
                              }));
    // precision sets a label's digits: 0.5 shows as 0.50000000 at the default 8 and as 0.50 at 2.
    TavrinOptions::cout_options["precision"] = 2;
    EXPECT_NE(printed(three).find("\nq_1:  |0>─┤RX(0.50)├ \n"), std::string::npos);
    // param_show 0 drops the parameters, and the box narrows to fit RX.
    TavrinOptions::cout_options["param_show"] = 0;
    EXPECT_EQ(printed(three), picture({
                                  "               ",
                                  "q_0:  |0>───── ",
                                  "          ┌──┐ ",
                                  "q_1:  |0>─┤RX├ ",
                                  "          └──┘ ",
                                  "q_2:  |0>───── ",
                                  "               ",
                                  " c :   / ═",
                                  "          ",
                                  "",
                              }));

    // The picture shows the adjoint and controlled gates, not the stored ones.
    QCircuit c;
    c << H(0) << S(1) << CNOT(0, 1);
    // The adjoint reverses the order to CNOT, S, H, and control 2 joins each gate to q_2 by a
    // vertical line. With param_show at 0, no adjoint mark appears.
    const QCircuit dc = c.dagger().control({2});
    EXPECT_EQ(printed(dc), picture({
                               "                     ┌─┐ ",
                               "q_0:  |0>────*── ─── ┤H├ ",
                               "          ┌──┴─┐ ┌─┐ └┬┘ ",
                               "q_1:  |0>─┤CNOT├ ┤S├ ─┼─ ",
                               "          └──┬─┘ └┬┘  │  ",
                               "q_2:  |0>────*── ─*─ ─*─ ",
                               "                         ",
                               " c :   / ═",
                               "          ",
                               "",
                           }));
    TavrinOptions::cout_options["param_show"] = 1;
    const std::string shown = printed(dc);
    // With parameters shown again, each adjoint gate is labelled with .dag.
    for (const char* name : {"┤CNOT.dag├", "┤S.dag├", "┤H.dag├"})
        EXPECT_NE(shown.find(name), std::string::npos) << name;
}

TEST_F(PrintOptions, PrintingACircuitDrawsOneCircuitName)
{
    QCircuit a;
    a << H(0);
    printed(a);
    QCircuit b;
    // Printing a draws exactly one more number from the same counter, so b is two past a.
    EXPECT_EQ(name_number(b.m_name), name_number(a.m_name) + 2);
}

TEST_F(PrintOptions, LinesWrapAtTheLineWidth)
{
    QCircuit c;
    for (int k = 0; k < 5; ++k)
        c << H(0);
    // At width 12 the five gates print in chunks of one, one and three. Every chunk but the last
    // ends its rows with >, and chunks after the first drop the wire's leading dash and the ═
    // under c.
    TavrinOptions::cout_options["linewidth"] = 12;
    EXPECT_EQ(printed(c), picture({
                              "          ┌─┐ >",
                              "q_0:  |0>─┤H├ >",
                              "          └─┘ >",
                              " c :   / ═",
                              "          ",
                              "",
                              "         ┌─┐ >",
                              "q_0:  |0>┤H├ >",
                              "         └─┘ >",
                              " c :   / ",
                              "         ",
                              "",
                              "         ┌─┐ ┌─┐ ┌─┐ ",
                              "q_0:  |0>┤H├ ┤H├ ┤H├ ",
                              "         └─┘ └─┘ └─┘ ",
                              " c :   / ",
                              "         ",
                              "",
                          }));
    // A removed line width reads as 0: no wrapping.
    TavrinOptions::cout_options.erase("linewidth");
    EXPECT_EQ(printed(c), picture({
                              "          ┌─┐ ┌─┐ ┌─┐ ┌─┐ ┌─┐ ",
                              "q_0:  |0>─┤H├ ┤H├ ┤H├ ┤H├ ┤H├ ",
                              "          └─┘ └─┘ └─┘ └─┘ └─┘ ",
                              " c :   / ═",
                              "          ",
                              "",
                          }));
    // Reading does not put the key back.
    EXPECT_EQ(TavrinOptions::cout_options.count("linewidth"), 0u);
}

TEST_F(PrintOptions, ProgramPictures)
{
    QCircuit bell;
    bell << H(0) << CNOT(0, 1);
    QProg p;
    // Each measurement is an M box joined by a double line to c, with its classical bit number
    // printed under the join.
    p << bell << QMeasure(0, 0) << QMeasure(1, 1);
    EXPECT_EQ(printed(p), picture({
                              "          ┌─┐         ┌─┐    ",
                              "q_0:  |0>─┤H├ ───*── ─┤M├─── ",
                              "          └─┘ ┌──┴─┐  └╥┘┌─┐ ",
                              "q_1:  |0>──── ┤CNOT├ ──╫─┤M├ ",
                              "              └────┘   ║ └╥┘ ",
                              " c :   / ══════════════╩══╩═",
                              "                        0  1",
                              "",
                          }));
    // An empty program draws the same picture as an empty circuit.
    EXPECT_EQ(printed(QProg()), picture({"          ", "q_0:  |0>─", "          ", " c :   / ═", "          ", ""}));
}
