/*
 * Collects binding functions through static BindingRegistrar objects and calls them on the module
 * when Python imports it. Each registrar appends one entry to a single function-local vector.
 * run_bindings sorts a copy of that vector by order, then by name, and calls each function in
 * turn.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "tavrin3/Bindings.h"

namespace Tavrin3::Python {

namespace {
struct Entry {
    int order;
    std::string name;
    BindFunction fn;
};

std::vector<Entry>& registry()
{
    // A function-local static exists before first use, so registrars constructed during static
    // initialisation in other files never append to a vector that is not yet built.
    static std::vector<Entry> entries;
    return entries;
}
} // namespace

BindingRegistrar::BindingRegistrar(int order, const char* name, BindFunction fn)
{
    registry().push_back({order, name, fn});
}

void run_bindings(pybind11::module_& m)
{
    // Sorting a copy leaves the registry in registration order.
    auto entries = registry();
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) {
                         // Ties on order are broken by name, so the call order does not depend on
                         // the link order of static initialisers; for example order 1 "a" runs
                         // before order 1 "b".
                         return a.order != b.order ? a.order < b.order : a.name < b.name;
                     });
    for (const auto& e : entries)
        e.fn(m);
}

} // namespace Tavrin3::Python

PYBIND11_MODULE(tavrin3, m)
{
    m.doc() = "Tavrin3 quantum-circuit library: gates, circuits, programs and machines.";
    Tavrin3::Python::run_bindings(m);
}
