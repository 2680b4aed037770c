#include "tavrin3/Bindings.h"

PYBIND11_MODULE(tavrin3, m)
{
    m.doc() = "Tavrin3 quantum-circuit library: gates, circuits, programs and machines.";
    Tavrin3::Python::bind_gates(m);
}
