#pragma once

// Copying a table's rows, as a desktop tool's tables do on Ctrl+C.
#include <QString>

class QTableWidget;

namespace netrel::ui {

// The rows of a table that hold a selected cell, in their order, as
// tab-separated text with the header row first (the row numbers as a first
// column where the table shows them): each cell's whole value, its tooltip
// where the cell shows a short one, a check box as "да" or "нет".
QString selected_rows_text(const QTableWidget& table);

// The copy keys of the platform (Ctrl+C) put those rows on the clipboard.
void copy_rows_on_ctrl_c(QTableWidget* table);

}  // namespace netrel::ui
