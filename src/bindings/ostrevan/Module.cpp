// The ostrevan module: the variational front over the library. The companion
// module tavrin3 is imported first, so the library's general classes (gates,
// circuits, parametric gates, operators, noise models) are in the shared type
// registry before any of this module's signatures are composed, and a program
// that imports only ostrevan works.

#include <pybind11/pybind11.h>

#include "ostrevan/Classes.h"

PYBIND11_MODULE(ostrevan, m)
{
    pybind11::module_::import("tavrin3");
    using namespace Tavrin3::Ostrevan;
    bind_parameter(m);
    bind_res_gradients(m);
    bind_res_n_gradients(m);
    bind_diff_method(m);
    bind_res_gradients_and_expectation(m);
    bind_res_n_gradients_and_expectation(m);
    bind_ostrevan(m);
    bind_otr_result(m);
    bind_param_expression(m);
}
