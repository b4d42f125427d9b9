/*
 * Drives the settings dialog through the main form and checks what it shows, what OK writes into
 * the main window's network, and that a refused value, a cancel or a close writes nothing. A
 * typical test gives Form1 a network or the process a locale, opens the dialog, edits cells as
 * text, presses Button1 and then compares Form1's network or window_matrix() with the expected
 * value. The network and locale are set before open(), as the texts under test are those of the
 * dialog just opened. One part works on the ten-node matrix grid with its column of rates, the
 * other on the node and tie tables that replace it for other networks. Reopening the dialog serves
 * as the check that it shows stored values and not leftovers of the last edit.
 */
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QWindow>

#include <functional>
#include <initializer_list>
#include <memory>

#include "modeling.h"
#include "network_view.h"
#include "number_format.h"
#include "number_text.h"
#include "ui_test.h"

namespace netrel::ui::test {

// The accessors go through Form1 at each call and keep no pointers in the test object, because
// init() and cleanup() start and stop the forms around each test.
class TestSettingsDialog : public QObject {
    Q_OBJECT

    Tform_add_prop* dialog() const { return Form1->form_add_prop; }
    TStringGrid* matrix() const { return Form1->form_add_prop->ConnectivityTable; }
    // One row for each node and a single column, so a rate is addressed as (node, 0).
    TStringGrid* rates() const { return Form1->form_add_prop->jfrTable; }
    // show() returns at once, which lets the test go on driving the dialog. A QVERIFY that fails
    // in here leaves only this helper: the calling test is marked as failed but continues.
    void open() {
        dialog()->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog()));
    }
    // Matrix row r, column c sits in grid row r, column c after the headers.
    void type_into(int r, int c, const QString& text) { matrix()->set_cell_text(r, c, text); }

private Q_SLOTS:
    // Qt Test runs the private slots that return void and take no arguments, and uses those ending
    // in _data as row sources. That is why all_inside(), named_network(), nodes() or set_item()
    // can stand among the slots without being run as tests.
    void init() { start_forms(); }
    void cleanup() {
        // The default locale belongs to the whole process. It is put back here and not at the end
        // of the Russian tests, because a failed QCOMPARE returns from a test early while
        // cleanup() still runs. Tests that expect "2E-7" or "6.77718E-5" depend on the decimal
        // point.
        QLocale::setDefault(QLocale::c());
        stop_forms();
    }

    void opens_modally_from_the_main_window() {
        // A modal dialog can keep click() from returning until it closes, so the click is handed
        // over as a callable instead of being written before the checks.
        QVERIFY(while_open(dialog(), [] { Form1->add_prop->click(); }));
        QVERIFY(!dialog()->isVisible());
    }

    // Whether every widget shown lies wholly inside the dialog.
    bool all_inside() const {
        for (const QWidget* child : dialog()->findChildren<QWidget*>()) {
            // Hidden widgets are passed over because the grid or the tables are out of use,
            // depending on the network. A child that is a window of its own has another window()
            // and may lie outside the dialog.
            if (!child->isVisible() || child->window() != dialog()) continue;
            // A nested child's own position is relative to its parent, so its corner is mapped to
            // the dialog's coordinates before the rectangles are compared.
            const QRect rect(child->mapTo(dialog(), QPoint(0, 0)), child->size());
            if (!dialog()->rect().contains(rect)) return false;
        }
        return true;
    }

    // The dialog opens over the main window, whole, and takes any larger
    // size, the diagram (and the tables) taking the room; Enter is OK,
    // "Отмена" and Escape store nothing.
    void the_dialog_is_resizable_over_the_main_window_with_ok_and_cancel() {
        // The first pass uses the default network and its grid, the second one the tables. The
        // network is set before open(), which decides between the two layouts.
        for (const bool tables : {false, true}) {
            if (tables) Form1->set_network(named_network());
            open();
            QCOMPARE(dialog()->shows_tables(), tables);
            // Centred over the main window where the screen has room, and
            // whole on the screen.
            const QRect screen = Form1->screen()->availableGeometry();
            // The frame, with title bar and borders, has to fit and not just the contents. A
            // dialog larger than the screen in either direction cannot fit and is excused.
            QVERIFY(screen.contains(dialog()->frameGeometry()) || dialog()->width() > screen.width() ||
                    dialog()->height() > screen.height());
            // Works out where the frame would lie if exactly centred. Only when that place is
            // wholly on the screen is the real centre compared, with two pixels of tolerance for
            // rounding; otherwise the dialog may have been shifted to stay visible.
            QRect centred = dialog()->frameGeometry();
            centred.moveCenter(Form1->frameGeometry().center());
            if (screen.contains(centred))
                QVERIFY((dialog()->frameGeometry().center() - Form1->frameGeometry().center()).manhattanLength() <= 2);
            else
                QVERIFY(tables);  // only the tables are wider than the screen here
            QVERIFY(all_inside());
            // A window of fixed size has equal minimum and maximum sizes.
            QVERIFY(dialog()->minimumSize() != dialog()->maximumSize());
            const QSize diagram = dialog()->diagram->size();
            // In the grid pass the node table is hidden, and this size is then not used.
            const QSize node_table = nodes()->size();
            dialog()->resize(dialog()->size() + QSize(300, 200));
            // Lets pending layout and resize events run, so that the sizes read below are the new
            // ones.
            QCoreApplication::processEvents();
            QVERIFY(all_inside());
            QVERIFY(dialog()->diagram->width() > diagram.width() && dialog()->diagram->height() > diagram.height());
            if (tables) QVERIFY(nodes()->height() > node_table.height());
            dialog()->close();
        }
        // Back to the ten-node network, as the pass with tables left the named one in place and
        // type_into() writes to the matrix grid.
        Form1->set_network(default_network());
        // Both ways out are tried after the same two edits, one in the rate field and one in the
        // matrix, so that storing either of them would show in the network comparison.
        for (const auto& leave : std::initializer_list<std::function<void()>>{
                 [this] { dialog()->btn_cancel->click(); },
                 [this] { QTest::keyClick(dialog()->edit_frtie, Qt::Key_Escape); }}) {
            open();
            dialog()->edit_frtie->setText(QStringLiteral("3E-7"));
            type_into(0, 9, QStringLiteral("1"));
            leave();
            QVERIFY(!dialog()->isVisible());
            QCOMPARE(Form1->network(), default_network());
        }
        // Enter in a field, and in a table that is not being edited.
        open();
        dialog()->edit_frtie->setText(QStringLiteral("3E-7"));
        dialog()->edit_frtie->setFocus();
        QTest::keyClick(dialog()->edit_frtie, Qt::Key_Return);
        QVERIFY(!dialog()->isVisible());
        QCOMPARE(Form1->network().frtie, 3e-7);
        Form1->set_network(named_network());
        open();
        // The item is changed directly, so no cell editor is open when Enter reaches the table.
        set_item(nodes(), 1, 0, QStringLiteral("Клин"));
        nodes()->setFocus();
        nodes()->setCurrentCell(2, 1);
        QTest::keyClick(nodes(), Qt::Key_Enter);
        QVERIFY(!dialog()->isVisible());
        QCOMPARE(Form1->network().nodes[1].name, std::string("Клин"));
    }

    void shows_the_network_in_its_grids() {
        TConnMatrix shown = window_matrix();
        // A value other than 0 and 1 shows that a cell displays the stored integer itself and not
        // merely whether there is a tie.
        shown[cell(2, 5)] = 7;
        set_window_matrix(shown);
        open();
        // The title bar stays blank: an empty title would show the program's
        // name in its place.
        QVERIFY(!dialog()->windowHandle()->title().isEmpty());
        QCOMPARE(dialog()->windowHandle()->title().trimmed(), QString());
        for (int n = 0; n < kNodes; ++n) {
            QCOMPARE(matrix()->horizontalHeaderItem(n)->text(), QString::number(n));
            QCOMPARE(matrix()->verticalHeaderItem(n)->text(), QString::number(n));
            QCOMPARE(dialog()->jfrTable->verticalHeaderItem(n)->text(), QString::number(n));
            for (int r = 0; r < kNodes; ++r)
                QCOMPARE(matrix()->cell_text(r, n), QString::number(shown[cell(r, n)]));
        }
        QCOMPARE(matrix()->cell_text(2, 5), QStringLiteral("7"));
        QCOMPARE(matrix()->cell_text(0, 1), QStringLiteral("1"));
        QCOMPARE(dialog()->jfrTable->cell_text(0, 0), QStringLiteral("6.77718E-5"));
        QCOMPARE(dialog()->edit_frtie->text(), QStringLiteral("2E-7"));
    }

    // The cells reach the grids' right and bottom edges.
    void the_grids_leave_no_empty_strips() {
        open();
        for (const TStringGrid* grid : {matrix(), dialog()->jfrTable}) {
            const QHeaderView* columns = grid->horizontalHeader();
            const QHeaderView* rows = grid->verticalHeader();
            const int last_column = grid->columnCount() - 1;
            const int last_row = grid->rowCount() - 1;
            // Position plus size of the last section is the right edge of the cells. Equality with
            // the viewport width rules out both an empty strip and columns that run beyond the
            // edge; the next check does the same for rows.
            QCOMPARE(columns->sectionViewportPosition(last_column) + columns->sectionSize(last_column),
                     grid->viewport()->width());
            QCOMPARE(rows->sectionViewportPosition(last_row) + rows->sectionSize(last_row), grid->viewport()->height());
            QVERIFY(rows->sectionSize(0) >= 20 && rows->sectionSize(last_row) <= 22);
        }
    }

    // The diagram draws what the grid holds as cells are typed, and marks
    // the ends that the main window's fields hold.
    void the_diagram_follows_the_grid() {
        // The fields are filled before the dialog opens. The empty end field stands for no end
        // node, matching the std::nullopt passed to network_diagram() below, so no node may be
        // marked as the end.
        Form1->edit_jstart->setText("3");
        Form1->edit_jend->setText("");
        open();
        // Held by reference, so the checks below see the diagram as it is after each edit. Nodes
        // and ties are looked up again each time and no pointer to them is kept over an edit.
        const TDiagram& drawn = dialog()->diagram->diagram();
        QCOMPARE(drawn.ties.size(),
                 network_diagram(default_conn_matrix(), circle_positions(), 3, std::nullopt).ties.size());
        QVERIFY(drawn.find_node(3)->start);
        for (const TDiagramNode& node : drawn.nodes) QVERIFY(!node.end);
        QVERIFY(drawn.find_tie(0, 9) == nullptr);

        type_into(0, 9, "1");
        QVERIFY(drawn.find_tie(0, 9) != nullptr);
        // Only cell (0, 9) is set, so the tie runs one way and has an arrow; standing above the
        // diagonal without its counterpart, it is also dashed.
        QVERIFY(drawn.find_tie(0, 9)->arrow && drawn.find_tie(0, 9)->dashed);
        // With the opposite cell set as well the tie runs both ways and loses arrow and dashes.
        // The leading blank is part of the test: such text still counts as a number.
        type_into(9, 0, " 1");
        QVERIFY(!drawn.find_tie(0, 9)->arrow && !drawn.find_tie(0, 9)->dashed);
        type_into(0, 1, "x");  // not a number: no tie while it stays so
        // Cell (1, 0) still holds 1, so a one-way tie from 1 to 0 remains. It has an arrow but is
        // solid, unlike the lone cell above the diagonal for 0 and 9.
        QVERIFY(drawn.find_tie(0, 1)->arrow && !drawn.find_tie(0, 1)->dashed);

        // Text still in the cell editor counts as it is typed.
        matrix()->setFocus();
        matrix()->setCurrentCell(3, 8);
        // The key opens the cell editor with "1" in it. The cell keeps its old text "0" until the
        // editor commits, while the diagram already shows the tie.
        QTest::keyClick(matrix(), Qt::Key_1);
        QCOMPARE(matrix()->cell_text(3, 8), QStringLiteral("0"));
        QVERIFY(drawn.find_tie(3, 8) != nullptr && drawn.find_tie(3, 8)->arrow);
        // The editor holds the focus now, so the key goes to it and not to the grid. It empties
        // the text, and empty text makes no tie.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QVERIFY(drawn.find_tie(3, 8) == nullptr);
        QCOMPARE(window_matrix(), default_conn_matrix());  // typing stores nothing

        dialog()->close();
        // Opening fills the grid from the main window's network again, so the tie typed before the
        // close is gone from the diagram too.
        open();
        QVERIFY(drawn.find_tie(0, 9) == nullptr);
    }

    // A node dragged in the diagram keeps its place when OK is pressed, not
    // when the dialog is closed by its box.
    void dragged_positions_are_kept_by_ok() {
        // No value means that no placement has been stored yet; this is also the state the diagram
        // must return to after a close without OK.
        QCOMPARE(Form1->node_positions, std::nullopt);
        TNodePositions moved = circle_positions();
        moved[2] = {0.1, 0.9};
        open();
        dialog()->diagram->set_positions(moved);
        dialog()->close();
        QCOMPARE(Form1->node_positions, std::nullopt);
        open();
        QCOMPARE(dialog()->diagram->positions(), std::nullopt);
        dialog()->diagram->set_positions(moved);
        dialog()->Button1->click();
        QCOMPARE(Form1->node_positions, std::optional(moved));
        open();
        // The stored placement is what the reopened diagram draws: node 2 stands at (0.1, 0.9) and
        // not at its place on the circle.
        QCOMPARE(dialog()->diagram->diagram().find_node(2)->position, QPointF(0.1, 0.9));
    }

    void ok_without_edits_keeps_the_network() {
        open();
        // OK reads the texts back even when nothing was edited, so showing a value and reading it
        // must give the same value: 2e-7 is shown as "2E-7" and returns as 2e-7.
        dialog()->Button1->click();
        QVERIFY(!dialog()->isVisible());
        QCOMPARE(window_matrix(), default_conn_matrix());
        QCOMPARE(Form1->network().frtie, 2e-7);
    }

    void ok_stores_the_matrix_as_typed_and_the_tie_rate() {
        open();
        type_into(2, 5, "1");  // a tie in one triangle only
        // A cell on the diagonal and a negative value are accepted too: the matrix takes any
        // integer that can be read, not just 0 and 1.
        type_into(3, 3, "2");
        type_into(4, 0, "-1");
        // Leading blanks are skipped and "$" starts a hexadecimal number: 1 * 16 + 15 = 31. Only
        // the number is stored, so the reopened grid shows "31".
        type_into(6, 7, "  $1F");
        dialog()->edit_frtie->setText("3.5E-6");
        dialog()->Button1->click();
        QVERIFY(!dialog()->isVisible());
        TConnMatrix expected = default_conn_matrix();
        expected[cell(2, 5)] = 1;
        expected[cell(3, 3)] = 2;
        expected[cell(4, 0)] = -1;
        expected[cell(6, 7)] = 31;
        QCOMPARE(window_matrix(), expected);
        // The tie typed at (2, 5) is not mirrored to (5, 2).
        QCOMPARE(window_matrix()[cell(5, 2)], 0);
        QCOMPARE(Form1->network().frtie, 3.5e-6);

        open();  // shows what is stored
        QCOMPARE(matrix()->cell_text(4, 0), QStringLiteral("-1"));
        QCOMPARE(matrix()->cell_text(6, 7), QStringLiteral("31"));
        QCOMPARE(dialog()->edit_frtie->text(), QStringLiteral("3.5E-6"));
    }

    void the_text_being_typed_counts() {
        open();
        matrix()->setFocus();
        matrix()->setCurrentCell(8, 9);
        QTest::keyClicks(matrix(), "1");
        QCOMPARE(matrix()->cell_text(8, 9), QStringLiteral("0"));  // still in the cell editor
        // click() called from code does not move the focus, so the cell editor is still open at
        // this moment. OK itself has to take over the editor's text.
        dialog()->Button1->click();
        QCOMPARE(window_matrix()[cell(8, 9)], 1);
    }

    void a_bad_cell_stores_nothing_and_takes_the_focus_data() {
        QTest::addColumn<QString>("typed");
        // An empty cell is refused and is not read as 0. A trailing blank is refused as well,
        // although leading blanks are accepted.
        QTest::newRow("empty") << "";
        QTest::newRow("trailing blank") << "1 ";
        QTest::newRow("real") << "0.5";
        // One more than 2147483647, the largest signed 32-bit integer.
        QTest::newRow("beyond 32 bits") << "2147483648";
    }
    void a_bad_cell_stores_nothing_and_takes_the_focus() {
        QFETCH(QString, typed);
        open();
        type_into(0, 0, "1");  // read before the bad cell
        // Cells are read row by row, so this good edit comes after the bad cell and (0, 0) before
        // it. Neither may be stored, nor the valid tie rate: OK stores all values or none.
        type_into(9, 3, "1");
        type_into(5, 4, typed);
        dialog()->edit_frtie->setText("1E-6");
        ErrorRecorder errors;
        dialog()->Button1->click();
        QCOMPARE(errors.texts(), QStringList{"'" + typed + "' is not a valid integer value."});
        QVERIFY(dialog()->isVisible());
        QCOMPARE(window_matrix(), default_conn_matrix());
        QCOMPARE(Form1->network().frtie, 2e-7);
        QCOMPARE(matrix()->currentRow(), 5);
        QCOMPARE(matrix()->currentColumn(), 4);
        QCOMPARE(matrix()->cell_text(5, 4), typed);  // kept for the user to correct

        // The dialog still holds the other edits, so correcting the one cell is enough for OK to
        // store them all, the tie rate included.
        type_into(5, 4, "0");
        dialog()->Button1->click();
        QVERIFY(!dialog()->isVisible());
        QCOMPARE(window_matrix()[cell(0, 0)], 1);
        QCOMPARE(Form1->network().frtie, 1e-6);
    }

    // A Russian desktop: the rates of a network show in the general format
    // with a comma, and OK stores them, and the ones typed, exactly.
    void rates_on_a_russian_desktop_are_kept_exactly() {
        // Set before open(), because the rates are turned into text with the locale's separator
        // when the dialog shows them.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        TNetwork network = default_network();
        // The three values cover the forms of the general format: 1e6 is written out as "1000000",
        // 3e-7 takes an exponent, and 0.0125 is a plain decimal with a comma.
        network.nodes[3].rate = 1e6;
        network.nodes[4].rate = 3e-7;
        network.nodes[5].rate = 0.0125;
        network.frtie = 3e-7;
        Form1->set_network(network);
        open();
        QCOMPARE(rates()->cell_text(0, 0), QStringLiteral("6,77718E-5"));
        QCOMPARE(rates()->cell_text(3, 0), QStringLiteral("1000000"));
        QCOMPARE(rates()->cell_text(4, 0), QStringLiteral("3E-7"));
        QCOMPARE(rates()->cell_text(5, 0), QStringLiteral("0,0125"));
        QCOMPARE(dialog()->edit_frtie->text(), QStringLiteral("3E-7"));
        ErrorRecorder errors;
        dialog()->Button1->click();
        QCOMPARE(errors.texts(), QStringList());
        QVERIFY(!dialog()->isVisible());
        QCOMPARE(Form1->network(), network);

        open();
        rates()->set_cell_text(6, 0, "1E6");
        rates()->set_cell_text(7, 0, "2,5E-6");
        dialog()->edit_frtie->setText("3,5E-7");
        dialog()->Button1->click();
        QCOMPARE(errors.texts(), QStringList());
        // QCOMPARE on two doubles allows a relative difference of about 1e-12, so this is equality
        // up to rounding.
        QCOMPARE(window_matrix_network().jfr[6], 1e6);
        QCOMPARE(window_matrix_network().jfr[7], 2.5e-6);
        QCOMPARE(Form1->network().frtie, 3.5e-7);
        // This rate was not touched in the second round. It has now gone through text twice, as
        // "1000000", without changing.
        QCOMPARE(window_matrix_network().jfr[3], 1e6);
    }

    void a_tie_rate_with_the_other_separator_stores_nothing() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        open();
        QCOMPARE(dialog()->edit_frtie->text(), QStringLiteral("2E-7"));
        QCOMPARE(dialog()->jfrTable->cell_text(0, 0), QStringLiteral("6,77718E-5"));
        // A valid matrix edit beside the refused rate: it must stay out of the network as well,
        // and is stored once the rate is corrected.
        type_into(1, 1, "1");
        dialog()->edit_frtie->setText("0.5");
        ErrorRecorder errors;
        dialog()->Button1->click();
        QCOMPARE(errors.texts(), QStringList{"'0.5' is not a valid floating point value."});
        QCOMPARE(window_matrix(), default_conn_matrix());
        QCOMPARE(Form1->network().frtie, 2e-7);
        QCOMPARE(QApplication::focusWidget(), dialog()->edit_frtie);

        dialog()->edit_frtie->setText("0,5");
        dialog()->Button1->click();
        QCOMPARE(Form1->network().frtie, 0.5);
        QCOMPARE(window_matrix()[cell(1, 1)], 1);
    }

    void the_close_box_stores_nothing() {
        open();
        type_into(2, 5, "1");
        matrix()->setFocus();
        matrix()->setCurrentCell(7, 7);
        // Nothing commits this text before the close. If closing or reopening let it into the
        // grid, the OK pressed at the end of the test would store it.
        QTest::keyClicks(matrix(), "5");  // left in the cell editor
        dialog()->edit_frtie->setText("1");
        rates()->set_cell_text(5, 0, "1");
        dialog()->close();
        QCOMPARE(Form1->network(), default_network());
        open();
        QCOMPARE(matrix()->cell_text(2, 5), QStringLiteral("0"));
        QCOMPARE(dialog()->edit_frtie->text(), QStringLiteral("2E-7"));
        dialog()->Button1->click();
        QCOMPARE(window_matrix(), default_conn_matrix());
    }

    void node_rates_are_typed_in_place_and_stored() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        open();
        rates()->setFocus();
        rates()->setCurrentCell(3, 0);
        QTest::keyClick(rates(), Qt::Key_0);  // opens the cell editor
        // The first key went to the grid and opened the editor; the rest must go to the widget
        // that now has the focus. Together they make "0,25", which OK reads from the open editor.
        QTest::keyClicks(QApplication::focusWidget(), ",25");  // left in it
        rates()->set_cell_text(9, 0, "0");
        dialog()->Button1->click();
        QVERIFY(!dialog()->isVisible());
        std::array<double, kNodes> expected = default_jfr();
        expected[3] = 0.25;
        // Zero is an allowed rate: only negative or non-finite values are refused.
        expected[9] = 0;
        QCOMPARE(window_matrix_network().jfr, expected);
        open();
        QCOMPARE(rates()->cell_text(3, 0), QStringLiteral("0,25"));
    }

    void a_bad_node_rate_stores_nothing_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << "'' is not a valid floating point value.";
        QTest::newRow("letters") << "1e-5x" << "'1e-5x' is not a valid floating point value.";
        // The default locale here has a decimal point, so the comma is refused, just as the point
        // is under the Russian locale.
        QTest::newRow("other separator") << "0,5" << "'0,5' is not a valid floating point value.";
        // This text can be read as a number and fails the range check after it, hence a message of
        // its own. Nodes are counted from 0, so grid row 4 is node 4.
        QTest::newRow("negative")
            << "-1E-5" << "Интенсивность отказов вершины 4 должна быть неотрицательным конечным числом.";
    }
    void a_bad_node_rate_stores_nothing() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        open();
        type_into(2, 5, "1");
        dialog()->edit_frtie->setText("1E-6");
        rates()->set_cell_text(1, 0, "0.5");  // read before the bad one
        rates()->set_cell_text(4, 0, typed);
        // Bad as well, but OK stops at the first bad rate: the single message is about row 4, and
        // row 4 also becomes the current one.
        rates()->set_cell_text(7, 0, "-2");  // after it: not reached
        ErrorRecorder errors;
        dialog()->Button1->click();
        QCOMPARE(errors.texts(), QStringList{message});
        QVERIFY(dialog()->isVisible());
        QCOMPARE(Form1->network(), default_network());
        QCOMPARE(QApplication::focusWidget(), rates());
        QCOMPARE(rates()->currentRow(), 4);
        QCOMPARE(rates()->cell_text(4, 0), typed);
    }

    // The window's run on the edited rates gives what the model gives for
    // the same network and seed, and not what the old rates give.
    void the_next_run_uses_the_stored_node_rates() {
        open();
        rates()->set_cell_text(0, 0, "0.01");
        rates()->set_cell_text(9, 0, "0");
        dialog()->Button1->click();
        QVERIFY(!dialog()->isVisible());
        run_and_wait();
        QVERIFY(Form1->kept_run());

        TNetwork edited = default_network();
        edited.nodes[0].rate = 0.01;
        edited.nodes[9].rate = 0;
        QCOMPARE(Form1->network(), edited);
        // Repeats the window's run outside it: a new model and a generator started from the seed
        // of the kept run, so the same network must give the same Tc. It can be called only after
        // a run has been kept.
        const auto model_Tc = [](const TNetwork& network) {
            auto expected = std::make_unique<TNetModel>();
            TRandom random(Form1->kept_run()->seed);
            run_modeling(*expected, network, {}, random);
            return expected->Tc;
        };
        QCOMPARE(Form1->model().Tc, model_Tc(edited));
        // Node 0's rate rises from about 6.78e-5 to 0.01, nearly 150 times, so Tc drops far below
        // half of the old value. A run that still used the old rates would match the second model
        // and fail here.
        QVERIFY(Form1->model().Tc < 0.5 * model_Tc(default_network()));
    }

    void the_next_run_uses_the_stored_matrix() {
        // Tie 0-9 directly: a second path from 0 to 9.
        open();
        type_into(0, 9, "1");
        // A tie that runs both ways needs both cells, since OK does not fill in the opposite one.
        type_into(9, 0, "1");
        dialog()->Button1->click();
        run_and_wait();
        QCOMPARE(Form1->model().pathes.count(), 2);
        QCOMPARE(Form1->model().pathes.path(1)[0], 0);
    }

    // Networks that no connection matrix describes: the node and tie tables.

    // Four named nodes, one tie with a rate of its own and one one-way tie.
    static TNetwork named_network() {
        TNetwork network;
        // The third name is empty: a node may go without one.
        for (const char* name : {"Москва", "Тверь", "", "Казань"}) network.nodes.push_back({2e-5, name, std::nullopt});
        network.nodes[0].place = TPlace{55.75, 37.62};
        // Each tie gives its two ends, whether it is one-way, and its own rate. Without a rate of
        // its own a tie uses the shared frtie, and its cell in the table stays empty.
        network.ties = {{0, 1, false, std::nullopt}, {1, 2, false, 5e-6}, {2, 3, true, std::nullopt}, {0, 3, false, std::nullopt}};
        network.frtie = 3e-7;
        return network;
    }
    TEditTable* nodes() const { return Form1->form_add_prop->nodeTable; }
    TEditTable* ties() const { return Form1->form_add_prop->tieTable; }
    static void set_item(QTableWidget* table, int row, int column, const QString& text) {
        // item() returns null for a cell that has no item, so this works only on cells the dialog
        // has filled. Setting the text emits the table's change signals, as an edit by the user
        // does.
        table->item(row, column)->setText(text);
    }

    void the_grid_stays_for_ten_nodes_and_tables_take_the_rest() {
        open();
        QVERIFY(!dialog()->shows_tables());
        QVERIFY(matrix()->isVisible() && !nodes()->isVisible());
        dialog()->close();

        Form1->set_network(named_network());
        open();
        QVERIFY(dialog()->shows_tables());
        QVERIFY(!matrix()->isVisible() && nodes()->isVisible() && ties()->isVisible());
        // The node table has the columns name, rate and repair rate; the tie table has the two
        // ends, rate, one-way box and repair rate. The tests address them by these numbers.
        QCOMPARE(nodes()->rowCount(), 4);
        QCOMPARE(nodes()->item(1, 0)->text(), QStringLiteral("Тверь"));
        QCOMPARE(nodes()->item(1, 1)->text(), QStringLiteral("2E-5"));
        QCOMPARE(nodes()->verticalHeaderItem(3)->text(), QStringLiteral("3"));
        QCOMPARE(ties()->rowCount(), 4);
        QCOMPARE(ties()->item(1, 0)->text(), QStringLiteral("1"));
        QCOMPARE(ties()->item(1, 1)->text(), QStringLiteral("2"));
        QCOMPARE(ties()->item(1, 2)->text(), QStringLiteral("5E-6"));
        QCOMPARE(ties()->item(0, 2)->text(), QString());  // the shared rate
        QCOMPARE(ties()->item(2, 3)->checkState(), Qt::Checked);
        QCOMPARE(ties()->item(0, 3)->checkState(), Qt::Unchecked);
        QCOMPARE(dialog()->edit_frtie->text(), QStringLiteral("3E-7"));
        QCOMPARE(dialog()->text_node_count->text(), QStringLiteral("Вершин: 4, связей: 4"));
        QCOMPARE(dialog()->diagram->diagram().nodes.size(), std::size_t{4});
        QVERIFY(dialog()->diagram->diagram().find_tie(2, 3)->arrow);

        // Ten nodes with names are no matrix either.
        dialog()->close();
        TNetwork ten = default_network();
        // One name is enough to change the layout: the count alone does not decide, as the matrix
        // grid has no place for names.
        ten.nodes[4].name = "Омск";
        Form1->set_network(ten);
        open();
        QVERIFY(dialog()->shows_tables());
        QCOMPARE(nodes()->rowCount(), kNodes);
        QCOMPARE(nodes()->item(4, 0)->text(), QStringLiteral("Омск"));
        dialog()->Button1->click();
        QVERIFY(!dialog()->isVisible());
        QCOMPARE(Form1->network(), ten);
    }

    void nodes_and_ties_are_edited_added_and_removed() {
        Form1->set_network(named_network());
        open();
        set_item(nodes(), 2, 0, QStringLiteral("Клин"));
        set_item(nodes(), 3, 1, QStringLiteral("1.5E-5"));
        set_item(ties(), 0, 2, QStringLiteral("4E-6"));
        ties()->item(3, 3)->setCheckState(Qt::Checked);

        dialog()->add_node->click();
        QCOMPARE(nodes()->rowCount(), 5);
        // The new row copies the text now in the row above it, "1.5E-5" typed a moment ago, and
        // not the rate stored in the network.
        QCOMPARE(nodes()->item(4, 1)->text(), nodes()->item(3, 1)->text());
        QCOMPARE(dialog()->text_node_count->text(), QStringLiteral("Вершин: 5, связей: 4"));
        set_item(nodes(), 4, 0, QStringLiteral("Пермь"));
        dialog()->add_tie->click();
        QCOMPARE(ties()->rowCount(), 5);
        set_item(ties(), 4, 0, QStringLiteral("4"));
        set_item(ties(), 4, 1, QStringLiteral("3"));
        // The tie was typed as 4 to 3 and is found as 3 and 4: the lookup does not depend on the
        // order of the ends.
        QVERIFY(dialog()->diagram->diagram().find_tie(3, 4) != nullptr);

        // Node 1 goes with its two ties; nodes 2 to 4 become 1 to 3.
        nodes()->setCurrentCell(1, 0);
        dialog()->remove_node->click();
        QCOMPARE(nodes()->rowCount(), 4);
        QCOMPARE(ties()->rowCount(), 3);
        QCOMPARE(nodes()->item(1, 0)->text(), QStringLiteral("Клин"));
        // The first tie left was 2–3, now 1–2.
        QCOMPARE(ties()->item(0, 0)->text(), QStringLiteral("1"));
        QCOMPARE(ties()->item(0, 1)->text(), QStringLiteral("2"));

        dialog()->edit_frtie->setText(QStringLiteral("6E-7"));
        ErrorRecorder errors;
        dialog()->Button1->click();
        QCOMPARE(errors.texts(), QStringList());
        QVERIFY(!dialog()->isVisible());

        TNetwork expected;
        expected.nodes = {{2e-5, "Москва", TPlace{55.75, 37.62}}, {2e-5, "Клин", std::nullopt},
                          {1.5e-5, "Казань", std::nullopt}, {1.5e-5, "Пермь", std::nullopt}};
        // Of the ties left, 2→3, 0→3 and 4–3, each end above 1 went down by one, giving 1→2, 0→2
        // and 3–2. The second is one-way through the box checked in row 3. The rate 4E-6 went away
        // with tie 0–1, one of the two that touched node 1.
        expected.ties = {{1, 2, true, std::nullopt}, {0, 2, true, std::nullopt}, {3, 2, false, std::nullopt}};
        expected.frtie = 6e-7;
        QCOMPARE(Form1->network(), expected);
        // The placement has to match the edited network: five nodes less the removed one.
        QCOMPARE(Form1->node_positions->size(), std::size_t{4});

        open();  // shows what is stored
        QCOMPARE(nodes()->rowCount(), 4);
        ties()->setCurrentCell(2, 0);
        dialog()->remove_tie->click();
        QCOMPARE(ties()->rowCount(), 2);
        dialog()->close();  // the close box stores nothing
        QCOMPARE(Form1->network(), expected);
    }

    // Every value is checked before anything is stored: the refused one
    // takes the focus, the network stays as it was, the dialog stays open.
    void a_bad_table_value_stores_nothing_data() {
        QTest::addColumn<int>("table");  // 0 nodes, 1 ties
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("node rate not a number") << 0 << 2 << 1 << "x" << "'x' is not a valid floating point value.";
        QTest::newRow("node rate with a comma") << 0 << 1 << 1 << "0,5" << "'0,5' is not a valid floating point value.";
        QTest::newRow("negative node rate")
            << 0 << 3 << 1 << "-1" << "Интенсивность отказов вершины 3 должна быть неотрицательным конечным числом.";
        QTest::newRow("tie end not a number") << 1 << 2 << 0 << "два" << "'два' is not a valid integer value.";
        // The message counts ties from 1 but nodes from 0: row 1 is tie 2, and the valid nodes are
        // 0 to 3.
        QTest::newRow("tie end beyond the nodes")
            << 1 << 1 << 1 << "9" << "Связь 2: вершины 9 нет, вершины сети — от 0 до 3.";
        QTest::newRow("tie rate not a number") << 1 << 3 << 2 << "1e" << "'1e' is not a valid floating point value.";
        QTest::newRow("negative node repair rate")
            << 0 << 1 << 2 << "-1" << "Интенсивность восстановления вершины 1 должна быть неотрицательным конечным числом.";
        QTest::newRow("tie repair rate not a number") << 1 << 0 << 4 << "x" << "'x' is not a valid floating point value.";
        QTest::newRow("negative tie repair rate")
            << 1 << 2 << 4 << "-1" << "Интенсивность восстановления связи 2→3 должна быть неотрицательным конечным числом.";
        // An empty message means that neither the wording nor the current cell is checked, only
        // that one error is reported and nothing is stored.
        QTest::newRow("a loop") << 1 << 0 << 1 << "0" << "";
        // Row 3 holds the tie 0–3. Changing its second end to 1 makes it 0–1, which row 0 already
        // has.
        QTest::newRow("a second tie between two nodes") << 1 << 3 << 1 << "1" << "";
    }
    void a_bad_table_value_stores_nothing() {
        QFETCH(int, table);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Form1->set_network(named_network());
        // A copy taken before the dialog opens, so that a refused OK can be shown to leave the
        // placement alone as well.
        const std::optional<TNodePositions> positions = Form1->node_positions;
        open();
        set_item(nodes(), 0, 0, QStringLiteral("Новое имя"));  // read before the bad value
        QTableWidget* bad = table == 0 ? static_cast<QTableWidget*>(nodes()) : ties();
        set_item(bad, row, column, typed);
        ErrorRecorder errors;
        dialog()->Button1->click();
        QCOMPARE(errors.texts().size(), 1);
        if (!message.isEmpty()) QCOMPARE(errors.texts().first(), message);
        QVERIFY(dialog()->isVisible());
        QCOMPARE(Form1->network(), named_network());
        QCOMPARE(Form1->node_positions, positions);
        if (!message.isEmpty()) {
            QCOMPARE(bad->currentRow(), row);
            QCOMPARE(bad->currentColumn(), column);
        }
        QCOMPARE(bad->item(row, column)->text(), typed);  // kept for the user to correct
    }

    // The elements' own repair rates: a column of each table, empty for an
    // element without one; a new node takes those of the node before it.
    void repair_rates_of_their_own_are_shown_and_edited() {
        TNetwork network = named_network();
        network.nodes[1].repair_rate = 0.02;
        network.ties[2].repair_rate = 0.5;
        Form1->set_network(network);
        open();
        QCOMPARE(nodes()->horizontalHeaderItem(2)->text(), QStringLiteral("Интенсивность восстановления"));
        QCOMPARE(ties()->horizontalHeaderItem(4)->text(), QStringLiteral("Интенсивность восстановления"));
        QCOMPARE(nodes()->item(1, 2)->text(), real_text(0.02));
        QCOMPARE(nodes()->item(0, 2)->text(), QString());
        QCOMPARE(ties()->item(2, 4)->text(), real_text(0.5));
        QCOMPARE(ties()->item(0, 4)->text(), QString());
        set_item(nodes(), 0, 2, real_text(0.03));
        // Emptying the cell takes the tie's own repair rate away; it does not set the rate to
        // zero.
        set_item(ties(), 2, 4, QString());
        set_item(ties(), 3, 4, QStringLiteral("1"));
        // Node 1 is the current row and has a repair rate of 0.02. The new node is still added at
        // the end and copies node 3, which has none, so its cell must be empty.
        nodes()->setCurrentCell(1, 0);
        dialog()->add_node->click();
        QCOMPARE(nodes()->item(4, 2)->text(), QString());  // as node 3's
        ErrorRecorder errors;
        dialog()->Button1->click();
        QCOMPARE(errors.texts(), QStringList());
        network.nodes[0].repair_rate = 0.03;
        network.ties[2].repair_rate.reset();
        network.ties[3].repair_rate = 1.0;
        network.nodes.push_back({2e-5, "", std::nullopt});
        QCOMPARE(Form1->network(), network);
    }

    void a_network_needs_two_nodes() {
        Form1->set_network(named_network());
        open();
        // Row 0 is removed three times, as the following rows move up. Ties go with their nodes,
        // so one node and no tie remain. The removals are not refused; the lower limit is checked
        // when OK is pressed.
        for (int i = 0; i < 3; ++i) {
            nodes()->setCurrentCell(0, 0);
            dialog()->remove_node->click();
        }
        QCOMPARE(nodes()->rowCount(), 1);
        QCOMPARE(ties()->rowCount(), 0);
        ErrorRecorder errors;
        dialog()->Button1->click();
        QCOMPARE(errors.texts(), QStringList{"В сети должно быть от 2 до 4096 вершин (задано 1)"});
        QVERIFY(dialog()->isVisible());
        QCOMPARE(Form1->network(), named_network());
        // Removing with no node chosen says so.
        nodes()->setCurrentCell(-1, -1);
        dialog()->remove_node->click();
        QCOMPARE(errors.texts().size(), 2);
        QCOMPARE(nodes()->rowCount(), 1);
    }
};

}  // namespace netrel::ui::test

// Q_OBJECT in a .cpp file needs the generated .moc included in the same file after the class;
// otherwise its meta-object is undefined at link time.
NETREL_UI_TEST_MAIN(netrel::ui::test::TestSettingsDialog)
#include "test_settings_dialog.moc"
