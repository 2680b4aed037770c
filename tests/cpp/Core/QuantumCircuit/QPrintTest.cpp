#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumCircuit/TavrinOptions.h"

using namespace Tavrin3;

namespace {

template <class T>
std::string printed(const T& value)
{
    std::ostringstream ss;
    ss << value;
    return ss.str();
}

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
    std::unordered_map<std::string, int32_t> m_saved;
};

} // namespace

TEST(TavrinOptions, Defaults)
{
    EXPECT_EQ(TavrinOptions::cout_options.at("precision"), 8);
    EXPECT_EQ(TavrinOptions::cout_options.at("param_show"), 1);
    EXPECT_EQ(TavrinOptions::cout_options.at("linewidth"), 120);
}

TEST_F(PrintOptions, CircuitPictures)
{
    EXPECT_EQ(printed(QCircuit()), "\nq_0:  c :\n");

    QCircuit three(3);
    three << RX(1, 0.5);
    EXPECT_EQ(printed(three), "\nq_0: q_1: q_2:  c :\nlayer 0: RX(0.50000000) q[1]\n");
    TavrinOptions::cout_options["precision"] = 2;
    EXPECT_EQ(printed(three), "\nq_0: q_1: q_2:  c :\nlayer 0: RX(0.50) q[1]\n");
    TavrinOptions::cout_options["param_show"] = 0;
    EXPECT_EQ(printed(three), "\nq_0: q_1: q_2:  c :\nlayer 0: RX q[1]\n");

    // The picture shows the adjoint and controlled gates, not the stored ones.
    QCircuit c;
    c << H(0) << S(1) << CNOT(0, 1);
    const QCircuit dc = c.dagger().control({2});
    EXPECT_EQ(printed(dc), "\nq_0: q_1: q_2:  c :\n"
                           "layer 0: CNOT.dag q[0],q[1] ctrl q[2]\n"
                           "layer 1: S.dag q[1] ctrl q[2]\n"
                           "layer 2: H.dag q[0] ctrl q[2]\n");
}

TEST_F(PrintOptions, PrintingACircuitDrawsOneCircuitName)
{
    QCircuit a;
    a << H(0);
    printed(a);
    QCircuit b;
    EXPECT_EQ(name_number(b.m_name), name_number(a.m_name) + 2);
}

TEST_F(PrintOptions, LinesWrapAtTheLineWidth)
{
    QCircuit c;
    c << H(0) << H(1) << H(2);
    TavrinOptions::cout_options["linewidth"] = 20;
    EXPECT_EQ(printed(c), "\nq_0: q_1: q_2:  c :\nlayer 0: H q[0]\n         H q[1]\n         H q[2]\n");
    TavrinOptions::cout_options.erase("linewidth");
    EXPECT_EQ(printed(c), "\nq_0: q_1: q_2:  c :\nlayer 0: H q[0] H q[1] H q[2]\n");
    EXPECT_EQ(TavrinOptions::cout_options.at("linewidth"), 0);
}

TEST_F(PrintOptions, ProgramPictures)
{
    QCircuit bell;
    bell << H(0) << CNOT(0, 1);
    QProg p;
    p << bell << QMeasure(0, 0) << QMeasure(1, 1);
    EXPECT_EQ(printed(p), "\nq_0: q_1:  c :\nlayer 0: H q[0]\nlayer 1: CNOT q[0],q[1]\n"
                          "layer 2: MEASURE q[0] -> c[0] MEASURE q[1] -> c[1]\n");
    EXPECT_EQ(printed(QProg()), "\nq_0:  c :\n");
}
