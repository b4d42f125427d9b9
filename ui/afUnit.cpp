// afUnit, the settings dialog "Доп. настройки": the network's ties and
// failure rates, in the connection matrix's grid for a ten-node network and
// in tables of nodes and ties for any other, beside its diagram.
#include "afUnit.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>

#include "error_box.h"
#include "form_style.h"
#include "model_error.h"
#include "network_file.h"
#include "network_view.h"
#include "network.h"
#include "number_text.h"
#include "trials.h"

namespace netrel::ui {

namespace {

constexpr int kCellSize = 20;

// A node's rate as typed; one that the model would refuse is refused here,
// with the model's message, before anything is stored.
double node_rate_of(int node, const QString& text) {
    const double rate = real_of(text);
    check_node_rate(node, rate);
    return rate;
}

// The dialog's sizes: the grid's layout with the diagram at its right, and
// the tables' with a larger diagram for larger networks.
constexpr QSize kGridSize(600, 260);
constexpr QSize kTablesSize(820, 480);

enum TieColumn { kTieFrom, kTieTo, kTieRate, kTieOneWay };

QTableWidgetItem* text_item(const QString& text) { return new QTableWidgetItem(text); }

QTableWidgetItem* one_way_item(bool one_way) {
    auto* item = new QTableWidgetItem();
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(one_way ? Qt::Checked : Qt::Unchecked);
    return item;
}

QString item_text(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// Puts the focus on a table's cell and ends the command with the problem.
[[noreturn]] void refuse_at(QTableWidget* table, int row, int column, const std::string& message) {
    table->setCurrentCell(row, column);
    table->setFocus();
    throw ModelError(message);
}

int integer_or_zero(const QString& text) {
    try {
        return integer_of(text);
    } catch (...) {
        return 0;
    }
}

// The grid's cell editor, which tells the grid what is typed into it.
class TypingDelegate : public QStyledItemDelegate {
public:
    explicit TypingDelegate(TStringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            const int row = index.row();
            const int column = index.column();
            connect(line, &QLineEdit::textEdited, this, [grid = grid_, row, column](const QString& text) {
                if (grid->on_typing) grid->on_typing(row, column, text);
            });
        }
        return editor;
    }

private:
    TStringGrid* grid_;
};

}  // namespace

TStringGrid::TStringGrid(int rows, int columns, QWidget* parent) : TEditTable(rows, columns, parent) {
    setItemDelegate(new TypingDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setMinimumSectionSize(1);
        header->setDefaultSectionSize(kCellSize);
        header->setDefaultAlignment(Qt::AlignCenter);
        header->setHighlightSections(false);
        header->setSectionsClickable(false);
    }
    horizontalHeader()->setFixedHeight(kCellSize);
    verticalHeader()->setFixedWidth(kCellSize);
    // The cells share the whole inside of the grid, leaving no empty strip
    // at its right or bottom edge.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) setItem(r, c, new QTableWidgetItem());
    }
}

QString TStringGrid::cell_text(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

void TStringGrid::set_cell_text(int row, int column, const QString& text) { item(row, column)->setText(text); }

void TEditTable::commit_editor() {
    if (state() != QAbstractItemView::EditingState) return;
    for (QWidget* editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!editor->isVisible()) continue;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

Tform_add_prop::Tform_add_prop(TSettingsSource source, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      source_(std::move(source)) {
    setObjectName(QStringLiteral("form_add_prop"));
    // An empty title would show the program's name in its place.
    setWindowTitle(QStringLiteral(" "));
    setFont(form_font());
    // The grids' part keeps its layout; the diagram takes the right.
    setFixedSize(kGridSize);
    move(262, 142);

    // Row and column 0 of the matrix grid are its headers, the node numbers.
    ConnectivityTable = place(new TStringGrid(kNodes, kNodes, this), "ConnectivityTable", 0, 24, 234, 234);
    const auto edit_in_place =
        QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;
    ConnectivityTable->setEditTriggers(edit_in_place);

    jfrTable = place(new TStringGrid(kNodes, 1, this), "jfrTable", 236, 48, 105, 213);
    jfrTable->setEditTriggers(edit_in_place);
    jfrTable->horizontalHeader()->hide();
    // The number column is narrow so that a rate such as 6.77718E-5 shows
    // whole in the fonts at hand.
    jfrTable->verticalHeader()->setFixedWidth(32);

    Label12 = place(new QLabel(QStringLiteral("Интенсивность отказов связей:"), this), "Label12", 4, 4, 164, 13);
    edit_frtie = place(new QLineEdit(this), "edit_frtie", 172, 0, 61, 21);
    Button1 = place(new QPushButton(QStringLiteral("ОК"), this), "Button1", 240, 4, 101, 25);
    Button1->setAutoDefault(false);
    press_on_enter(Button1);

    diagram = place(new TNetworkView(this), "diagram", 344, 4, 252, 252);
    connect(ConnectivityTable, &QTableWidget::itemChanged, this, [this] { show_grid_in_diagram(); });
    ConnectivityTable->on_typing = [this](int row, int column, const QString& text) {
        show_grid_in_diagram(TTypedCell{row, column, text});
    };

    setTabOrder(ConnectivityTable, jfrTable);
    setTabOrder(jfrTable, edit_frtie);
    setTabOrder(edit_frtie, Button1);

    connect(Button1, &QPushButton::clicked, this, guarded(this, &Tform_add_prop::Button1Click));
    create_tables_page();
}

void Tform_add_prop::create_tables_page() {
    tables_page = new QWidget(this);
    tables_page->setObjectName(QStringLiteral("tables_page"));
    tables_page->setGeometry(0, 28, 420, kTablesSize.height() - 28);
    QWidget* page = tables_page;
    text_node_count = place(new QLabel(page), "text_node_count", 4, 4, 200, 16);
    nodeTable = place(new TEditTable(0, 2, page), "nodeTable", 0, 22, 416, 190);
    nodeTable->setHorizontalHeaderLabels({QStringLiteral("Название"), QStringLiteral("Интенсивность отказов")});
    add_node = place(new QPushButton(QStringLiteral("Добавить вершину"), page), "add_node", 0, 216, 130, 25);
    remove_node = place(new QPushButton(QStringLiteral("Удалить вершину"), page), "remove_node", 136, 216, 130, 25);
    tieTable = place(new TEditTable(0, 4, page), "tieTable", 0, 248, 416, 170);
    tieTable->setHorizontalHeaderLabels({QStringLiteral("Из"), QStringLiteral("В"),
                                         QStringLiteral("Интенсивность отказов"), QStringLiteral("Односторонняя")});
    tieTable->model()->setHeaderData(kTieRate, Qt::Horizontal,
                                     QStringLiteral("Пусто: интенсивность отказов связей, общая для всех"),
                                     Qt::ToolTipRole);
    tieTable->verticalHeader()->hide();
    add_tie = place(new QPushButton(QStringLiteral("Добавить связь"), page), "add_tie", 0, 422, 130, 25);
    remove_tie = place(new QPushButton(QStringLiteral("Удалить связь"), page), "remove_tie", 136, 422, 130, 25);
    for (TEditTable* table : {nodeTable, tieTable}) {
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setTabKeyNavigation(false);
        table->verticalHeader()->setDefaultSectionSize(18);
        table->horizontalHeader()->setStretchLastSection(true);
        table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
        connect(table, &QTableWidget::itemChanged, this, [this] {
            if (!filling_) show_tables_in_diagram();
        });
    }
    nodeTable->setColumnWidth(0, 200);
    for (int column = 0; column < 3; ++column) tieTable->setColumnWidth(column, column == kTieRate ? 150 : 70);
    connect(add_node, &QPushButton::clicked, this, guarded(this, &Tform_add_prop::add_nodeClick));
    connect(remove_node, &QPushButton::clicked, this, guarded(this, &Tform_add_prop::remove_nodeClick));
    connect(add_tie, &QPushButton::clicked, this, guarded(this, &Tform_add_prop::add_tieClick));
    connect(remove_tie, &QPushButton::clicked, this, guarded(this, &Tform_add_prop::remove_tieClick));
    tables_page->hide();
}

void Tform_add_prop::resize_for(bool tables) {
    tables_shown_ = tables;
    ConnectivityTable->setVisible(!tables);
    jfrTable->setVisible(!tables);
    tables_page->setVisible(tables);
    if (tables) {
        setFixedSize(kTablesSize);
        Button1->setGeometry(kTablesSize.width() - 105, 2, 101, 25);
        diagram->setGeometry(424, 32, kTablesSize.width() - 428, kTablesSize.height() - 36);
    } else {
        setFixedSize(kGridSize);
        Button1->setGeometry(240, 4, 101, 25);
        diagram->setGeometry(344, 4, 252, 252);
    }
}

void Tform_add_prop::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void Tform_add_prop::FormShow() {
    const TNetwork network = source_.network();
    const std::optional<int> start = source_.start();
    const std::optional<int> end = source_.end();
    const std::optional<TNodePositions> positions = source_.positions();
    // The grid holds only what a connection matrix says.
    const bool tables = !fits_version1(network);
    resize_for(tables);
    edit_frtie->setText(real_text(network.frtie));
    diagram->set_ends(start, end);
    if (tables) {
        fill_tables(network, positions);
        return;
    }
    const TMatrixNetwork shown = *network.matrix_network();
    for (int n = 0; n < kNodes; ++n) {
        const QString number = integer_text(n);
        ConnectivityTable->setHorizontalHeaderItem(n, new QTableWidgetItem(number));
        ConnectivityTable->setVerticalHeaderItem(n, new QTableWidgetItem(number));
        jfrTable->setVerticalHeaderItem(n, new QTableWidgetItem(number));
        jfrTable->set_cell_text(n, 0, real_text(shown.jfr[n]));
        for (int r = 0; r < kNodes; ++r)
            ConnectivityTable->set_cell_text(r, n, integer_text(shown.conn_matrix[cell(r, n)]));
    }
    diagram->set_positions(positions);
    show_grid_in_diagram();
}

void Tform_add_prop::show_grid_in_diagram(const std::optional<TTypedCell>& typed) {
    TConnMatrix shown{};
    for (int r = 0; r < kNodes; ++r) {
        for (int c = 0; c < kNodes; ++c) shown[cell(r, c)] = integer_or_zero(ConnectivityTable->cell_text(r, c));
    }
    if (typed) shown[cell(typed->row, typed->column)] = integer_or_zero(typed->text);
    diagram->set_matrix(shown);
}

void Tform_add_prop::Button1Click() {
    if (tables_shown_) {
        nodeTable->commit_editor();
        tieTable->commit_editor();
        const TNetwork network = network_from_tables();
        keep_dragged_positions();
        source_.apply(network, table_positions_);
        close();
        return;
    }
    ConnectivityTable->commit_editor();
    jfrTable->commit_editor();

    // Everything is converted before anything is stored: a bad cell or tie
    // rate leaves the network as it was and puts the focus where it is.
    TConnMatrix matrix{};
    for (int c = 0; c < kNodes; ++c) {
        for (int r = 0; r < kNodes; ++r) {
            try {
                matrix[cell(r, c)] = integer_of(ConnectivityTable->cell_text(r, c));
            } catch (...) {
                ConnectivityTable->setCurrentCell(r, c);
                ConnectivityTable->setFocus();
                throw;
            }
        }
    }
    double tie_rate = 0;
    try {
        tie_rate = real_of(edit_frtie->text());
    } catch (...) {
        edit_frtie->setFocus();
        edit_frtie->selectAll();
        throw;
    }
    std::array<double, kNodes> node_rates{};
    for (int n = 0; n < kNodes; ++n) {
        try {
            node_rates[n] = node_rate_of(n, jfrTable->cell_text(n, 0));
        } catch (...) {
            jfrTable->setCurrentCell(n, 0);
            jfrTable->setFocus();
            throw;
        }
    }

    source_.apply(TMatrixNetwork{matrix, node_rates, tie_rate}, diagram->positions());
    close();
}

void Tform_add_prop::fill_tables(const TNetwork& network, const std::optional<TNodePositions>& positions) {
    filling_ = true;
    nodeTable->setRowCount(0);
    nodeTable->setRowCount(network.n());
    places_.clear();
    for (int v = 0; v < network.n(); ++v) {
        const TNode& node = network.nodes[v];
        nodeTable->setItem(v, 0, text_item(QString::fromStdString(node.name)));
        nodeTable->setItem(v, 1, text_item(real_text(node.rate)));
        places_.push_back(node.place);
    }
    tieTable->setRowCount(0);
    for (const TTie& tie : network.ties) add_tie_row(tie.a, tie.b, tie.rate, tie.one_way);
    filling_ = false;
    table_positions_ = positions && static_cast<int>(positions->size()) == network.n() ? *positions
                                                                                        : default_positions(network);
    show_node_count();
    show_tables_in_diagram();
}

void Tform_add_prop::add_tie_row(int from, int to, const std::optional<double>& rate, bool one_way) {
    const int row = tieTable->rowCount();
    tieTable->insertRow(row);
    tieTable->setItem(row, kTieFrom, text_item(integer_text(from)));
    tieTable->setItem(row, kTieTo, text_item(integer_text(to)));
    tieTable->setItem(row, kTieRate, text_item(rate ? real_text(*rate) : QString()));
    tieTable->setItem(row, kTieOneWay, one_way_item(one_way));
}

void Tform_add_prop::show_node_count() {
    text_node_count->setText(QStringLiteral("Вершин: %1, связей: %2").arg(nodeTable->rowCount()).arg(tieTable->rowCount()));
    QStringList numbers;
    for (int v = 0; v < nodeTable->rowCount(); ++v) numbers << integer_text(v);
    nodeTable->setVerticalHeaderLabels(numbers);
}

void Tform_add_prop::keep_dragged_positions() {
    const std::optional<TNodePositions>& dragged = diagram->positions();
    if (dragged && dragged->size() == table_positions_.size()) table_positions_ = *dragged;
}

void Tform_add_prop::show_tables_in_diagram() {
    keep_dragged_positions();
    TNetwork shown;
    const int n = nodeTable->rowCount();
    shown.nodes.resize(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) {
        shown.nodes[v].name = item_text(nodeTable, v, 0).toStdString();
        shown.nodes[v].place = places_[static_cast<std::size_t>(v)];
    }
    for (int row = 0; row < tieTable->rowCount(); ++row) {
        bool from_ok = false;
        bool to_ok = false;
        const int from = item_text(tieTable, row, kTieFrom).trimmed().toInt(&from_ok);
        const int to = item_text(tieTable, row, kTieTo).trimmed().toInt(&to_ok);
        if (!from_ok || !to_ok || from == to || from < 0 || to < 0 || from >= n || to >= n) continue;
        const QTableWidgetItem* one_way = tieTable->item(row, kTieOneWay);
        shown.ties.push_back({from, to, one_way != nullptr && one_way->checkState() == Qt::Checked, std::nullopt});
    }
    diagram->set_network(shown, table_positions_);
}

TNetwork Tform_add_prop::network_from_tables() {
    TNetwork network;
    const int n = nodeTable->rowCount();
    if (n < kMinNodes || n > kMaxNodes)
        throw ModelError("В сети должно быть от " + std::to_string(kMinNodes) + " до " + std::to_string(kMaxNodes) +
                         " вершин (задано " + std::to_string(n) + ")");
    network.nodes.resize(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) {
        TNode& node = network.nodes[v];
        node.name = item_text(nodeTable, v, 0).trimmed().toStdString();
        node.place = places_[static_cast<std::size_t>(v)];
        try {
            node.rate = node_rate_of(v, item_text(nodeTable, v, 1));
        } catch (const std::exception& e) {
            refuse_at(nodeTable, v, 1, e.what());
        }
    }
    try {
        network.frtie = real_of(edit_frtie->text());
    } catch (...) {
        edit_frtie->setFocus();
        edit_frtie->selectAll();
        throw;
    }
    for (int row = 0; row < tieTable->rowCount(); ++row) {
        TTie tie;
        for (const int column : {kTieFrom, kTieTo}) {
            std::int32_t node = 0;
            try {
                node = integer_of(item_text(tieTable, row, column));
            } catch (const std::exception& e) {
                refuse_at(tieTable, row, column, e.what());
            }
            if (node < 0 || node >= n)
                refuse_at(tieTable, row, column,
                          "Связь " + std::to_string(row + 1) + ": вершины " + std::to_string(node) +
                              " нет, вершины сети — от 0 до " + std::to_string(n - 1));
            (column == kTieFrom ? tie.a : tie.b) = node;
        }
        const QString rate = item_text(tieTable, row, kTieRate).trimmed();
        if (!rate.isEmpty()) {
            try {
                tie.rate = real_of(rate);
            } catch (const std::exception& e) {
                refuse_at(tieTable, row, kTieRate, e.what());
            }
        }
        const QTableWidgetItem* one_way = tieTable->item(row, kTieOneWay);
        tie.one_way = one_way != nullptr && one_way->checkState() == Qt::Checked;
        network.ties.push_back(tie);
    }
    try {
        check_network(network);
    } catch (const std::exception& e) {
        tieTable->setFocus();
        throw;
    }
    return network;
}

void Tform_add_prop::add_nodeClick() {
    nodeTable->commit_editor();
    keep_dragged_positions();
    const int row = nodeTable->rowCount();
    filling_ = true;
    nodeTable->insertRow(row);
    nodeTable->setItem(row, 0, text_item(QString()));
    // A new node fails at the rate of the node before it.
    nodeTable->setItem(row, 1, text_item(row > 0 ? item_text(nodeTable, row - 1, 1) : real_text(default_jfr()[0])));
    filling_ = false;
    places_.push_back(std::nullopt);
    table_positions_.push_back({0.5, 0.5});
    show_node_count();
    show_tables_in_diagram();
    nodeTable->setCurrentCell(row, 0);
    nodeTable->setFocus();
}

void Tform_add_prop::remove_nodeClick() {
    nodeTable->commit_editor();
    tieTable->commit_editor();
    const int removed = nodeTable->currentRow();
    if (removed < 0) throw ModelError("Выберите в таблице вершину, которую нужно удалить");
    keep_dragged_positions();
    filling_ = true;
    // Its ties go with it; the nodes after it move down by one.
    for (int row = tieTable->rowCount() - 1; row >= 0; --row) {
        for (const int column : {kTieFrom, kTieTo}) {
            bool ok = false;
            const int node = item_text(tieTable, row, column).trimmed().toInt(&ok);
            if (!ok) continue;
            if (node == removed) {
                tieTable->removeRow(row);
                break;
            }
            if (node > removed) tieTable->item(row, column)->setText(integer_text(node - 1));
        }
    }
    nodeTable->removeRow(removed);
    filling_ = false;
    places_.erase(places_.begin() + removed);
    if (removed < static_cast<int>(table_positions_.size())) table_positions_.erase(table_positions_.begin() + removed);
    show_node_count();
    show_tables_in_diagram();
}

void Tform_add_prop::add_tieClick() {
    tieTable->commit_editor();
    filling_ = true;
    add_tie_row(0, std::min(1, nodeTable->rowCount() - 1), std::nullopt, false);
    filling_ = false;
    show_node_count();
    show_tables_in_diagram();
    tieTable->setCurrentCell(tieTable->rowCount() - 1, kTieFrom);
    tieTable->setFocus();
}

void Tform_add_prop::remove_tieClick() {
    tieTable->commit_editor();
    const int removed = tieTable->currentRow();
    if (removed < 0) throw ModelError("Выберите в таблице связь, которую нужно удалить");
    tieTable->removeRow(removed);
    show_node_count();
    show_tables_in_diagram();
}

}  // namespace netrel::ui
