#pragma once
// The ostrevan module's classes, one registration function each, called by
// the module's init in the fixed class order (the order decides how other
// classes are named in signature texts).

#include <string>

#include <pybind11/pybind11.h>

namespace Tavrin3::Ostrevan {

void bind_parameter(pybind11::module_& m);
void bind_res_gradients(pybind11::module_& m);
void bind_res_n_gradients(pybind11::module_& m);
void bind_diff_method(pybind11::module_& m);
void bind_res_gradients_and_expectation(pybind11::module_& m);
void bind_res_n_gradients_and_expectation(pybind11::module_& m);
void bind_ostrevan(pybind11::module_& m);
void bind_otr_result(pybind11::module_& m);
void bind_param_expression(pybind11::module_& m);

/// A method docstring in the module's layout: a line feed, the lines given,
/// a line feed and twelve blanks.
inline std::string doc(const std::string& lines)
{
    return "\n" + lines + "\n            ";
}

} // namespace Tavrin3::Ostrevan
