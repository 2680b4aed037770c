#pragma once
/// The process-wide pass objects of the transpiler and its default pass list.

#include <functional>
#include <vector>

#include "Transpiler/BasicTranslationPass.h"
#include "Transpiler/InitPass.h"
#include "Transpiler/LayoutPass.h"
#include "Transpiler/OptimizationPass.h"
#include "Transpiler/RoutingPass.h"
#include "Transpiler/SchedulingPass.h"
#include "Transpiler/TranspilationPass.h"

namespace Tavrin3 {

/// Holds the default passes, built once when the library loads and shared by
/// every default transpiler. The passes keep no state between runs, so
/// sharing them between threads is safe.
class DefaultTranspilationPasses {
public:
    DefaultTranspilationPasses() = default;
    virtual ~DefaultTranspilationPasses() = default;

    /// References to, in this order: the init, pre-optimisation, layout,
    /// routing and post-optimisation passes.
    std::vector<std::reference_wrapper<TranspilationPass>> get_transpilation_passes() const;

    // In building order. The translation and scheduling passes are not in
    // the default list.
    static InitPass m_init_pass;
    static LayoutPass m_layout_pass;
    static RoutingPass m_routing_pass;
    static BasicTranslationPass m_translation_pass;
    static OptimizationPass m_pre_optimization_pass;
    static OptimizationPass m_post_optimization_pass;
    static SchedulingPass m_scheduling_pass;
};

} // namespace Tavrin3
