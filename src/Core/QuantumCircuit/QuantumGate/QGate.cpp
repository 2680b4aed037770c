#include "Core/QuantumCircuit/QuantumGate/QGate.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

// Whole part of log2 of a dimension; an empty dimension counts as 0.
long whole_log2(Eigen::Index size)
{
    if (size <= 0)
        return 0;
    return static_cast<long>(std::trunc(std::log2(static_cast<double>(size))));
}

} // namespace

QGate::QGate(GateType type, Qubits qubits, const GateParams& params)
    : QGate(type, std::move(qubits), Qubits{}, params)
{
}

QGate::QGate(GateType type, Qubits targets, Qubits controls, const GateParams& params)
{
    m_name = gate_type_name(type);
    m_node_kind = 0;
    m_targets = std::move(targets);
    m_controls = std::move(controls);
    m_gate_type = type;
    m_parameters = params;
}

QGate::QGate(const Eigen::MatrixXcd& matrix, Qubits qubits)
{
    m_name = gate_type_name(ORACLE_GATE);
    m_node_kind = 0;
    m_targets = std::move(qubits);
    m_gate_type = ORACLE_GATE;
    m_matrix = matrix;
    const long rows = whole_log2(m_matrix.rows());
    const long cols = whole_log2(m_matrix.cols());
    if (rows != cols || rows != static_cast<long>(m_targets.size()))
        report_failure(__FILE__, __LINE__, "QGate", "Oracle gate arg error.");
}

Qubits QGate::qubits() const
{
    Qubits all = m_controls;
    all.insert(all.end(), m_targets.begin(), m_targets.end());
    return all;
}

QGate QGate::dagger() const
{
    QGate copy(*this);
    copy.m_dagger = !copy.m_dagger;
    return copy;
}

QGate& QGate::dagger_in_place()
{
    m_dagger = !m_dagger;
    return *this;
}

void QGate::refuse_control_if_unsupported() const
{
    if (static_cast<int32_t>(m_gate_type) >= static_cast<int32_t>(BARRIER_GATE))
        throw std::runtime_error(fmt::format("Gate {} not support control.", m_name));
}

QGate QGate::control(const Qubits& controls) const
{
    refuse_control_if_unsupported();
    QGate copy(*this);
    copy.m_controls = controls;
    return copy;
}

QGate& QGate::control_in_place(const Qubits& controls)
{
    refuse_control_if_unsupported();
    m_controls = controls;
    return *this;
}

QGate QGate::add_control(uint64_t qubit) const
{
    refuse_control_if_unsupported();
    QGate copy(*this);
    copy.add_control_in_place(qubit);
    return copy;
}

QGate& QGate::add_control_in_place(uint64_t qubit)
{
    if (std::find(m_controls.begin(), m_controls.end(), qubit) == m_controls.end())
        m_controls.push_back(qubit);
    return *this;
}

QGate& QGate::add_control_in_place(const Qubits& qubits)
{
    for (auto q : qubits)
        add_control_in_place(q);
    return *this;
}

QGate QGate::control(uint64_t qubit) const
{
    // A gate without targets has nothing the control could collide with.
    if (!m_targets.empty() && m_targets.front() == qubit)
        throw std::runtime_error("Control error!!!!");
    QGate copy(*this);
    copy.m_controls = Qubits{qubit};
    return copy;
}

} // namespace Tavrin3
