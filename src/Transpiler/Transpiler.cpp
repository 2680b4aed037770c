#include "Transpiler/Transpiler.h"

namespace Tavrin3 {

QProg Transpiler::transpile(const QProg& prog, const std::vector<std::vector<int>>&,
                            const std::unordered_map<int, int>&, int, const std::vector<std::string>&) const
{
    return prog;
}

} // namespace Tavrin3
