// Sorting a list by a click on a column's heading. The first click on a column sorts its rows
// ascending, each further click on it reverses the order; the rows stand in the order they were
// filled until the first click. Rows move with all their cells and data, so a row keeps the
// printer (and the batch table slot) it was filled with: the pages follow their remembered row.
#pragma once

#include <string>
#include <vector>

namespace qvx::core {

/// How a column's texts compare: as text (ASCII letters without regard to case), or as IPv4
/// addresses by number (texts that are no address after all addresses, as text).
enum class ColumnOrder { Text, Address };

/// The order of a printer list's column: the address column by number, the others as text.
ColumnOrder printerColumnOrder(int column);

/// Whether a row whose text is `a` goes before one whose text is `b`. An address text may carry a
/// mark after it (a space or a non-ASCII character on): it sorts by its address.
bool sortsBefore(ColumnOrder order, const std::string& a, const std::string& b);

/// The column a list is sorted by (-1: none, the rows stand as filled) and its direction.
struct ListSort {
    int column = -1;
    bool descending = false;
    friend bool operator==(const ListSort&, const ListSort&) = default;
};

/// The sort after a click on `column`'s heading: ascending for a new column, reversed for the
/// column already sorted by.
ListSort nextSort(ListSort current, int column);

/// Where each row stands after sorting: `texts[r]` is row r's text in the sorted column, and the
/// result's element r is row r's new position. Rows that compare equal keep their order.
std::vector<int> sortedPositions(const std::vector<std::string>& texts, ColumnOrder order, bool descending);

/// `addresses` in the order of their numbers (texts that are no address last, as text).
std::vector<std::string> sortedByAddress(std::vector<std::string> addresses);

/// The row that `row` became in a sort that moved the rows to `positions`; a row outside the
/// list (-1 for none) stays as it was.
int rowAfterSort(int row, const std::vector<int>& positions);

}  // namespace qvx::core
