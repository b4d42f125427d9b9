#pragma once

// afUnit, the settings dialog "Доп. настройки": the network's ties and
// failure rates, in the connection matrix's grid for a ten-node network and
// in tables of nodes and ties for any other, beside its diagram.
#include <QDialog>
#include <QTableWidget>

#include <functional>
#include <optional>
#include <vector>

#include "network.h"
#include "network_view.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QWidget;

namespace netrel::ui {

class TNetworkView;

// A table whose cell editor can be ended with its text kept in the cell.
class TEditTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    // Ends the cell editor, if one is open, keeping its text in the cell.
    void commit_editor();
};

// A grid of texts with its first row and column as headers, in which the
// text still being typed into a cell can be taken as that cell's text.
class TStringGrid : public TEditTable {
public:
    TStringGrid(int rows, int columns, QWidget* parent);

    QString cell_text(int row, int column) const;
    void set_cell_text(int row, int column, const QString& text);

    // Told each text that the user types into a cell's editor, before the
    // editor gives it to the cell.
    std::function<void(int row, int column, const QString& text)> on_typing;
};

// Where the settings dialog takes the network it shows from, and gives the
// one accepted by OK back to: its caller, the main window.
struct TSettingsSource {
    std::function<TNetwork()> network;
    std::function<std::optional<int>()> start;
    std::function<std::optional<int>()> end;
    std::function<std::optional<TNodePositions>()> positions;
    // Takes the network and the diagram's positions; refuses by throwing,
    // and then the dialog stays open.
    std::function<void(const TNetwork&, const std::optional<TNodePositions>&)> apply;
};

// The settings dialog. A ten-node network that a connection matrix
// describes is edited in the 10 × 10 grid, with the tie failure rate and the
// node failure rates; any other network in a table of nodes (name, rate)
// and one of ties (ends, own rate, one way), with nodes and ties added and
// removed. OK converts and checks everything before the caller gets
// anything, so a refusal leaves the network as it was.
class Tform_add_prop : public QDialog {
public:
    // Shows the source's network each time it opens, and gives it back by OK.
    Tform_add_prop(TSettingsSource source, QWidget* parent);
    // Whether the open dialog shows the node and tie tables, not the grid.
    bool shows_tables() const { return tables_shown_; }

    // The grid's page: the matrix and the node rates.
    QWidget* grid_page;
    TStringGrid* ConnectivityTable;
    TStringGrid* jfrTable;
    // The network as the grid holds it, beside the grid.
    TNetworkView* diagram;
    QLabel* Label12;
    QLineEdit* edit_frtie;
    QPushButton* Button1;  // OK, also Enter
    QPushButton* btn_cancel;  // stores nothing, also Escape

    QWidget* tables_page;
    QLabel* text_node_count;
    // Name, rate and repair rate (empty: none of its own); the vertical
    // header holds the numbers.
    TEditTable* nodeTable;
    // From, to, rate (empty: the shared one), one way, repair rate (empty:
    // none of its own).
    TEditTable* tieTable;
    QPushButton* add_node;
    QPushButton* remove_node;
    QPushButton* add_tie;
    QPushButton* remove_tie;

    void FormShow();
    void Button1Click();
    // The tables' buttons: a node is added at the end; removing the current
    // node removes its ties and renumbers the nodes after it.
    void add_nodeClick();
    void remove_nodeClick();
    void add_tieClick();
    void remove_tieClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Draws the matrix that the grid's cells hold now, with the text being
    // typed in place of its cell's; a cell that is not a number is no tie.
    struct TTypedCell {
        int row;
        int column;
        QString text;
    };
    void show_grid_in_diagram(const std::optional<TTypedCell>& typed = std::nullopt);

    void create_tables_page();
    void fill_tables(const TNetwork& network, const std::optional<TNodePositions>& positions);
    void add_tie_row(int from, int to, const std::optional<double>& rate, bool one_way,
                     const std::optional<double>& repair_rate);
    void show_node_count();
    // The diagram of what the tables hold now; a cell that is not a number
    // leaves its tie out.
    void show_tables_in_diagram();
    // The network the tables hold, or the first problem, with the focus put
    // on its cell.
    TNetwork network_from_tables();
    void keep_dragged_positions();
    void resize_for(bool tables);
    void place_over_parent();

    TSettingsSource source_;
    bool tables_shown_ = false;
    bool sized_ = false;
    bool filling_ = false;
    // The places of the tables' nodes, by row, since the tables show none.
    std::vector<std::optional<TPlace>> places_;
    TNodePositions table_positions_;
};

}  // namespace netrel::ui
