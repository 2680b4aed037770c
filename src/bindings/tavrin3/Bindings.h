#pragma once
// Registration entry points of the companion module, one per family of classes.

#include <pybind11/pybind11.h>

namespace Tavrin3::Python {

void bind_gates(pybind11::module_& m);

} // namespace Tavrin3::Python
