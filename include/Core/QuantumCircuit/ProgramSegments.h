#pragma once
/// The walk over an ordinary program that cuts it at branch programs and Kraus operations.

#include <variant>
#include <vector>

#include "Core/QuantumCircuit/Karus.h"
#include "Core/QuantumCircuit/QProg.h"

namespace Tavrin3 {

/// Hands `operations` on in order: each maximal stretch of other operations
/// (gates, circuits, measurements) to `stretch` as a program of its own, each
/// branch or loop program to `branch`, each Kraus operation to `kraus`.
template <class Stretch, class Branch, class Kraus>
void for_each_segment(const std::vector<ProgOperation>& operations, Stretch&& stretch, Branch&& branch, Kraus&& kraus)
{
    QProg segment;
    bool pending = false;
    const auto flush = [&] {
        if (!pending)
            return;
        stretch(static_cast<const QProg&>(segment));
        segment = QProg();
        pending = false;
    };
    for (const ProgOperation& op : operations) {
        if (const QProg* body = std::get_if<QProg>(&op)) {
            flush();
            branch(*body);
        } else if (std::holds_alternative<Karus>(op)) {
            flush();
            kraus(op);
        } else {
            std::visit([&segment](const auto& operation) { segment << operation; }, op);
            pending = true;
        }
    }
    flush();
}

} // namespace Tavrin3
