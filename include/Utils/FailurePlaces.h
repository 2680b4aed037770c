#pragma once
/// The places that the system's own failure texts name: file, line and
/// function of the failure line are fixed there, whatever source file and
/// line the raising statement sits in. Every other raiser names its own place
/// with TAVRIN_FAIL (Utils/Failure.h).

namespace Tavrin3 {

/// File (as written in the line, before get_file_name), line and function.
struct FailurePlace {
    // Kept whole here; get_file_name cuts it to the text after the last '/', so
    // kGateMatrixNotExpanded prints as "QGate.cpp". Paths written without an extension, such as
    // "src/Core/QuantumCircuit/QCircuit", print as "QCircuit".
    const char* path;
    // Written into the failure line as it stands. Nothing compares it with the position of the
    // statement that raises.
    int line;
    // Printed third in the line. It need not be unique, so two places may share it.
    const char* function;
};

namespace FailurePlaces {

// Gates and their matrices.
inline constexpr FailurePlace kGateFactoryImplement{"include/Core/QuantumCircuit/QuantumGate/QGateFactory.h", 16,
                                                    "implement"};
// Same file as kGateMatrixExpanded; the two differ in both line and function text.
inline constexpr FailurePlace kGateMatrixNotExpanded{"src/Core/QuantumCircuit/QuantumGate/QGate.cpp", 193,
                                                     "matrix_not_expanded"};
inline constexpr FailurePlace kGateMatrixExpanded{"src/Core/QuantumCircuit/QuantumGate/QGate.cpp", 267,
                                                  "matrix_expanded"};
inline constexpr FailurePlace kOracleMatrix{"include/Core/QuantumCircuit/QuantumGate/QGate.h", 473, "Oracle"};
// Shares file and function with kUnitaryMatrixOneAngle; only the line separates their failure
// texts.
inline constexpr FailurePlace kUnitaryMatrixKind{"src/Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.cpp",
                                                 491, "get_unitary_matrix"};
inline constexpr FailurePlace kUnitaryMatrixOneAngle{
    "src/Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.cpp", 476, "get_unitary_matrix"};
// A separate function text, so order failures read differently from the two get_unitary_matrix
// places.
inline constexpr FailurePlace kUnitaryMatrixOrderKind{
    "src/Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.cpp", 406, "get_unitary_matrix_order"};
inline constexpr FailurePlace kControlledUnitaryNotSquare{
    "src/Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.cpp", 71, "get_multi_controlled_unitary"};

// Circuits, programs and their traversal.
inline constexpr FailurePlace kRegisterSize{"include/Core/QuantumCircuit/QuantumRegister", 110, "QuantumRegister"};
inline constexpr FailurePlace kCircuitRemapQubits{"src/Core/QuantumCircuit/QCircuit", 577, "remap"};
// The qubit and classical-bit refusals of remap share path and function; the lines differ by two.
inline constexpr FailurePlace kProgRemapQubits{"src/Core/QuantumCircuit/QProg", 1016, "remap"};
inline constexpr FailurePlace kProgRemapCBits{"src/Core/QuantumCircuit/QProg", 1018, "remap"};
// The processor places use paths without an extension, so their lines show "QProgProcessor".
inline constexpr FailurePlace kProcessorGate{"src/Core/QuantumCircuit/QProgProcessor", 20, "process_gate"};
inline constexpr FailurePlace kProcessorKarus{"src/Core/QuantumCircuit/QProgProcessor", 26, "process_karus"};
inline constexpr FailurePlace kProcessorMeasure{"src/Core/QuantumCircuit/QProgProcessor", 32, "process_measure"};
inline constexpr FailurePlace kProcessorCBitValues{"src/Core/QuantumCircuit/QProgProcessor", 37, "get_cbit_vals"};
// The only processor place whose path lies under include/, though after get_file_name it prints
// the same last component as the others.
inline constexpr FailurePlace kProcessorInvalidNode{"include/Core/QuantumCircuit/QProgProcessor", 49, "operator()"};

// Noise.
inline constexpr FailurePlace kNoiseModelGateType{"src/Core/Noise/NoiseModel.cpp", 70, "add_quantum_error"};
inline constexpr FailurePlace kNoiseModelReadOutArgs{"src/Core/Noise/NoiseModel.cpp", 130, "add_read_out_error"};
inline constexpr FailurePlace kNoiseModelReadOutQubit{"src/Core/Noise/NoiseModel.cpp", 137, "add_read_out_error"};
inline constexpr FailurePlace kQuantumErrorOps{"src/Core/Noise/QuantumError.cpp", 188, "QuantumError"};
inline constexpr FailurePlace kQuantumErrorTensor{"src/Core/Noise/QuantumError.cpp", 214, "tensor"};
inline constexpr FailurePlace kQuantumErrorTensorInPlace{"src/Core/Noise/QuantumError.cpp", 232, "tensor_inplace"};
// The three error_circuit places differ only in line: Kraus errors, two-qubit errors and the qubit
// check.
inline constexpr FailurePlace kErrorCircuitKarus{"src/Core/Noise/QuantumError.cpp", 278, "error_circuit"};
inline constexpr FailurePlace kErrorCircuitTwoQubits{"src/Core/Noise/QuantumError.cpp", 296, "error_circuit"};
inline constexpr FailurePlace kErrorCircuitQubits{"src/Core/Noise/QuantumError.cpp", 315, "error_circuit"};

// Machines and results.
inline constexpr FailurePlace kVisitorRepeatedQubits{"src/Core/QuantumMachine/QuantumState", 37, "process_gate"};
// Shares function and path with kVisitorRepeatedQubits; the lines differ by five.
inline constexpr FailurePlace kVisitorNoQubit{"src/Core/QuantumMachine/QuantumState", 42, "process_gate"};
inline constexpr FailurePlace kResultProbDict{"src/Core/QuantumMachine/QResult.cpp", 20, "get_prob_dict"};
inline constexpr FailurePlace kResultProbList{"src/Core/QuantumMachine/QResult.cpp", 88, "get_prob_list"};
// The MPS places share one path without an extension, each with its own function.
inline constexpr FailurePlace kMPSInitState{"src/Core/QuantumMachine/MPSQVM/QStateMPS", 342, "init_state"};
inline constexpr FailurePlace kMPSInitMatrixState{"src/Core/QuantumMachine/MPSQVM/QStateMPS", 401,
                                                  "init_matrix_state"};
inline constexpr FailurePlace kMPSInsert{"src/Core/QuantumMachine/MPSQVM/QStateMPS", 54, "insert"};
inline constexpr FailurePlace kMPSExpectationValue{"src/Core/QuantumMachine/MPSQVM/QStateMPS", 1264,
                                                   "get_expectation_value"};
inline constexpr FailurePlace kMPSDecompose{"src/Core/QuantumMachine/MPSQVM/MPSTensor", 124, "decompose"};

// Unitary synthesis.
inline constexpr FailurePlace kUcInvalidMatrix{"src/Utils/UniformlyControlledGates", 227, "uc_decomposition"};
// Same path as kUcInvalidMatrix, different function; diagonal_decomposition refusals report here.
inline constexpr FailurePlace kDiagonalValue{"src/Utils/UniformlyControlledGates", 169, "diagonal_decomposition"};
inline constexpr FailurePlace kCosineSineFail{"src/Transpiler/Decomposition", 433, "_cosine_sine_decomposition"};
inline constexpr FailurePlace kDemultiplexMode{"src/Transpiler/Decomposition", 459, "_demultiplex"};
inline constexpr FailurePlace kDemultiplexFail{"src/Transpiler/Decomposition", 560, "_qs_demultiplex"};
// Listed after the demultiplex places though its line is smaller; order in this list has no effect
// on output.
inline constexpr FailurePlace kIsometryScheme{"src/Transpiler/Decomposition", 242, "decompose"};

// Drawing.
inline constexpr FailurePlace kPictureFileWrite{"src/Visualization/DrawText", 58, "write"};

} // namespace FailurePlaces

} // namespace Tavrin3
