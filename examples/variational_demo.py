"""A variational circuit in Python: an ansatz over a parameter array, a batch of
parameter sets in one call, expectation values with and without noise, and a few
gradient-descent steps that lower the energy."""

import numpy as np

import ostrevan
import tavrin3 as t

# Two layers of RY rotations on three qubits with a CNOT ladder between them.
ansatz = ostrevan.Ostrevan()
ansatz.set_Param([2, 3], ["layer", "qubit"])
for layer in range(2):
    for q in range(3):
        ansatz << t.RY(q, ansatz.Param([layer, q]))
    ansatz << t.CNOT(0, 1) << t.CNOT(1, 2)
print("ansatz:")
ansatz.display_ansatz()

hamiltonian = t.Hamiltonian(t.PauliOperator({"Z0 Z1": 1.0, "Z1 Z2": 1.0, "X0": 0.5, "X2": 0.5}))

# One call turns a batch of four parameter sets into four circuits.
rng = np.random.default_rng(11)
batch = rng.uniform(-np.pi, np.pi, (4, 2, 3))
circuits = ansatz(batch)
print("exact energies of the batch:", np.round(circuits.expval_hamiltonian(hamiltonian), 4))

noise = t.NoiseModel()
noise.add_all_qubit_quantum_error(t.depolarizing_error(0.02), t.GateType.CNOT_GATE)
print("energies under CNOT noise (2000 shots):",
      np.round(circuits.expval_hamiltonian(hamiltonian, 2000, noise), 4))

# Gradient descent on one parameter set, gradients by the adjoint method.
values = batch[0].reshape(-1)
for step in range(8):
    energy, gradients = ansatz.get_gradients_and_expectation(values, hamiltonian, ostrevan.ADJOINT_DIFF).data()
    print(f"step {step}: energy {energy:+.6f}")
    values = values - 0.2 * np.asarray(gradients)
