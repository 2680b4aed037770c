#pragma once
// Registration of the companion module's classes and functions.
//
// Each binding source registers itself with a static TAVRIN3_BINDING(order, fn)
// line, so adding a family of classes touches no shared file. Families are
// bound in ascending order: a family whose default arguments or signatures
// name another family's classes must come after it.

#include <pybind11/pybind11.h>

namespace Tavrin3::Python {

using BindFunction = void (*)(pybind11::module_&);

/// Orders used by the families; leave gaps for later ones.
enum BindOrder : int {
    kBindGates = 100,
    kBindMatrices = 150,
    kBindCircuits = 200,
    kBindPrograms = 300,
    kBindNoise = 400,
    kBindMachines = 500,
    kBindOperators = 600,
    kBindVariational = 700,
    kBindTranspiler = 800,
};

struct BindingRegistrar {
    BindingRegistrar(int order, const char* name, BindFunction fn);
};

/// Runs every registered binding in order; called once from the module's init.
void run_bindings(pybind11::module_& m);

} // namespace Tavrin3::Python

#define TAVRIN3_BINDING_CAT2(a, b) a##b
#define TAVRIN3_BINDING_CAT(a, b) TAVRIN3_BINDING_CAT2(a, b)
/// Registers `fn` (void(pybind11::module_&)) to run at module init with the given order.
#define TAVRIN3_BINDING(order, fn)                                                                 \
    static const ::Tavrin3::Python::BindingRegistrar TAVRIN3_BINDING_CAT(tavrin3_binding_,         \
                                                                         __LINE__)(order, #fn, fn)
