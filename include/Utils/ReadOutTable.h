#pragma once
/// The shape check of a measurement's read-out table: two rows, each the
/// probabilities of reporting 0 and 1 for one measured outcome.

#include <vector>

namespace Tavrin3::Utils {

/// What is wrong with a read-out table, if anything.
enum class ReadOutTableFault {
    None,     ///< 2 x 2, entries in [0, 1], each row summing to 1 within 1e-6
    RowCount, ///< not exactly two rows
    Row,      ///< a row without exactly two entries in [0, 1] summing to 1
};

/// Tolerance on the sum of a row.
inline constexpr double kReadOutRowTolerance = 1e-6;

/// Checks a read-out table; NaN entries are faults.
ReadOutTableFault read_out_table_fault(const std::vector<std::vector<double>>& table);

} // namespace Tavrin3::Utils
