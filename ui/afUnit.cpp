#include "afUnit.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>

#include "application.h"
#include "form_style.h"
#include "mfUnit.h"
#include "network_view.h"
#include "network.h"
#include "number_text.h"
#include "trials.h"

namespace netrel::ui {

Tform_add_prop* form_add_prop = nullptr;

namespace {

constexpr int kCellSize = 20;

// A node's rate as typed; one that the model would refuse is refused here,
// with the model's message, before anything is stored.
double node_rate_of(int node, const QString& text) {
    const double rate = real_of(text);
    check_node_rate(node, rate);
    return rate;
}

std::optional<int> node_of(const QString& text) {
    bool ok = false;
    const int node = text.toInt(&ok);
    if (!ok || node < 0 || node >= kNodes) return std::nullopt;
    return node;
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

TStringGrid::TStringGrid(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent) {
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

void TStringGrid::commit_editor() {
    if (state() != QAbstractItemView::EditingState) return;
    for (QWidget* editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!editor->isVisible()) continue;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

Tform_add_prop::Tform_add_prop(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("form_add_prop"));
    // An empty title would show the program's name in its place.
    setWindowTitle(QStringLiteral(" "));
    setFont(form_font());
    // The grids' part keeps its layout; the diagram takes the right.
    setFixedSize(600, 260);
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
}

void Tform_add_prop::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void Tform_add_prop::FormShow() {
    for (int n = 0; n < kNodes; ++n) {
        const QString number = integer_text(n);
        ConnectivityTable->setHorizontalHeaderItem(n, new QTableWidgetItem(number));
        ConnectivityTable->setVerticalHeaderItem(n, new QTableWidgetItem(number));
        jfrTable->setVerticalHeaderItem(n, new QTableWidgetItem(number));
        jfrTable->set_cell_text(n, 0, real_text(jfr[n]));
        for (int r = 0; r < kNodes; ++r) ConnectivityTable->set_cell_text(r, n, integer_text(conn_matrix[cell(r, n)]));
    }
    edit_frtie->setText(real_text(frtie));

    std::optional<int> start;
    std::optional<int> end;
    if (Form1 != nullptr) {
        start = node_of(Form1->edit_jstart->text());
        end = node_of(Form1->edit_jend->text());
        diagram->set_positions(Form1->node_positions);
    }
    diagram->set_ends(start, end);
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

    conn_matrix = matrix;
    frtie = tie_rate;
    jfr = node_rates;
    if (Form1 != nullptr) Form1->node_positions = diagram->positions();
    close();
}

}  // namespace netrel::ui
