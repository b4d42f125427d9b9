// afUnit, the settings dialog "Доп. настройки": the network's ties and
// failure rates, in the connection matrix's grid for a ten-node network and
// in tables of nodes and ties for any other, beside its diagram.
#include "afUnit.h"

#include <QCheckBox>
#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

#include "error_box.h"
#include "form_style.h"
#include "model_error.h"
#include "network_file.h"
#include "network_view.h"
#include "network.h"
#include "number_text.h"
#include "table_copy.h"
#include "trials.h"

namespace netrel::ui {

namespace {

// Turns a network into editable cells when the dialog is shown, and the cells back into a network
// on OK. showEvent leads to FormShow, which fills either the grid or the tables. Each cell change
// redraws the diagram from the cells' current text, passing over what cannot be read, while
// Button1Click converts strictly and hands the result to source_.apply. For the tables, places_
// and table_positions_ run parallel to nodeTable's rows, so adding or removing a node has to
// change all three before the next redraw; filling_ holds redraws back meanwhile.
constexpr int kCellSize = 20;

// A node's rate as typed; one that the model would refuse is refused here,
// with the model's message, before anything is stored.
double node_rate_of(int node, const QString& text) {
    // Text that is no number is refused by real_of, before the model's check sees it.
    const double rate = real_of(text);
    check_node_rate(node, rate);
    return rate;
}

// The dialog's first sizes: the grid's layout with the diagram at its
// right, and the tables' with a larger diagram for larger networks. The
// user may make it larger; the diagram, and the tables, take the room.
constexpr QSize kGridSize(610, 300);
constexpr QSize kTablesSize(960, 560);

// The values are column indexes and follow the order of the header labels in create_tables_page.
// Some calls write the name column as a plain 0, so moving it means changing those too.
enum NodeColumn { kNodeName, kNodeRate, kNodeRepair };
// kTieRepair has to stay last: the loop that sets the column widths stops before it and leaves it
// to stretch.
enum TieColumn { kTieFrom, kTieTo, kTieRate, kTieOneWay, kTieRepair };

const QString kOwnRepairTip = QStringLiteral(
    "Пусто: элемент восстанавливается с интенсивностью, заданной на странице «Связность» вкладки «Анализ»");

// Only an absent value gives empty text; an own rate of 0 is still written out, so it stays
// distinct from "none of its own" when optional_rate_at reads the cell back.
QString optional_text(const std::optional<double>& value) { return value ? real_text(*value) : QString(); }

// The item has no owner until setItem gives it to a table, which then deletes it.
QTableWidgetItem* text_item(const QString& text) { return new QTableWidgetItem(text); }

// The flags leave out ItemIsEditable, so the cell opens no text editor and a click only toggles
// its check mark. The toggle reaches the diagram through itemChanged, as typed text does.
QTableWidgetItem* one_way_item(bool one_way) {
    auto* item = new QTableWidgetItem();
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(one_way ? Qt::Checked : Qt::Unchecked);
    return item;
}

// A cell that was never given an item reads as empty text, so callers need no null check.
QString item_text(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// Puts the focus on a table's cell and ends the command with the problem.
[[noreturn]] void refuse_at(QTableWidget* table, int row, int column, const std::string& message) {
    // Making the cell current before focusing the table leaves the user on the refused value,
    // ready to retype it.
    table->setCurrentCell(row, column);
    table->setFocus();
    throw ModelError(message);
}

// A rate of a table's cell that may be empty (none of the element's own).
std::optional<double> optional_rate_at(QTableWidget* table, int row, int column) {
    // Trimming comes first so that a cell holding only spaces counts as empty and not as a bad
    // number.
    const QString text = item_text(table, row, column).trimmed();
    if (text.isEmpty()) return std::nullopt;
    try {
        return real_of(text);
    } catch (const std::exception& e) {
        // refuse_at never returns, which is why this path needs no return value. The parser's
        // message is kept and only the focus is added.
        refuse_at(table, row, column, e.what());
    }
}

// Used for drawing, where half-typed text is normal: whatever integer_of refuses becomes 0 and no
// error reaches the user. Button1Click calls integer_of directly, so the same text is refused on
// OK.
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
    // The grid is also the delegate's parent and deletes it; setItemDelegate takes no ownership.
    explicit TypingDelegate(TStringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    // Lets Qt make its usual editor and, if that is a line edit, reports every edit in it. The
    // cell's row and column are captured when the editor opens, so they hold for that editor's
    // life.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            const int row = index.row();
            const int column = index.column();
            // textEdited fires for the user's edits but not for setText, so loading the cell's old
            // text into the editor reports nothing.
            connect(line, &QLineEdit::textEdited, this, [grid = grid_, row, column](const QString& text) {
                // The callback is looked up at each edit, so it may be set after the grid is
                // built, and a grid without one, such as jfrTable, simply ignores typing.
                if (grid->on_typing) grid->on_typing(row, column, text);
            });
        }
        return editor;
    }

private:
    TStringGrid* grid_;
};

}  // namespace

// Sets up a grid of fixed outer size whose cells divide the inside between them, and gives every
// cell an item. The headers are used as plain captions: they cannot be clicked or dragged.
TStringGrid::TStringGrid(int rows, int columns, QWidget* parent) : TEditTable(rows, columns, parent) {
    setItemDelegate(new TypingDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid for the next widget of the dialog's tab order instead of walking through
    // the cells.
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Fixed);
        // The style's own minimum section size could be larger than a cell here and would keep the
        // sections from shrinking to fit.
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
    // Replaces the Fixed mode set in the loop above, so the default section size no longer decides
    // the final cell size.
    verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int r = 0; r < rows; ++r) {
        // set_cell_text uses a cell's item without a null check, so each cell needs one from the
        // start.
        for (int c = 0; c < columns; ++c) setItem(r, c, new QTableWidgetItem());
    }
}

QString TStringGrid::cell_text(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

// The cell must be inside the grid. When the text changes, the table emits itemChanged, so filling
// the matrix from code also reaches the diagram.
void TStringGrid::set_cell_text(int row, int column, const QString& text) { item(row, column)->setText(text); }

// Anything that reads cells should call this first, since text in an open editor is not yet in the
// cell. It has to be a member because the view's state, commitData and closeEditor are protected.
void TEditTable::commit_editor() {
    if (state() != QAbstractItemView::EditingState) return;
    // Editors are direct children of the viewport. One that was closed may linger hidden until Qt
    // deletes it, so only a visible one is committed.
    for (QWidget* editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!editor->isVisible()) continue;
        // The text is handed over before the editor closes; closing alone would drop it.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Builds both pages and the diagram once, with no network in them; FormShow fills the right page
// each time the dialog opens. The source's functions are kept for the dialog's whole life, so
// whatever they refer to has to outlive it.
Tform_add_prop::Tform_add_prop(TSettingsSource source, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      source_(std::move(source)) {
    setObjectName(QStringLiteral("form_add_prop"));
    // An empty title would show the program's name in its place.
    setWindowTitle(QStringLiteral(" "));
    setFont(form_font());
    setSizeGripEnabled(true);

    // The matrix grid and the node rates beside it, at the size where a
    // cell holds its digit: the diagram takes the rest of the room.
    grid_page = new QWidget(this);
    grid_page->setObjectName(QStringLiteral("grid_page"));
    // Row and column 0 of the matrix grid are its headers, the node numbers.
    ConnectivityTable = new TStringGrid(kNodes, kNodes, grid_page);
    ConnectivityTable->setObjectName(QStringLiteral("ConnectivityTable"));
    // The 20-pixel header leaves about 214 pixels for ten rows, some 21 pixels each.
    ConnectivityTable->setFixedSize(234, 234);
    // AnyKeyPressed lets the user type straight into the current cell without opening its editor
    // first.
    const auto edit_in_place =
        QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;
    ConnectivityTable->setEditTriggers(edit_in_place);
    jfrTable = new TStringGrid(kNodes, 1, grid_page);
    jfrTable->setObjectName(QStringLiteral("jfrTable"));
    // With its top header hidden, a height of 213 gives ten rows of about 21 pixels, the same as
    // the matrix's. Aligned at the bottom, each rate stands beside its node's row; changing either
    // height breaks this.
    jfrTable->setFixedSize(105, 213);
    jfrTable->setEditTriggers(edit_in_place);
    jfrTable->horizontalHeader()->hide();
    // The number column is narrow so that a rate such as 6.77718E-5 shows
    // whole in the fonts at hand.
    jfrTable->verticalHeader()->setFixedWidth(32);
    auto* grid_layout = new QHBoxLayout(grid_page);
    grid_layout->setContentsMargins(0, 0, 0, 0);
    grid_layout->setSpacing(2);
    grid_layout->addWidget(ConnectivityTable, 0, Qt::AlignTop);
    grid_layout->addWidget(jfrTable, 0, Qt::AlignBottom);

    Label12 = new QLabel(QStringLiteral("Интенсивность отказов связей:"), this);
    Label12->setObjectName(QStringLiteral("Label12"));
    edit_frtie = new QLineEdit(this);
    edit_frtie->setObjectName(QStringLiteral("edit_frtie"));
    edit_frtie->setFixedSize(61, 21);
    edit_frtie->setToolTip(QStringLiteral("Интенсивность отказов каждой связи, у которой нет своей"));
    Button1 = new QPushButton(QStringLiteral("ОК"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    btn_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    // Enter anywhere but in a cell being edited is OK; Escape is Отмена.
    Button1->setDefault(true);
    // An auto-default button takes over the default role when it gets the focus; turning that off
    // keeps Button1 the default.
    btn_cancel->setAutoDefault(false);
    press_on_enter(btn_cancel);
    Button1->setToolTip(QStringLiteral("Проверить и сохранить сеть (Enter)"));
    btn_cancel->setToolTip(QStringLiteral("Закрыть, ничего не сохраняя (Escape)"));

    diagram = new TNetworkView(this);
    diagram->setObjectName(QStringLiteral("diagram"));
    diagram->setMinimumSize(252, 252);
    diagram->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Connected after the grid's constructor has created its items, so building the grid draws
    // nothing.
    connect(ConnectivityTable, &QTableWidget::itemChanged, this, [this] { show_grid_in_diagram(); });
    // itemChanged comes only once an editor hands over its text; this callback keeps the diagram
    // in step during typing. The grid belongs to the dialog, so the captured pointer stays valid.
    ConnectivityTable->on_typing = [this](int row, int column, const QString& text) {
        show_grid_in_diagram(TTypedCell{row, column, text});
    };

    // Has to run before the layouts below, which use tables_page.
    create_tables_page();

    auto* rate_row = new QHBoxLayout;
    rate_row->setSpacing(4);
    rate_row->addWidget(Label12);
    rate_row->addWidget(edit_frtie);
    rate_row->addStretch(1);
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    left->addLayout(rate_row);
    left->addWidget(grid_page);
    // Both pages sit in the same column, and a hidden widget takes no room in a layout, so only
    // the page in use counts. The tables stretch, while the grid keeps its fixed size.
    left->addWidget(tables_page, 1);
    auto* body = new QHBoxLayout;
    body->setSpacing(4);
    body->addLayout(left);
    body->addWidget(diagram, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(btn_cancel);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(6);
    root->addLayout(body, 1);
    root->addLayout(buttons);

    // Each call places its second widget right after its first, so the four calls form one chain
    // and their order matters.
    setTabOrder(ConnectivityTable, jfrTable);
    setTabOrder(jfrTable, edit_frtie);
    setTabOrder(edit_frtie, Button1);
    setTabOrder(Button1, btn_cancel);

    connect(Button1, &QPushButton::clicked, this, guarded(this, &Tform_add_prop::Button1Click));
    // Rejecting closes the dialog without reading a cell or calling apply; the next opening fills
    // the cells from the source again.
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Makes the page of nodes and ties, with its tables still empty. Its widgets are children of the
// page, so showing or hiding the page in resize_for covers them all.
void Tform_add_prop::create_tables_page() {
    tables_page = new QWidget(this);
    tables_page->setObjectName(QStringLiteral("tables_page"));
    QWidget* page = tables_page;
    text_node_count = new QLabel(page);
    text_node_count->setObjectName(QStringLiteral("text_node_count"));
    nodeTable = new TEditTable(0, 3, page);
    nodeTable->setObjectName(QStringLiteral("nodeTable"));
    nodeTable->setHorizontalHeaderLabels({QStringLiteral("Название"), QStringLiteral("Интенсивность отказов"),
                                          QStringLiteral("Интенсивность восстановления")});
    // The tooltip is stored in the header item that the labels above created, so the labels have
    // to be set first.
    nodeTable->model()->setHeaderData(kNodeRepair, Qt::Horizontal, kOwnRepairTip, Qt::ToolTipRole);
    add_node = new QPushButton(QStringLiteral("Добавить вершину"), page);
    add_node->setObjectName(QStringLiteral("add_node"));
    remove_node = new QPushButton(QStringLiteral("Удалить вершину"), page);
    remove_node->setObjectName(QStringLiteral("remove_node"));
    tieTable = new TEditTable(0, 5, page);
    tieTable->setObjectName(QStringLiteral("tieTable"));
    tieTable->setHorizontalHeaderLabels({QStringLiteral("Из"), QStringLiteral("В"),
                                         QStringLiteral("Интенсивность отказов"), QStringLiteral("Односторонняя"),
                                         QStringLiteral("Интенсивность восстановления")});
    tieTable->model()->setHeaderData(kTieRate, Qt::Horizontal,
                                     QStringLiteral("Пусто: интенсивность отказов связей, общая для всех"),
                                     Qt::ToolTipRole);
    tieTable->model()->setHeaderData(kTieRepair, Qt::Horizontal, kOwnRepairTip, Qt::ToolTipRole);
    tieTable->verticalHeader()->hide();
    add_tie = new QPushButton(QStringLiteral("Добавить связь"), page);
    add_tie->setObjectName(QStringLiteral("add_tie"));
    remove_tie = new QPushButton(QStringLiteral("Удалить связь"), page);
    remove_tie->setObjectName(QStringLiteral("remove_tie"));
    add_node->setToolTip(QStringLiteral("Новая вершина в конце таблицы, с интенсивностями предыдущей"));
    remove_node->setToolTip(QStringLiteral("Удалить выбранную вершину с её связями; следующие вершины сдвигаются"));
    add_tie->setToolTip(QStringLiteral("Новая связь в конце таблицы"));
    remove_tie->setToolTip(QStringLiteral("Удалить выбранную связь"));
    for (QPushButton* button : {add_node, remove_node, add_tie, remove_tie}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(130);
        press_on_enter(button);
    }
    // The row layout has no parent when it is returned; addLayout below takes ownership of it.
    const auto button_row = [](QPushButton* first, QPushButton* second) {
        auto* row = new QHBoxLayout;
        row->addWidget(first);
        row->addWidget(second);
        row->addStretch(1);
        return row;
    };
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->setSpacing(4);
    page_layout->addWidget(text_node_count);
    page_layout->addWidget(nodeTable, 1);
    page_layout->addLayout(button_row(add_node, remove_node));
    page_layout->addWidget(tieTable, 1);
    page_layout->addLayout(button_row(add_tie, remove_tie));
    nodeTable->setMinimumSize(520, 120);
    tieTable->setMinimumSize(520, 120);
    for (TEditTable* table : {nodeTable, tieTable}) {
        copy_rows_on_ctrl_c(table);
        table->setSelectionMode(QAbstractItemView::ExtendedSelection);
        table->setTabKeyNavigation(false);
        table->verticalHeader()->setDefaultSectionSize(18);
        table->horizontalHeader()->setStretchLastSection(true);
        table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
        // Typed text and toggled check marks both arrive here. While filling_ is set the rows may
        // be half built, or places_ may differ in length from the table, so the code that set it
        // draws once itself when it is done.
        connect(table, &QTableWidget::itemChanged, this, [this] {
            if (!filling_) show_tables_in_diagram();
        });
    }
    nodeTable->setColumnWidth(kNodeName, 150);
    nodeTable->setColumnWidth(kNodeRate, 140);
    // Gives 45 pixels to each end, 140 to the failure rate and 95 to the check mark; the repair
    // rate takes what is left.
    for (int column = 0; column < kTieRepair; ++column)
        tieTable->setColumnWidth(column, column == kTieRate ? 140 : column == kTieOneWay ? 95 : 45);
    connect(add_node, &QPushButton::clicked, this, guarded(this, &Tform_add_prop::add_nodeClick));
    connect(remove_node, &QPushButton::clicked, this, guarded(this, &Tform_add_prop::remove_nodeClick));
    connect(add_tie, &QPushButton::clicked, this, guarded(this, &Tform_add_prop::add_tieClick));
    connect(remove_tie, &QPushButton::clicked, this, guarded(this, &Tform_add_prop::remove_tieClick));
    tables_page->hide();
}

// Each kind of network opens at its first size; one opened again keeps the
// size the user gave the dialog.
void Tform_add_prop::resize_for(bool tables) {
    // The first showing counts as a change because sized_ is still false. A grid network opens at
    // 610 × 300; another grid network shown next keeps the user's size, and one for the tables
    // then switches to 960 × 560.
    const bool changed = !sized_ || tables_shown_ != tables;
    // Button1Click reads this flag to decide which page holds the network, so it has to match the
    // page made visible here.
    tables_shown_ = tables;
    grid_page->setVisible(!tables);
    tables_page->setVisible(tables);
    if (changed) resize(tables ? kTablesSize : kGridSize);
    sized_ = true;
}

// Over the main window, whose part of the screen the user looks at.
void Tform_add_prop::place_over_parent() {
    // The parent may be a widget inside a window, so its top-level window is the one to centre
    // over.
    const QWidget* over = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (over == nullptr) return;
    QRect frame = frameGeometry();
    frame.moveCenter(over->frameGeometry().center());
    // Never off the screen, where its buttons could not be reached.
    if (const QScreen* screen = over->screen()) {
        const QRect room = screen->availableGeometry();
        // QRect's right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919, a
        // frame 610 wide may start at 1310 at most. One wider than the screen gives a negative
        // limit, and the outer max puts its left edge at 0.
        frame.moveLeft(std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width())));
        frame.moveTop(std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height())));
    }
    move(frame.topLeft());
}

void Tform_add_prop::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Refilling then would throw away the user's edits.
    if (!event->spontaneous()) {
        FormShow();
        // Comes after FormShow because that may resize the dialog, and centring depends on the
        // final size.
        place_over_parent();
    }
    QDialog::showEvent(event);
}

// Reads the source afresh and fills one page from it. Nothing typed before a cancelled closing
// survives in the cells, since each is written again.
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
    // Relies on fits_version1 accepting only networks that have a matrix form; the optional is not
    // tested again here.
    const TMatrixNetwork shown = *network.matrix_network();
    // One index serves as the node's column, its row header and its rate, so a single pass fills
    // both grids.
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

// Reads all the cells anew on each call, so the picture depends on no earlier state of the grid.
// With typed given, that text counts although its cell still holds the old one.
void Tform_add_prop::show_grid_in_diagram(const std::optional<TTypedCell>& typed) {
    TConnMatrix shown{};
    for (int r = 0; r < kNodes; ++r) {
        for (int c = 0; c < kNodes; ++c) shown[cell(r, c)] = integer_or_zero(ConnectivityTable->cell_text(r, c));
    }
    // Comes after the loop so that it overrides the cell's old text: with 0 in the cell and 1 in
    // the editor, the diagram gets 1.
    if (typed) shown[cell(typed->row, typed->column)] = integer_or_zero(typed->text);
    diagram->set_matrix(shown);
}

// Commits open editors, converts the page in use, passes the result to apply and closes. Any throw
// on the way skips what follows, so a refusal by a cell, the model or apply leaves the dialog open
// with its contents.
void Tform_add_prop::Button1Click() {
    if (tables_shown_) {
        nodeTable->commit_editor();
        tieTable->commit_editor();
        const TNetwork network = network_from_tables();
        // Picks up nodes dragged since the last redraw, which table_positions_ does not have yet.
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
    // Goes down each column in turn, so of two bad cells at row 5, column 0 and row 0, column 1,
    // the first is reported first. The original exception is rethrown, with only the focus moved.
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

    // The positions come straight from the diagram, because table_positions_ serves only the
    // tables.
    source_.apply(TMatrixNetwork{matrix, node_rates, tie_rate}, diagram->positions());
    close();
}

// Replaces the contents of both tables and the two lists that run parallel to the node rows, then
// draws once at the end.
void Tform_add_prop::fill_tables(const TNetwork& network, const std::optional<TNodePositions>& positions) {
    filling_ = true;
    // Dropping to zero rows first discards the old items, so nothing of the previous network
    // remains in a reused row.
    nodeTable->setRowCount(0);
    nodeTable->setRowCount(network.n());
    places_.clear();
    for (int v = 0; v < network.n(); ++v) {
        const TNode& node = network.nodes[v];
        nodeTable->setItem(v, kNodeName, text_item(QString::fromStdString(node.name)));
        nodeTable->setItem(v, kNodeRate, text_item(real_text(node.rate)));
        nodeTable->setItem(v, kNodeRepair, text_item(optional_text(node.repair_rate)));
        // Pushed in row order, which keeps index v of places_ the place of the node in row v.
        places_.push_back(node.place);
    }
    tieTable->setRowCount(0);
    for (const TTie& tie : network.ties) add_tie_row(tie.a, tie.b, tie.rate, tie.one_way, tie.repair_rate);
    filling_ = false;
    // Given positions count only if there is one for every node: 12 of them for a network of 11
    // nodes are ignored in favour of the default ones.
    table_positions_ = positions && static_cast<int>(positions->size()) == network.n() ? *positions
                                                                                        : default_positions(network);
    show_node_count();
    show_tables_in_diagram();
}

// Appends a row and fills all five of its columns. Each setItem emits itemChanged, so both callers
// set filling_ around it to keep a half-filled row from being drawn.
void Tform_add_prop::add_tie_row(int from, int to, const std::optional<double>& rate, bool one_way,
                                 const std::optional<double>& repair_rate) {
    const int row = tieTable->rowCount();
    tieTable->insertRow(row);
    tieTable->setItem(row, kTieFrom, text_item(integer_text(from)));
    tieTable->setItem(row, kTieTo, text_item(integer_text(to)));
    tieTable->setItem(row, kTieRate, text_item(optional_text(rate)));
    tieTable->setItem(row, kTieOneWay, one_way_item(one_way));
    tieTable->setItem(row, kTieRepair, text_item(optional_text(repair_rate)));
}

// Rewrites every row number, since a removed row takes its header along: nodes 0, 1, 2, 3 without
// node 1 would otherwise read 0, 2, 3. Call it after each change in the number of rows.
void Tform_add_prop::show_node_count() {
    text_node_count->setText(QStringLiteral("Вершин: %1, связей: %2").arg(nodeTable->rowCount()).arg(tieTable->rowCount()));
    QStringList numbers;
    for (int v = 0; v < nodeTable->rowCount(); ++v) numbers << integer_text(v);
    nodeTable->setVerticalHeaderLabels(numbers);
}

// Copies the diagram's positions back only while both lists have the same length. After a node is
// added to five, table_positions_ has six entries and the diagram still five, so the older list is
// not copied over the new one.
void Tform_add_prop::keep_dragged_positions() {
    const std::optional<TNodePositions>& dragged = diagram->positions();
    if (dragged && dragged->size() == table_positions_.size()) table_positions_ = *dragged;
}

// Builds a network only for drawing: names, places, ends and directions are read, while the rates
// are left out because a bad rate should not stop the picture.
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
        // Skips a tie that cannot be drawn: an end that is no number, equal ends, or an end
        // outside 0 to n - 1. With five nodes, a tie from 2 to 5 is left out until its end is
        // corrected.
        if (!from_ok || !to_ok || from == to || from < 0 || to < 0 || from >= n || to >= n) continue;
        const QTableWidgetItem* one_way = tieTable->item(row, kTieOneWay);
        shown.ties.push_back({from, to, one_way != nullptr && one_way->checkState() == Qt::Checked, std::nullopt});
    }
    diagram->set_network(shown, table_positions_);
}

// Converts the tables in a fixed order: node count, nodes, the shared tie rate, ties, and last the
// model's check of the whole. Open editors have to be committed beforehand. The result is a local
// object, so a throw leaves no partial network behind.
TNetwork Tform_add_prop::network_from_tables() {
    TNetwork network;
    const int n = nodeTable->rowCount();
    if (n < kMinNodes || n > kMaxNodes)
        throw ModelError("В сети должно быть от " + std::to_string(kMinNodes) + " до " + std::to_string(kMaxNodes) +
                         " вершин (задано " + std::to_string(n) + ")");
    network.nodes.resize(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) {
        TNode& node = network.nodes[v];
        node.name = item_text(nodeTable, v, kNodeName).trimmed().toStdString();
        // The table has no column for places, so they come from places_, which must have one entry
        // per row.
        node.place = places_[static_cast<std::size_t>(v)];
        try {
            node.rate = node_rate_of(v, item_text(nodeTable, v, kNodeRate));
        } catch (const std::exception& e) {
            refuse_at(nodeTable, v, kNodeRate, e.what());
        }
        node.repair_rate = optional_rate_at(nodeTable, v, kNodeRepair);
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
        // Handles both ends alike, so a refusal can put the focus on the very cell at fault.
        for (const int column : {kTieFrom, kTieTo}) {
            std::int32_t node = 0;
            try {
                node = integer_of(item_text(tieTable, row, column));
            } catch (const std::exception& e) {
                refuse_at(tieTable, row, column, e.what());
            }
            // Nodes count from 0 but ties are named from 1: in a network of 12 nodes, end 12 in
            // the fourth row is reported as tie 4, with nodes from 0 to 11.
            if (node < 0 || node >= n)
                refuse_at(tieTable, row, column,
                          "Связь " + std::to_string(row + 1) + ": вершины " + std::to_string(node) +
                              " нет, вершины сети — от 0 до " + std::to_string(n - 1));
            (column == kTieFrom ? tie.a : tie.b) = node;
        }
        // Only the text is converted here; whether the rate is finite and not negative is left to
        // the check of the whole network below.
        tie.rate = optional_rate_at(tieTable, row, kTieRate);
        const QTableWidgetItem* one_way = tieTable->item(row, kTieOneWay);
        tie.one_way = one_way != nullptr && one_way->checkState() == Qt::Checked;
        tie.repair_rate = optional_rate_at(tieTable, row, kTieRepair);
        network.ties.push_back(tie);
    }
    // check_network reports by message alone, so the handler searches for a cell to focus: the
    // nodes' repair rates first, then each tie's two rates.
    try {
        check_network(network);
    } catch (const std::exception& e) {
        // The model names the value; the focus goes to its cell.
        const auto bad = [](const std::optional<double>& rate) { return rate && !(std::isfinite(*rate) && *rate >= 0); };
        for (int v = 0; v < n; ++v) {
            if (bad(network.nodes[v].repair_rate)) refuse_at(nodeTable, v, kNodeRepair, e.what());
        }
        for (int row = 0; row < tieTable->rowCount(); ++row) {
            // The loop above added one tie for every row and skipped none, so a row's number is
            // also its index in ties.
            const TTie& tie = network.ties[static_cast<std::size_t>(row)];
            if (bad(tie.rate)) refuse_at(tieTable, row, kTieRate, e.what());
            if (bad(tie.repair_rate)) refuse_at(tieTable, row, kTieRepair, e.what());
        }
        // No single rate explains the refusal, so the focus goes to the tie table as a whole and
        // the model's exception passes on unchanged.
        tieTable->setFocus();
        throw;
    }
    return network;
}

// Appends a node to the table and to both parallel lists, then redraws and moves to the new row so
// that its name can be typed at once.
void Tform_add_prop::add_nodeClick() {
    // The new row copies the rates of the row above, which may still have its text in an open
    // editor.
    nodeTable->commit_editor();
    // Must come before table_positions_ grows; afterwards the lengths differ and recent drags
    // would not be copied.
    keep_dragged_positions();
    const int row = nodeTable->rowCount();
    filling_ = true;
    nodeTable->insertRow(row);
    nodeTable->setItem(row, kNodeName, text_item(QString()));
    // A new node fails and is repaired at the rates of the node before it.
    nodeTable->setItem(row, kNodeRate,
                       text_item(row > 0 ? item_text(nodeTable, row - 1, kNodeRate) : real_text(default_jfr()[0])));
    // An empty repair rate is copied as empty, so the new node also has none of its own.
    nodeTable->setItem(row, kNodeRepair, text_item(row > 0 ? item_text(nodeTable, row - 1, kNodeRepair) : QString()));
    filling_ = false;
    places_.push_back(std::nullopt);
    table_positions_.push_back({0.5, 0.5});
    show_node_count();
    show_tables_in_diagram();
    nodeTable->setCurrentCell(row, 0);
    nodeTable->setFocus();
}

// Removes the current node, keeping the ties' node numbers, both parallel lists and the row
// headers in agreement with the rows that remain.
void Tform_add_prop::remove_nodeClick() {
    nodeTable->commit_editor();
    tieTable->commit_editor();
    // currentRow is -1 when no cell is current. The test comes before anything is removed, so the
    // refusal changes no row.
    const int removed = nodeTable->currentRow();
    if (removed < 0) throw ModelError("Выберите в таблице вершину, которую нужно удалить");
    keep_dragged_positions();
    filling_ = true;
    // Its ties go with it; the nodes after it move down by one.
    for (int row = tieTable->rowCount() - 1; row >= 0; --row) {
        for (const int column : {kTieFrom, kTieTo}) {
            bool ok = false;
            const int node = item_text(tieTable, row, column).trimmed().toInt(&ok);
            // An end that is no number names no node, so it is left as typed for OK to refuse.
            if (!ok) continue;
            if (node == removed) {
                tieTable->removeRow(row);
                // Once the row is gone, its index belongs to the tie below, which has already been
                // handled; going on to the second end could lower that tie's number twice.
                break;
            }
            if (node > removed) tieTable->item(row, column)->setText(integer_text(node - 1));
        }
    }
    nodeTable->removeRow(removed);
    filling_ = false;
    // Erases the same index that was removed from the table, so later places move down together
    // with their rows.
    places_.erase(places_.begin() + removed);
    if (removed < static_cast<int>(table_positions_.size())) table_positions_.erase(table_positions_.begin() + removed);
    show_node_count();
    show_tables_in_diagram();
}

// The new tie runs from node 0 to node 1 with no rates of its own. With a single node both ends
// are 0, and the diagram leaves such a tie out until it is edited.
void Tform_add_prop::add_tieClick() {
    tieTable->commit_editor();
    filling_ = true;
    add_tie_row(0, std::min(1, nodeTable->rowCount() - 1), std::nullopt, false, std::nullopt);
    filling_ = false;
    show_node_count();
    show_tables_in_diagram();
    // The current cell is set after the redraw, on the new tie's first end, which is usually the
    // first value to change.
    tieTable->setCurrentCell(tieTable->rowCount() - 1, kTieFrom);
    tieTable->setFocus();
}

// Nodes keep their numbers when a tie goes, so only the row itself is removed.
void Tform_add_prop::remove_tieClick() {
    tieTable->commit_editor();
    const int removed = tieTable->currentRow();
    if (removed < 0) throw ModelError("Выберите в таблице связь, которую нужно удалить");
    tieTable->removeRow(removed);
    // Removing a row emits no itemChanged, so the count and the diagram have to be brought up to
    // date here.
    show_node_count();
    show_tables_in_diagram();
}

}  // namespace netrel::ui
