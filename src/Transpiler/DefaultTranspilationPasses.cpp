/*
 * Defines the shared static pass objects and hands out references to them in running order: init,
 * pre-optimization, layout, routing and post-optimization. The translation and scheduling passes
 * are built here too but are not in the returned list.
 */
#include "Transpiler/DefaultTranspilationPasses.h"

namespace Tavrin3 {

// Built when the library loads, in this order; nothing reads them during
// static initialisation.
InitPass DefaultTranspilationPasses::m_init_pass("default", 1);
LayoutPass DefaultTranspilationPasses::m_layout_pass("default", 1);
RoutingPass DefaultTranspilationPasses::m_routing_pass("default", 1);
BasicTranslationPass DefaultTranspilationPasses::m_translation_pass("default", 1);
OptimizationPass DefaultTranspilationPasses::m_pre_optimization_pass("pre", 1);
OptimizationPass DefaultTranspilationPasses::m_post_optimization_pass("post", 1);
SchedulingPass DefaultTranspilationPasses::m_scheduling_pass("default", 1);

std::vector<std::reference_wrapper<TranspilationPass>> DefaultTranspilationPasses::get_transpilation_passes() const
{
    return {m_init_pass, m_pre_optimization_pass, m_layout_pass, m_routing_pass, m_post_optimization_pass};
}

} // namespace Tavrin3
