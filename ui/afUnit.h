#pragma once

#include <QDialog>
#include <QTableWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace netrel::ui {

class TNetworkView;

// A grid of texts with its first row and column as headers, in which the
// text still being typed into a cell can be taken as that cell's text.
class TStringGrid : public QTableWidget {
public:
    TStringGrid(int rows, int columns, QWidget* parent);

    QString cell_text(int row, int column) const;
    void set_cell_text(int row, int column, const QString& text);
    // Ends the cell editor, if one is open, keeping its text in the cell.
    void commit_editor();

    // Told each text that the user types into a cell's editor, before the
    // editor gives it to the cell.
    std::function<void(int row, int column, const QString& text)> on_typing;
};

// The settings dialog: the connection matrix, the tie failure rate and the
// node failure rates.
class Tform_add_prop : public QDialog {
public:
    explicit Tform_add_prop(QWidget* parent = nullptr);

    TStringGrid* ConnectivityTable;
    TStringGrid* jfrTable;
    // The network as the grid holds it, beside the grid.
    TNetworkView* diagram;
    QLabel* Label12;
    QLineEdit* edit_frtie;
    QPushButton* Button1;

    void FormShow();
    void Button1Click();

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
};

extern Tform_add_prop* form_add_prop;

}  // namespace netrel::ui
