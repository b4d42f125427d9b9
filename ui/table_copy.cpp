// Copying a table's rows on Ctrl+C.
#include "table_copy.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStringList>
#include <QTableWidget>

#include <set>

namespace netrel::ui {

namespace {

QString cell_text(const QTableWidgetItem* item) {
    if (item == nullptr) return {};
    // A cell that was never given a check state returns an invalid variant here, so only check
    // boxes are written as words.
    if (item->data(Qt::CheckStateRole).isValid())
        return item->checkState() == Qt::Checked ? QStringLiteral("да") : QStringLiteral("нет");
    // A short figure keeps its whole value in the tooltip.
    const QString whole = item->toolTip();
    return whole.isEmpty() ? item->text() : whole;
}

// The model is asked rather than the header item, which is null for a section without one; the
// model then gives the section number counted from 1.
QString header_text(const QTableWidget& table, Qt::Orientation orientation, int section) {
    return table.model()->headerData(section, orientation, Qt::DisplayRole).toString();
}

// The rows of one table, taken by their own filter.
class RowCopier : public QObject {
public:
    // The table is the parent, so the copier is destroyed with it and needs no other owner.
    explicit RowCopier(QTableWidget* table) : QObject(table), table_(table) { table->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Qt sends ShortcutOverride ahead of the key press; accepting it makes the key arrive as a
        // plain KeyPress. The copy is made only on the second event, so one press copies once.
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->matches(QKeySequence::Copy)) return false;
        // Taken here rather than by a shortcut of the window or the view's
        // own copy of one cell.
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            const QString text = selected_rows_text(*table_);
            // With nothing selected the clipboard keeps what it had.
            if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
        }
        return true;
    }

private:
    QTableWidget* table_;
};

}  // namespace

QString selected_rows_text(const QTableWidget& table) {
    // The set drops repeats and sorts: selected cells in rows 3, 1 and 3 give rows 1 and 3.
    std::set<int> rows;
    for (const QModelIndex& index : table.selectionModel()->selectedIndexes()) rows.insert(index.row());
    if (rows.empty()) return {};
    const bool numbered = !table.verticalHeader()->isHidden();
    QStringList header;
    // The extra column goes into the header and into each row below under the same condition, so
    // the columns stay aligned.
    if (numbered) header << QStringLiteral("№");
    for (int column = 0; column < table.columnCount(); ++column) header << header_text(table, Qt::Horizontal, column);
    QStringList lines{header.join(u'\t')};
    for (const int row : rows) {
        QStringList cells;
        if (numbered) cells << header_text(table, Qt::Vertical, row);
        for (int column = 0; column < table.columnCount(); ++column) cells << cell_text(table.item(row, column));
        lines << cells.join(u'\t');
    }
    return lines.join(u'\n') + u'\n';
}

void copy_rows_on_ctrl_c(QTableWidget* table) { new RowCopier(table); }

}  // namespace netrel::ui
