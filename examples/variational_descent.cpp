// Gradient descent on a small variational circuit.
//
// A two-layer ansatz of RY rotations and a CNOT on two qubits is fitted to the
// two-qubit transverse-field Ising Hamiltonian H = Z0 Z1 + 0.5 X0 + 0.5 X1:
// each step asks the circuit for the energy and its gradient (adjoint
// method), then moves the parameters against the gradient. The energy falls
// towards the ground-state energy -sqrt(1 + 1) = -1.41421.

#include <cmath>
#include <cstdio>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Operators/Hamiltonian.h"
#include "Variational/VariationalGateMakers.h"
#include "Variational/VariationalQuantumCircuit.h"

int main()
{
    using namespace Tavrin3;
    using Index = std::vector<uint64_t>;

    // Parameters: 2 layers x 2 qubits.
    VariationalQuantumCircuit ansatz;
    ansatz.set_Param({2, 2}, {"layer", "qubit"});
    for (uint64_t layer = 0; layer < 2; ++layer) {
        for (uint64_t q = 0; q < 2; ++q)
            ansatz << RY(q, ansatz.Param(Index{layer, q}));
        ansatz << CNOT(0, 1);
    }
    std::printf("Ansatz:\n");
    ansatz.display_ansatz();

    const Hamiltonian h(std::vector<std::string>{"Z0 Z1", "X0", "X1"},
                        std::vector<std::complex<double>>{{1.0, 0.0}, {0.5, 0.0}, {0.5, 0.0}});

    std::vector<double> theta{0.1, -0.2, 0.3, 0.05};
    const double step = 0.2;
    double first = 0.0;
    double energy = 0.0;
    for (int iteration = 0; iteration <= 60; ++iteration) {
        const auto result = ansatz.get_gradients_and_expectation(theta.data(), h, ADJOINT_DIFF);
        energy = result.expectation_val();
        if (iteration == 0)
            first = energy;
        if (iteration % 10 == 0)
            std::printf("step %2d  energy % .6f  |gradient| %.2e\n", iteration, energy,
                        std::sqrt([&] {
                            double s = 0;
                            for (double g : result.gradients())
                                s += g * g;
                            return s;
                        }()));
        for (std::size_t i = 0; i < theta.size(); ++i)
            theta[i] -= step * result.gradients()[i];
    }

    // The same energy from the generated circuit, the road without gradients.
    const OstrevanResultOld circuits = ansatz.apply_params(theta.data(), {2, 2});
    OstrevanResultOld evaluated = circuits;
    const double check = evaluated.expval_hamiltonian(h, 1, NoiseModel(), 1, "CPU").at(0);
    std::printf("final energy % .6f (generated circuit: % .6f), ground state %.6f\n", energy, check,
                -std::sqrt(2.0));
    if (!(energy < first)) {
        std::printf("the energy did not decrease\n");
        return 1;
    }
    return 0;
}
