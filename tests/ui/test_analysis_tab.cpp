/*
 * Works the program's forms as a user would, by setting fields, pressing keys and clicking, and
 * compares what the analysis tab then shows with figures computed directly by analyse_exact,
 * exact_mttf, exact_reliability and exact_lives. Three kinds of action start an analysis: a
 * modeling run, Enter in the field "t:", and the button that asks the picked question. Each is
 * worked out in the background, so a test either waits before it reads the results or reads at
 * once to see the tab in mid-computation. Refusals are collected by an ErrorRecorder, and the
 * figures shown before are then checked to be still there. The expected figures are computed from
 * the network that the form holds or was given, so the two sides share their rates.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "analysis_tab.h"
#include "chart_view.h"
#include "element_text.h"
#include "exact_model.h"
#include "fail_elements.h"
#include "number_text.h"
#include "pathes.h"
#include "ui_test.h"

namespace netrel::ui::test {

// Qt Test finds the tests through the meta-object: it runs each private slot that takes no
// parameters and calls init before and cleanup after each one. The forms are therefore new for
// every test, and no test may count on a network or a question left by another. The members above
// the slots are plain helpers and are not run.
class TestAnalysisTab : public QObject {
    Q_OBJECT

    TAnalysisTab* tab() const { return Form1->TabSheet3; }
    void run() { run_and_wait(); }

    // Nodes 1..7 in parallel between node 0 and node 8, then 8-9: paths
    // share nodes 0, 8 and 9, so the chart's curve is far from the truth.
    static TConnMatrix seven_parallel() {
        // The braces zero the matrix, so only the ties named below exist. Each is set in both
        // directions, because the all-terminal question refuses a network with a one-way tie. The
        // result has nodes 0 to 9, fifteen ties and seven paths from 0 to 9, one through each of
        // the nodes 1 to 7.
        TConnMatrix m{};
        m[cell(8, 9)] = m[cell(9, 8)] = 1;
        for (int v = 1; v <= 7; ++v) m[cell(0, v)] = m[cell(v, 0)] = m[cell(v, 8)] = m[cell(8, v)] = 1;
        return m;
    }

    QStringList legend_names() const {
        QStringList names;
        QCPLegend* legend = tab()->analysisChart->legend;
        // Keeps the legend's own order, so a caller can check the order as well as the names. An
        // entry that does not stand for a plottable gives null in the cast and is skipped.
        for (int i = 0; i < legend->itemCount(); ++i)
            if (auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(i))) names << item->plottable()->name();
        return names;
    }

private Q_SLOTS:
    // The users' Russian desktop throughout.
    void init() {
        // Must come before the forms start: a QLocale made earlier does not follow a later change
        // of the default.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        start_forms();
    }
    void cleanup() {
        // The reverse of init: the forms stop while the Russian locale is still the default, and
        // only then does the C locale come back for whatever runs next.
        stop_forms();
        QLocale::setDefault(QLocale::c());
    }

    void before_the_first_run_the_tab_says_so() {
        QCOMPARE(Form1->PageControl1->tabText(2), QStringLiteral("Анализ"));
        QVERIFY(!tab()->has_run());
        // The page must be the current one for the checks below: isVisible is false for anything
        // on a hidden page, so the label's check would fail and the chart's would pass without
        // proving anything.
        Form1->PageControl1->setCurrentWidget(tab());
        QVERIFY(tab()->label_no_run->isVisible());
        QVERIFY(tab()->label_no_run->text().contains(QStringLiteral("ещё не выполнялось")));
        QVERIFY(!tab()->analysisChart->isVisible());
    }

    void a_run_shows_the_exact_analysis_of_its_network() {
        set_window_matrix(seven_parallel());
        run();
        QVERIFY(tab()->has_run());
        // Read back from the form after the run, so that the expected figures rest on the rates
        // the form really used, not only on the matrix set above.
        const TNetwork network = Form1->network();
        const TExactAnalysis exact = analyse_exact(network, 0, 9);

        QCOMPARE(figure_of(tab()->text_exact_mttf), figure(exact_mttf(network, 0, 9)));
        // QCOMPARE takes two doubles as equal when they agree to about twelve significant digits,
        // so this is a far closer check than the one on the rounded text.
        QCOMPARE(tab()->analysis()->mttf, exact.mttf);
        QCOMPARE(figure_of(tab()->text_R_at), figure(exact.R_at));
        QCOMPARE(tab()->text_paths->text(), QStringLiteral("7"));

        // One row per element the trials list, and only those.
        TNetModel listing;
        // fail_elements works from the paths, so they are searched for first. The expected rows
        // thus come from the trials' own listing and not from the exact analysis that fills the
        // table.
        find_pathes(listing.pathes, 0, 9, *network.matrix());
        const TElementList elements = fail_elements(network, 0, 9, listing.pathes);
        const int n_elements = static_cast<int>(elements.size());
        QCOMPARE(tab()->importanceTable->rowCount(), n_elements);
        QCOMPARE(tab()->text_elements->text(), QString::number(n_elements));
        QSet<QString> listed, shown;
        for (const TFailElement& e : elements) listed << element_text(e);
        for (int row = 0; row < tab()->importanceTable->rowCount(); ++row)
            shown << tab()->importanceTable->item(row, 0)->text();
        // Compared as sets, since the table need not keep the listing's order. The row count
        // checked above completes it: a repeated row would take another's place and leave its name
        // out of the set.
        QCOMPARE(shown, listed);
        // Nodes 0, 8 and 9 each cut the network alone.
        QVERIFY(tab()->cutSetsList->count() >= 3);
        // The tie 8-9 also cuts the network alone, so this asks that a node comes ahead of it in
        // the list.
        QVERIFY(tab()->cutSetsList->item(0)->text().startsWith(QStringLiteral("вершина ")));

        // A list, not a set: the order of the legend's entries is checked too.
        QCOMPARE(legend_names(),
                 (QStringList{"95 %", "Точная P(t)", "Опыты", "Независимые пути"}));
        QCOMPARE(tab()->analysisChart->xAxis->range().upper, Form1->model().results.Tmax);
        QVERIFY(tab()->survival_line->dataCount() > 1);
        QCOMPARE(tab()->independent_line->dataCount(), Form1->Series2->dataCount());
        // The trials' band covers the exact curve at the analysis time.
        const auto& survival = Form1->model().results.survival;
        // Finds the step of the survival curve in force at the analysis time. upper_bound gives
        // the first point later than that time, and the point before it holds: with points at 0,
        // 900 and 1100 and a time of 1000 it finds 1100, and stepping back gives 900. The points
        // must be in order of time.
        auto step = std::upper_bound(survival.begin(), survival.end(), exact.at,
                                     [](double t, const TSurvivalPoint& p) { return t < p.t; });
        // Without a point at or before the time there would be nothing to step back to, and the
        // decrement below would leave the vector.
        QVERIFY(step != survival.begin());
        --step;
        QVERIFY(step->low <= exact.R_at && exact.R_at <= step->high);
    }

    // Names in Russian; figures and the table in at most six significant
    // digits with a comma, the whole number in the general format in each
    // tooltip.
    void the_tab_speaks_russian() {
        set_window_matrix(seven_parallel());
        run();
        const TExactAnalysis& analysis = *tab()->analysis();
        // The text is compared at its short form and the tooltip with the whole value, so a field
        // that lost digits in both places would be noticed.
        for (const auto& [shown, value] : {std::pair{tab()->text_exact_mttf, analysis.mttf},
                                           std::pair{tab()->text_R_at, analysis.R_at}}) {
            QVERIFY2(is_russian_number(shown->toolTip(), value), qPrintable(shown->toolTip()));
            QCOMPARE(figure_of(shown), figure(value));
        }
        QCOMPARE(tab()->edit_at->text(), brief_text(analysis.at));
        QVERIFY2(tab()->edit_at->toolTip().contains(real_text(analysis.at)), qPrintable(tab()->edit_at->toolTip()));
        QVERIFY(tab()->text_Tc_ci->text().contains(','));
        QVERIFY(!tab()->text_Tc_ci->text().contains('.'));
        const TNetModel& m = Form1->model();
        // The mean and the two ends of its interval are each shortened separately, and the tooltip
        // checked below starts with the unshortened mean.
        QCOMPARE(tab()->text_Tc_ci->text(), QStringLiteral("%1 (%2 … %3)")
                                                .arg(brief_text(m.results.Tc), brief_text(m.results.Tc_ci95->low),
                                                     brief_text(m.results.Tc_ci95->high)));
        QVERIFY(tab()->text_Tc_ci->toolTip().startsWith(real_text(m.results.Tc) + QStringLiteral(" (")));
        // Enter on the time shown recomputes at the whole time, not at its
        // short form.
        const double at = analysis.at;
        // The test leaves the text as it stands and only presses Enter. Had the tab read the short
        // form back, a time with more than six digits would come out rounded, which the comparison
        // to about twelve digits below would show.
        QTest::keyClick(tab()->edit_at, Qt::Key_Return);
        wait_for_analysis();
        QCOMPARE(tab()->analysis()->at, at);

        QCOMPARE(element_text({kNodeElement, 4, 0, 1.0}), QStringLiteral("вершина 4"));
        QCOMPARE(element_text({kTieElement, 1, 0, 1.0}), QStringLiteral("связь 1–0"));
        // One digit for each node is enough, as the nodes are 0 to 9. A tie's name has an en dash
        // without spaces.
        const QRegularExpression name(QStringLiteral("^(вершина [0-9]|связь [0-9]–[0-9])$"));
        QTableWidget* table = tab()->importanceTable;
        // Columns 4 and 5 hold raw and rrw, as the array of figures below shows; both are ratios,
        // and their headers must say so in a tooltip.
        for (const int ratio : {4, 5}) {
            const QString tip = table->model()->headerData(ratio, Qt::Horizontal, Qt::ToolTipRole).toString();
            QVERIFY2(tip.startsWith(QStringLiteral("Во сколько раз")), qPrintable(tip));
        }
        // After sorting, a row's number no longer tells its place in analysis.elements, so each
        // row is matched to its element by the name in column 0.
        table->sortByColumn(0, Qt::AscendingOrder);
        for (int row = 0; row < table->rowCount(); ++row) {
            const QString element = table->item(row, 0)->text();
            QVERIFY2(name.match(element).hasMatch(), qPrintable(element));
            const auto found = std::find_if(analysis.elements.begin(), analysis.elements.end(),
                                            [&](const TElementImportance& e) { return element_text(e.element) == element; });
            QVERIFY(found != analysis.elements.end());
            // Laid out in the order of the table's columns: column 1 is the rate, column 2
            // birnbaum, up to column 6 for mttf_if_perfect. Column c is therefore figures[c - 1],
            // and a new column in the table needs its entry here at the same place.
            const std::optional<double> figures[] = {found->element.rate, found->birnbaum, found->criticality,
                                                     found->raw, found->rrw, found->mttf_if_perfect};
            for (int column = 1; column <= 6; ++column) {
                const QTableWidgetItem* item = table->item(row, column);
                const std::optional<double>& value = figures[column - 1];
                // A figure that is absent or infinite has no decimal text to compare, so its cell
                // is passed over.
                if (!value || std::isinf(*value)) continue;
                QCOMPARE(item->text(), brief_text(*value));
                QCOMPARE(item->toolTip(), real_text(*value));
                QVERIFY2(is_russian_number(item->toolTip(), *value), qPrintable(item->toolTip()));
                // Significant digits: without the sign, the comma and leading zeros.
                QString digits = item->text().section('E', 0, 0).remove(',').remove('-');
                while (digits.startsWith('0') && digits.size() > 1) digits.remove(0, 1);
                // For example "0,00123456E-7" loses its exponent, then its comma, and becomes
                // "000123456"; without the leading zeros "123456" is left, six digits. The
                // exponent has to go first, or its own digits would be counted.
                QVERIFY2(digits.size() <= 6, qPrintable(item->text()));
            }
        }
        // The list is read in the order of analysis.cut_sets, item i for cut set i, so this also
        // checks that the tab keeps that order.
        for (int i = 0; i < tab()->cutSetsList->count(); ++i) {
            const QListWidgetItem* item = tab()->cutSetsList->item(i);
            // The separator is an em dash between spaces, so it cannot be mistaken for the en dash
            // inside a tie's name. What stands before it is the elements' names, joined by a comma
            // and a space.
            const QString names = item->text().section(QStringLiteral(" — "), 0, 0);
            for (const QString& one : names.split(QStringLiteral(", ")))
                QVERIFY2(name.match(one).hasMatch(), qPrintable(item->text()));
            const double probability = analysis.cut_sets[static_cast<std::size_t>(i)].probability;
            QCOMPARE(item->text(), names + QStringLiteral(" — ") + brief_text(probability));
            QCOMPARE(item->toolTip(), names + QStringLiteral(" — ") + real_text(probability));
        }

        // "t:" reads a comma and refuses a point.
        enter_time(QStringLiteral("1500,25"));
        // The fraction shows that the comma was read as the decimal separator and that the text
        // was not cut off at it.
        QCOMPARE(tab()->analysis()->at, 1500.25);
        QCOMPARE(tab()->edit_at->text(), QStringLiteral("1500,25"));
        QCOMPARE(figure_of(tab()->text_R_at), figure(tab()->analysis()->R_at));
        ErrorRecorder errors;
        enter_time(QStringLiteral("1500.25"));
        QCOMPARE(errors.texts(), QStringList{QStringLiteral("'1500.25' is not a valid floating point value.")});
        // The refused text named the same time with a point; the analysis keeps the time that the
        // accepted text gave it.
        QCOMPARE(tab()->analysis()->at, 1500.25);
    }

    void the_table_sorts_by_its_numbers() {
        set_window_matrix(seven_parallel());
        run();
        QTableWidget* table = tab()->importanceTable;
        // Column 2 is birnbaum. Sorted as text, "9,1E-05" would stand above "0,5" in descending
        // order; the loop reads the numbers back from the cells and would catch that.
        table->sortByColumn(2, Qt::DescendingOrder);
        // Birnbaum importance is a difference of two probabilities and cannot exceed 1, so 2 lets
        // the first row pass whatever its value.
        double previous = 2;
        for (int row = 0; row < table->rowCount(); ++row) {
            const double birnbaum = real_of(table->item(row, 2)->text());
            QVERIFY2(birnbaum <= previous, qPrintable(table->item(row, 0)->text()));
            previous = birnbaum;
        }
        // The largest importance belongs to an element every path needs.
        QVERIFY(QSet<QString>({"вершина 0", "вершина 8", "вершина 9"}).contains(table->item(0, 0)->text()));
    }

    void the_time_field_recomputes_on_enter_and_refuses_bad_text() {
        set_window_matrix(seven_parallel());
        run();
        const TNetwork network = Form1->network();
        enter_time(real_text(1500));
        // exact_reliability takes a list of times and gives one value for each; the list has one
        // time here, hence the index 0.
        QCOMPARE(figure_of(tab()->text_R_at), figure(exact_reliability(network, 0, 9, {1500.0})[0]));
        QCOMPARE(tab()->analysis()->at, 1500.0);

        const QString shown = tab()->text_R_at->text();
        ErrorRecorder errors;
        enter_time(QStringLiteral("12x"));
        QCOMPARE(errors.texts(), QStringList{QStringLiteral("'12x' is not a valid floating point value.")});
        QCOMPARE(tab()->text_R_at->text(), shown);
        // Unlike "12x" this reads as a number and is refused as a time, so it goes through a
        // different check and brings the second message.
        enter_time(QStringLiteral("-5"));
        QCOMPARE(errors.shown.size(), 2);
        QCOMPARE(tab()->text_R_at->text(), shown);
        // The refusal says why beside the figures, and the field goes back to their time.
        QCOMPARE(tab()->label_at_state->text(), QStringLiteral("P(t) не пересчитана: ") + errors.shown[1].text);
        QCOMPARE(tab()->edit_at->text(), real_text(1500));
        QCOMPARE(tab()->analysis()->at, 1500.0);
        enter_time(real_text(1000));
        // A time that is accepted clears the refusal left beside the field by the one before.
        QCOMPARE(tab()->label_at_state->text(), QString());
    }

    // The figures at a new time come from a thread of their own, all at
    // once; a second Enter supersedes the first, and the question waits.
    void a_second_time_supersedes_the_first() {
        set_window_matrix(seven_parallel());
        run();
        const TNetwork network = Form1->network();
        const QString shown = tab()->text_R_at->text();
        const double at = tab()->analysis()->at;
        tab()->edit_at->setText(real_text(1000));
        QTest::keyClick(tab()->edit_at, Qt::Key_Return);
        // Nothing waits between Enter and these checks. They see the tab in mid-computation, where
        // the figures and their time must still be the old ones together, never a new time beside
        // an old P(t).
        QVERIFY(tab()->analysis_running());
        QCOMPARE(tab()->label_at_state->text(), QStringLiteral("Идёт расчёт…"));
        QCOMPARE(tab()->text_R_at->text(), shown);
        QCOMPARE(tab()->analysis()->at, at);
        // What belongs to the question is locked while a time is computed, but the time field
        // stays open, since a second Enter there is what replaces the first.
        for (QWidget* input : std::initializer_list<QWidget*>{tab()->combo_kind, tab()->edit_element_repair,
                                                              tab()->btn_analyse})
            QVERIFY(!input->isEnabled());
        QVERIFY(tab()->edit_at->isEnabled());
        {
            // Bad text is refused at once and leaves the time being computed.
            ErrorRecorder errors;
            tab()->edit_at->setText(QStringLiteral("12x"));
            QTest::keyClick(tab()->edit_at, Qt::Key_Return);
            QCOMPARE(errors.texts(), QStringList{QStringLiteral("'12x' is not a valid floating point value.")});
            QVERIFY(tab()->analysis_running());
        }
        wait_for_analysis();
        // The time 1000 still arrives, which shows that the bad text did not cancel the
        // computation already going on.
        QCOMPARE(tab()->analysis()->at, 1000.0);

        // 1200 is entered without a wait, so 1500 comes in while it may still be computing and
        // must be the one that is shown.
        tab()->edit_at->setText(real_text(1200));
        QTest::keyClick(tab()->edit_at, Qt::Key_Return);
        enter_time(real_text(1500));
        QCOMPARE(tab()->analysis()->at, 1500.0);
        QCOMPARE(figure_of(tab()->text_R_at), figure(exact_reliability(network, 0, 9, {1500.0})[0]));
        QCOMPARE(tab()->label_at_state->text(), QString());
        for (QWidget* input : std::initializer_list<QWidget*>{tab()->combo_kind, tab()->edit_element_repair,
                                                              tab()->btn_analyse})
            QVERIFY(input->isEnabled());
        // Nothing of the superseded time comes later.
        QTest::qWait(50);
        // The wait before this runs the event loop, which gives a late result for 1200 the chance
        // to show itself. Checked without it, such a result could still be on its way.
        QCOMPARE(tab()->analysis()->at, 1500.0);
        QCOMPARE(tab()->edit_at->text(), real_text(1500));

        // A new run supersedes it too.
        tab()->edit_at->setText(real_text(1000));
        QTest::keyClick(tab()->edit_at, Qt::Key_Return);
        run();
        QVERIFY(!tab()->analysis_running());
        // The network is the same as in the first run, so the run's own analysis time is again the
        // one noted at the start, and not the 1000 just entered.
        QCOMPARE(tab()->analysis()->at, at);
        QTest::qWait(50);
        QCOMPARE(tab()->analysis()->at, at);

        // While the question computes, "t:" waits for it.
        tab()->combo_kind->setCurrentIndex(1);
        // The opposite case to the one above: here the question is being computed, and it is the
        // time field that is locked until the answer comes.
        tab()->btn_analyse->click();
        QVERIFY(!tab()->edit_at->isEnabled());
        wait_for_analysis();
        QVERIFY(tab()->edit_at->isEnabled());
    }

    void closing_during_a_time_closes_cleanly() {
        run();
        const double at = tab()->analysis()->at;
        tab()->edit_at->setText(real_text(1000));
        QTest::keyClick(tab()->edit_at, Qt::Key_Return);
        QVERIFY(tab()->analysis_running());
        // The window is closed with a computation under way. close must return true, and the
        // computation must be over by the time it does, without a wait in between.
        QVERIFY(Form1->close());
        QVERIFY(!Form1->isVisible());
        QVERIFY(!tab()->analysis_running());
        QTest::qWait(50);
        // The wait before this would let a result that outlived the closing reach the tab; the
        // time must still be that of the finished run.
        QCOMPARE(tab()->analysis()->at, at);
    }

    void a_refused_run_leaves_the_tab_as_it_was() {
        run();
        // This run is on the built-in network, which has a single path. The matrix set below has
        // seven, so its table would have more rows, and an unchanged row count shows that nothing
        // of the refused network got through.
        const QString mttf = tab()->text_exact_mttf->text();
        const int rows = tab()->importanceTable->rowCount();
        ErrorRecorder errors;
        Form1->edit_jend->setText(QStringLiteral("0"));  // no path from a node to itself
        set_window_matrix(seven_parallel());
        run();
        QCOMPARE(errors.shown.size(), 1);
        QCOMPARE(tab()->text_exact_mttf->text(), mttf);
        QCOMPARE(tab()->importanceTable->rowCount(), rows);
    }

    // With every total rate below the table's floor each interval is drawn
    // below the bound, and the tab says what the trials then describe.
    void intervals_drawn_below_the_bound_are_said_to_bound_the_trials() {
        run();
        // isVisibleTo asks whether the label would show if the tab did, so the test need not make
        // the tab's page the current one.
        QVERIFY(!tab()->label_capped->isVisibleTo(tab()));
        TMatrixNetwork slow = window_matrix_network();
        // Both the nodes' rates and the ties' rate are lowered: either left at its usual value
        // would keep the total rates high.
        slow.jfr.fill(1e-10);
        slow.frtie = 1e-10;
        Form1->set_network(slow);
        run();
        QVERIFY(tab()->label_capped->isVisibleTo(tab()));
        // The built-in network from 0 to 9 is one path: one interval per trial.
        QCOMPARE(tab()->label_capped->text(),
                 QStringLiteral("Интервалов до отказа, взятых с ограничением 1E10: %1. Опыты описывают модель с этим "
                                "ограничением, а не точное среднее время до отказа сети.")
                     .arg(integer_text(Form1->model().settings.ntests)));
        // The warning must go again with the first run that does not need it, so the usual rates
        // are put back in the same form.
        Form1->set_network(default_network());
        run();
        QVERIFY(!tab()->label_capped->isVisibleTo(tab()));
    }

    void with_repair_the_exact_figures_say_they_are_without_it() {
        run();
        QVERIFY(!tab()->label_exact_mttf->text().contains(QStringLiteral("без восстановления")));
        // The tick by itself is not enough: the labels are read after another run, whose trials
        // use repair while the exact figures still leave it out.
        Form1->CheckBox1->click();
        run();
        QVERIFY(tab()->label_exact_mttf->text().contains(QStringLiteral("без восстановления")));
        QVERIFY(tab()->label_R_at->text().contains(QStringLiteral("без восстановления")));
        QVERIFY(tab()->exact_line->name().contains(QStringLiteral("без восстановления")));
    }

    void the_diagram_colours_elements_by_their_importance() {
        set_window_matrix(seven_parallel());
        run();
        const TDiagram& diagram = tab()->analysisDiagram->diagram();
        const auto& elements = tab()->analysis()->elements;
        const auto most = std::max_element(elements.begin(), elements.end(),
                                           [](const auto& a, const auto& b) { return a.birnbaum < b.birnbaum; });
        // Checked first, because element.j is the number of a node only when the element is a
        // node, and the lookup below relies on that.
        QCOMPARE(most->element.kind, kNodeElement);
        const TDiagramNode* top = diagram.find_node(most->element.j);
        const TDiagramNode* branch = diagram.find_node(3);
        // Guards the pointers and the optional colours that are dereferenced below: find_node may
        // find nothing, and an element without a value has no colour.
        QVERIFY(top && branch && top->colour && branch->colour);
        // The scale runs up to the largest importance: the element at the top gets the colour for
        // 1.0 whatever its birnbaum is.
        QCOMPARE(*top->colour, default_colour_scale(1.0));
        // A branch of seven in parallel hardly matters.
        QVERIFY(*branch->colour != default_colour_scale(1.0));
        // Each path goes through the tie 8-9, so it has a value and with it a colour, as the nodes
        // do.
        QVERIFY(diagram.find_tie(8, 9)->colour.has_value());
    }

    // Elements off every path between the question's nodes have no value
    // and are drawn grey, which the legend below the diagram explains.
    void the_diagram_explains_its_grey_elements() {
        run();  // the built-in network: one path, 0 1 4 9
        const TDiagram& diagram = tab()->analysisDiagram->diagram();
        // Node 4 lies on the path 0 1 4 9. Node 2 does not, and the tie 4-5 does not either,
        // although one of its ends is on the path.
        QVERIFY(diagram.find_node(4)->colour.has_value());
        QVERIFY(!diagram.find_node(2)->colour.has_value());
        QVERIFY(!diagram.find_tie(4, 5)->colour.has_value());
        QVERIFY2(tab()->label_scale->text().contains(QStringLiteral("серые — не влияют на ответ")),
                 qPrintable(tab()->label_scale->text()));
        QVERIFY(tab()->label_scale->toolTip().contains(QStringLiteral("не лежат ни на одном пути")));
    }

    // Picks a question on the page "Связность" and waits for its analysis.
    void ask(int kind, const QString& terminals = {}, const QString& repair = {}) {
        // Terminals and repair rate are written on each call, and left out they are emptied, so a
        // call such as ask(1) also drops a rate typed earlier. Though it stands among the slots,
        // this is not run as a test: kind has no default, so there is no form of it without
        // parameters.
        tab()->combo_kind->setCurrentIndex(kind);
        tab()->edit_terminals->setText(terminals);
        tab()->edit_element_repair->setText(repair);
        tab()->btn_analyse->click();
        QTRY_VERIFY(!tab()->analysis_running());
    }

    void the_tab_shows_its_question_and_the_lives() {
        set_window_matrix(seven_parallel());
        run();
        const TNetwork network = Form1->network();
        QCOMPARE(tab()->label_kind->text(), QStringLiteral("Показана связность начальной и конечной вершин (0 и 9)"));
        QCOMPARE(tab()->combo_kind->itemText(tab()->combo_kind->currentIndex()),
                 QStringLiteral("Начальной и конечной вершин"));
        QVERIFY(!tab()->edit_terminals->isEnabled());
        // The lives are computed apart from the tab, for the same network and ends, and each
        // optional must hold a value for this network.
        const TLives lives = exact_lives(network, 0, 9);
        QVERIFY(is_russian_number(tab()->text_b10->toolTip(), *lives.b10));
        QCOMPARE(figure_of(tab()->text_b10), figure(*lives.b10));
        QCOMPARE(figure_of(tab()->text_median), figure(*lives.median));
        QCOMPARE(figure_of(tab()->text_b90), figure(*lives.b90));
        // isHidden tells whether the group itself was hidden, whichever page is current. No repair
        // rate has been given, so there is no availability to show.
        QVERIFY(tab()->group_availability->isHidden());
    }

    void the_picker_asks_all_terminal_and_k_terminal_questions() {
        set_window_matrix(seven_parallel());
        run();
        const TNetwork network = Form1->network();
        // Noted before the first question: the trials ran between the start and the end, and each
        // case below must leave their text alone.
        const QString trials = tab()->text_Tc_ci->text();
        // A case gives the picker's index, the text typed for the nodes, the same question as the
        // analysis takes it, and the sentence the tab must show. The typed lists mix semicolon,
        // space and comma, so each of these separators is read.
        const struct {
            int kind;
            QString typed;
            TTerminals terminals;
            QString shown;
        } cases[] = {
            {1, {}, all_terminal(), QStringLiteral("Показана связность всех вершин сети; опыты — между начальной и "
                                                   "конечной вершинами")},
            {2, QStringLiteral("1; 8 9"), k_terminal({1, 8, 9}),
             QStringLiteral("Показана связность вершин 1, 8, 9; опыты — между начальной и конечной вершинами")},
            {2, QStringLiteral("0, 9"), k_terminal({0, 9}),
             QStringLiteral("Показана связность вершин 0, 9; опыты — между начальной и конечной вершинами")},
            {0, {}, two_terminal(0, 9), QStringLiteral("Показана связность начальной и конечной вершин (0 и 9)")},
        };
        // The last case returns to the run's own question, so the sentence is also seen to lose
        // its part about the trials again.
        for (const auto& c : cases) {
            ask(c.kind, c.typed);
            QCOMPARE(tab()->edit_terminals->isEnabled(), c.kind == 2);
            const TExactAnalysis expected = analyse_exact(network, c.terminals);
            QCOMPARE(tab()->label_kind->text(), c.shown);
            QCOMPARE(tab()->label_analysis_state->text(), QString());
            QCOMPARE(figure_of(tab()->text_exact_mttf), figure(expected.mttf));
            QCOMPARE(tab()->analysis()->R_at, expected.R_at);
            // Counted from the exact analysis of the question, not from the trials' elements:
            // another question can depend on elements that lie on no path from start to end.
            QCOMPARE(tab()->importanceTable->rowCount(), static_cast<int>(expected.elements.size()));
            QCOMPARE(figure_of(tab()->text_b10), figure(*exact_lives(network, c.terminals).b10));
            // The trials' figures are the run's whatever the question.
            QCOMPARE(tab()->text_Tc_ci->text(), trials);
        }
        // k-terminal with the start and the end is two-terminal by another method.
        ask(2, QStringLiteral("0, 9"));
        const double k_mttf = tab()->analysis()->mttf;
        // Two methods add up their terms in different ways and differ in the last digits, so a
        // relative tolerance of 1e-9 replaces the closer comparison of QCOMPARE.
        QVERIFY(std::abs(k_mttf - exact_mttf(network, 0, 9)) <= 1e-9 * k_mttf);

        // "t:" recomputes the question shown.
        ask(1);
        enter_time(real_text(1500));
        QCOMPARE(tab()->analysis()->R_at, exact_reliability(network, all_terminal(), {1500.0})[0]);
        QCOMPARE(tab()->analysis()->terminals.kind, TTerminals::TKind::all);
    }

    // Bad text, or nodes that no question can take, are refused with their
    // message before anything starts: the exact figures and curve shown stay.
    void bad_text_in_the_picker_changes_nothing() {
        run();
        const QString mttf = tab()->text_exact_mttf->text();
        const int curve = tab()->exact_line->dataCount();
        // An empty curve would make the later comparison of the counts hold for nothing.
        QVERIFY(curve > 0);
        ErrorRecorder errors;
        tab()->combo_kind->setCurrentIndex(2);
        tab()->edit_terminals->setText(QStringLiteral("1, x"));
        tab()->btn_analyse->click();
        tab()->edit_terminals->setText(QStringLiteral("1"));
        tab()->edit_element_repair->setText(QStringLiteral("0.01"));
        tab()->btn_analyse->click();
        // The first press fails on the nodes. In the second the nodes can be read, and the message
        // is about the repair rate, written with a point where this locale has a comma.
        QCOMPARE(errors.texts(), (QStringList{QStringLiteral("'x' is not a valid integer value."),
                                             QStringLiteral("'0.01' is not a valid floating point value.")}));
        QVERIFY(!tab()->analysis_running());
        QCOMPARE(tab()->text_exact_mttf->text(), mttf);
        // Emptied so that the next comparison sees only the messages about the nodes.
        errors.shown.clear();
        // Both lists read as numbers and are refused for what they name: 12 is outside 0 to 9, and
        // 3 comes twice. Enter in the field asks the question here, in place of the button.
        for (const QString& nodes : {QStringLiteral("1, 12"), QStringLiteral("3, 4, 3")}) {
            tab()->edit_element_repair->clear();
            tab()->edit_terminals->setText(nodes);
            QTest::keyClick(tab()->edit_terminals, Qt::Key_Return);
            QVERIFY(!tab()->analysis_running());
        }
        QCOMPARE(errors.texts(), (QStringList{QStringLiteral("Вершина 12 вне 0..9."),
                                             QStringLiteral("Вершина 3 названа среди связываемых вершин дважды.")}));
        QCOMPARE(tab()->label_analysis_state->text(), QString());
        QCOMPARE(tab()->text_exact_mttf->text(), mttf);
        QCOMPARE(tab()->exact_line->dataCount(), curve);
        // The picker now stands on the k-terminal question, but the analysis kept is still the
        // answer to the run's two-terminal one.
        QCOMPARE(tab()->analysis()->terminals.kind, TTerminals::TKind::two);
    }

    // A time typed into "t:" stays the time of the figures when another
    // question is asked; a new network's own time replaces it.
    void a_typed_time_is_kept_for_another_question() {
        set_window_matrix(seven_parallel());
        run();
        const TNetwork network = Form1->network();
        // Everything is selected first so that the keys replace the time shown and are not added
        // to it. Keys are used because QLineEdit emits textEdited for them but not for setText.
        // Enter is not pressed: the question has to take the time along by itself.
        QTest::keySequence(tab()->edit_at, QKeySequence::SelectAll);
        QTest::keyClicks(tab()->edit_at, QStringLiteral("1500"));
        ask(1);
        QCOMPARE(tab()->analysis()->terminals.kind, TTerminals::TKind::all);
        QCOMPARE(tab()->analysis()->at, 1500.0);
        QCOMPARE(tab()->analysis()->R_at, analyse_exact(network, all_terminal(), 1500.0).R_at);
        QCOMPARE(tab()->edit_at->text(), QStringLiteral("1500"));
        // A second question in a row keeps the typed time too, so answering the first did not use
        // it up.
        ask(2, QStringLiteral("0, 8"));
        QCOMPARE(tab()->analysis()->at, 1500.0);
        // Without a typed time a question is answered at its own mean.
        tab()->reset_question();
        ask(1);
        // analyse_exact called without a time chooses one for the question, and the tab must
        // arrive at the same one instead of 1500.
        QCOMPARE(tab()->analysis()->at, analyse_exact(network, all_terminal()).at);
    }

    void availability_shows_with_an_element_repair_rate() {
        set_window_matrix(seven_parallel());
        run();
        const TNetwork network = Form1->network();
        ask(0, {}, QStringLiteral("0,01"));
        QVERIFY(!tab()->group_availability->isHidden());
        // The empty braces leave the time to the analysis, and the last argument is the repair
        // rate typed above as "0,01".
        const TExactAnalysis expected = analyse_exact(network, two_terminal(0, 9), {}, 0.01);
        QVERIFY(is_russian_number(tab()->text_A->toolTip(), expected.availability->steady));
        QCOMPARE(figure_of(tab()->text_A), figure(expected.availability->steady));
        QCOMPARE(figure_of(tab()->text_A_at), figure(*expected.availability->at));
        QCOMPARE(figure_of(tab()->text_frequency), figure(expected.availability->frequency));
        QCOMPARE(figure_of(tab()->text_mean_up), figure(*expected.availability->mean_up));
        QCOMPARE(figure_of(tab()->text_mean_down), figure(*expected.availability->mean_down));
        ask(1, {}, QStringLiteral("0,01"));
        QCOMPARE(figure_of(tab()->text_A), figure(analyse_exact(network, all_terminal(), {}, 0.01).availability->steady));
        // The question stays picked for the next run.
        run();
        // The run puts the picked all-terminal question again, which may still be computing when
        // run returns.
        QTRY_VERIFY(!tab()->analysis_running());
        QCOMPARE(tab()->analysis()->terminals.kind, TTerminals::TKind::all);
        QVERIFY(!tab()->group_availability->isHidden());
        // Asked without a rate, which empties the field, and the group goes away with it.
        ask(1);
        QVERIFY(tab()->group_availability->isHidden());
    }

    // Repair rates of the elements' own stay theirs: the field gives the
    // others theirs, and the page says how many have their own.
    void the_field_repairs_the_elements_without_a_rate_of_their_own() {
        TNetwork some_own(TMatrixNetwork{seven_parallel(), default_jfr(), kDefaultFrtie});
        some_own.nodes[0].repair_rate = 0.2;
        some_own.nodes[9].repair_rate = 0.3;
        Form1->set_network(some_own);
        ErrorRecorder errors;
        run();
        // Two elements have a repair rate and the others have none while the field is empty; a run
        // must take this without an error message.
        QVERIFY2(errors.texts().isEmpty(), qPrintable(errors.texts().join('\n')));
        const auto all = static_cast<int>(some_own.nodes.size() + some_own.ties.size());
        QCOMPARE(tab()->label_own_repair->text(),
                 QStringLiteral("Своя интенсивность восстановления есть у 2 из %1 элементов сети; поле задаёт её "
                                "остальным, без него расчёт готовности невозможен.").arg(all));
        // Two different rates, so that a value left from the first question cannot pass for the
        // answer to the second.
        for (const double rate : {0.01, 0.5}) {
            ask(0, {}, real_text(rate));
            QCOMPARE(tab()->label_analysis_state->text(), QString());
            QCOMPARE(tab()->analysis()->availability->steady,
                     analyse_exact(some_own, two_terminal(0, 9), {}, rate).availability->steady);
        }
        // Shows that the field's rate matters for this network; if the two figures were equal, the
        // loop above would prove nothing.
        QVERIFY(analyse_exact(some_own, two_terminal(0, 9), {}, 0.01).availability->steady !=
                analyse_exact(some_own, two_terminal(0, 9), {}, 0.5).availability->steady);

        TNetwork all_own = some_own;
        for (TNode& node : all_own.nodes) node.repair_rate = 0.1;
        for (TTie& tie : all_own.ties) tie.repair_rate = 0.4;
        Form1->set_network(all_own);
        tab()->edit_element_repair->clear();
        run();
        QTRY_VERIFY(!tab()->analysis_running());
        QCOMPARE(tab()->label_own_repair->text(),
                 QStringLiteral("Своя интенсивность восстановления есть у всех %1 элементов сети; поле не "
                                "используется.").arg(all));
        // Computed without a rate for the field, which is possible as every node and every tie now
        // has its own.
        const double steady = analyse_exact(all_own, two_terminal(0, 9)).availability->steady;
        QCOMPARE(tab()->analysis()->availability->steady, steady);
        // A rate in the field must change nothing here, neither the figure nor by way of an error.
        ask(0, {}, real_text(0.5));
        QCOMPARE(tab()->analysis()->availability->steady, steady);
        QCOMPARE(errors.texts(), QStringList());
    }

    void a_refused_question_says_so_and_the_trials_stay() {
        TConnMatrix one_way = seven_parallel();
        one_way[cell(1, 0)] = 0;  // 0 -> 1 only
        set_window_matrix(one_way);
        // Only the direction from 1 to 0 is gone, so the paths from 0 to 9 are as before and the
        // trials run as usual.
        run();
        const QString trials = tab()->text_Tc_ci->text();
        ask(1);
        QCOMPARE(tab()->label_analysis_state->text(),
                 QStringLiteral("Точный анализ не выполнен: Связь 0→1 односторонняя: метод фронта считает только "
                                "связи в обе стороны."));
        // The question was accepted and its analysis failed, so there are no figures for it: the
        // tab shows a dash, an empty table and no analysis. This differs from bad text in the
        // picker, which leaves the old figures in place.
        QCOMPARE(tab()->text_exact_mttf->text(), QStringLiteral("—"));
        QCOMPARE(tab()->importanceTable->rowCount(), 0);
        QVERIFY(!tab()->analysis().has_value());
        QCOMPARE(tab()->text_Tc_ci->text(), trials);
        QVERIFY(tab()->survival_line->dataCount() > 0);
        // The run's own question is still answered.
        ask(0);
        // One-way ties are refused by the all-terminal method; the two-terminal question on the
        // same network gets its answer, and the refusal's text goes.
        QVERIFY(tab()->analysis().has_value());
        QCOMPARE(tab()->label_analysis_state->text(), QString());
    }

    void a_second_press_cancels_the_analysis() {
        run();
        const double mttf = tab()->analysis()->mttf;
        tab()->combo_kind->setCurrentIndex(1);
        tab()->btn_analyse->click();
        // Read straight after the click, before any wait, while the same button serves to cancel.
        QVERIFY(tab()->analysis_running());
        QCOMPARE(tab()->btn_analyse->text(), QStringLiteral("Отмена"));
        tab()->btn_analyse->click();
        QVERIFY(!tab()->analysis_running());
        QCOMPARE(tab()->btn_analyse->text(), QStringLiteral("Рассчитать"));
        QCOMPARE(tab()->label_analysis_state->text(), QStringLiteral("Расчёт отменён; показаны прежние результаты."));
        // Delivers what may still be queued from the cancelled computation; the mean checked next
        // must remain that of the run's own question.
        QCoreApplication::processEvents();
        QCOMPARE(tab()->analysis()->mttf, mttf);
    }
};

}  // namespace netrel::ui::test

// Stands outside the namespace, hence the full name. The moc file included after it is needed
// because the Q_OBJECT class is declared in a source file: it supplies the meta-object through
// which Qt Test finds the slots.
NETREL_UI_TEST_MAIN(netrel::ui::test::TestAnalysisTab)
#include "test_analysis_tab.moc"
