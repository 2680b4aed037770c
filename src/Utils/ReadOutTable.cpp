/*
 * Checks a readout table: it must have two rows of two probabilities, each in [0, 1] and summing
 * to 1 within kReadOutRowTolerance. The first fault found is returned.
 */
#include "Utils/ReadOutTable.h"

#include <cmath>

namespace Tavrin3::Utils {

ReadOutTableFault read_out_table_fault(const std::vector<std::vector<double>>& table)
{
    if (table.size() != 2)
        return ReadOutTableFault::RowCount;
    for (const auto& row : table) {
        if (row.size() != 2)
            return ReadOutTableFault::Row;
        // The negated range test also rejects NaN, since every comparison with NaN is false.
        for (double p : row)
            if (!(p >= 0.0 && p <= 1.0))
                return ReadOutTableFault::Row;
        if (!(std::abs(row[0] + row[1] - 1.0) < kReadOutRowTolerance))
            return ReadOutTableFault::Row;
    }
    return ReadOutTableFault::None;
}

} // namespace Tavrin3::Utils
