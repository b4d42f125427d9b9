/*
 * Drives the main window as a user would and checks what it shows against what the model holds. A
 * test types into the fields or presses a button, waits for the run to end, then reads back the
 * result labels, the chart's series and marks, and the messages caught by an ErrorRecorder. The
 * window and the default locale are global state shared by the tests, so both are set up anew
 * before a test and reset after it. A function whose name ends in _data supplies the rows for the
 * test of the same name.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

#include "analysis_tab.h"
#include "chart_view.h"
#include "number_text.h"

#include "model_error.h"
#include "number_format.h"
#include "ui_test.h"

namespace netrel::ui::test {

// Holds no data of its own. The helpers turn the visible state into plain string lists, so that a
// test can take a copy before a run that should fail and compare it with one line afterwards.
class TestMainWindow : public QObject {
    Q_OBJECT

    QList<QLabel*> result_texts() const {
        // The order is relied on elsewhere: shown_results().mid(3) means Trep and Kr, and the
        // Russian desktop test pairs these labels by index with its array of figures.
        return {Form1->text_Tc, Form1->text_Tmin, Form1->text_Tmax, Form1->text_Trep, Form1->text_Kr};
    }
    QStringList field_texts() const {
        // Same order as the lists that the "field" column of the data tables indexes: 0 is the
        // start node, 4 the repair intensity.
        return {Form1->edit_jstart->text(), Form1->edit_jend->text(), Form1->edit_ntests->text(),
                Form1->edit_nbars->text(), Form1->edit_repair_speed->text()};
    }
    QStringList shown_results() const {
        QStringList texts;
        for (const QLabel* text : result_texts()) texts << text->text();
        return texts;
    }
    QStringList mark_texts() const {
        QStringList texts;
        // Counts on the chart carrying text items alone: the cast gives null for another kind of
        // item. Whoever adds one to the chart must skip it here.
        for (int i = 0; i < Form1->bgChart->itemCount(); ++i)
            texts << qobject_cast<QCPItemText*>(Form1->bgChart->item(i))->text();
        return texts;
    }
    int line_count() const { return Form1->Series2->dataCount(); }
    void run() { run_and_wait(); }

private Q_SLOTS:
    void init() {
        // Must come before start_forms(): the window writes its numbers with the default locale
        // while it is made, so "0.0005" would read "0,0005" under a Russian one.
        QLocale::setDefault(QLocale::c());
        start_forms();
    }
    void cleanup() {
        // QTest calls cleanup() after a failed test too, so a Russian locale set halfway through a
        // test does not leak into the next one.
        QLocale::setDefault(QLocale::c());
        stop_forms();
    }

    void construction_shows_the_defaults() {
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Программа расчета надежности сети"));
        QCOMPARE(Form1->PageControl1->currentWidget(), Form1->TabSheet1);
        QCOMPARE(field_texts(), (QStringList{"0", "9", "5000", "26", "0.0005"}));
        QCOMPARE(shown_results(), (QStringList{"0", "0", "0", "0", "0"}));
        QVERIFY(!Form1->CheckBox1->isChecked());
        QVERIFY(!Form1->model().with_repair);
        // Before the first run there are no points to fit the axes to, so these are the ranges of
        // the empty chart. A run replaces the time range with 0 to Tmax.
        QCOMPARE(Form1->bgChart->xAxis->range(), QCPRange(0, 50));
        QCOMPARE(Form1->bgChart->yAxis->range(), QCPRange(0, 1));
        QCOMPARE(Form1->Series1->dataCount(), 0);
        QCOMPARE(Form1->Series2->dataCount(), 0);
        QVERIFY(Form1->btnModeling->isEnabled());
        // The fields nothing shows stay hidden.
        for (QWidget* hidden : std::initializer_list<QWidget*>{Form1->Label12, Form1->text_nPathes, Form1->Label6,
                                                               Form1->text_Pc, Form1->Label11, Form1->edit_t})
            QVERIFY2(hidden->isHidden(), qPrintable(hidden->objectName()));
    }

    void focus_moves_through_the_fields_in_order() {
        // The fields can take the focus only while their page is the current one, so the page is
        // switched before setFocus().
        Form1->PageControl1->setCurrentWidget(Form1->TabSheet2);
        const QList<QWidget*> order{Form1->edit_jstart, Form1->edit_jend,    Form1->edit_ntests,
                                    Form1->edit_nbars,  Form1->add_prop,     Form1->CheckBox1,
                                    Form1->edit_repair_speed};
        Form1->edit_jstart->setFocus();
        // The focus is checked before Tab is sent, so the list is the expected chain itself. The
        // Tab after the last field is sent as well, but where it leads is not checked.
        for (QWidget* expected : order) {
            QCOMPARE(QApplication::focusWidget(), expected);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
    }

    void a_run_with_the_defaults_fills_the_chart_and_the_results() {
        run();
        const TNetModel& m = Form1->model();
        QCOMPARE(Form1->Series1->dataCount(), 26);
        const int line_points = Form1->Series2->dataCount();
        // The line has five points for a bar, which makes 130 for the 26 default intervals, and
        // one further point is allowed.
        QVERIFY2(line_points == 5 * 26 || line_points == 5 * 26 + 1, qPrintable(QString::number(line_points)));
        QCOMPARE(Form1->Series2->data()->at(0)->key, 0.0);
        QCOMPARE(Form1->Series2->data()->at(0)->value, 1.0);
        QCOMPARE(Form1->Series1->data()->at(0)->value, 1.0);
        QVERIFY(m.Tmax > 0);
        QCOMPARE(Form1->bgChart->xAxis->range(), QCPRange(0, m.Tmax));

        // One mark per bar; its label is the bar's share of the trials.
        const QStringList marks = mark_texts();
        QCOMPARE(marks.size(), 26);
        int labelled = 0;
        for (const QString& mark : marks) labelled += mark.toInt();
        // The bounds suit labels cut down to whole numbers: a label then loses less than 1, so 26
        // of them lose less than 26 together. With 5000 trials the sum must lie from 4975 to 5000.
        QVERIFY(labelled <= m.ntests && labelled > m.ntests - 26);

        // Six significant digits at most, the whole value in the tooltip.
        QCOMPARE(figure_of(Form1->text_Tc), figure(m.Tc));
        QCOMPARE(figure_of(Form1->text_Tmin), figure(m.Tmin));
        QCOMPARE(figure_of(Form1->text_Tmax), figure(m.Tmax));
        // Without repair the last two labels keep their "0" even though the model has computed
        // both figures, which the next check confirms.
        QCOMPARE(shown_results().mid(3), (QStringList{"0", "0"}));
        QVERIFY(m.Trep != 0 && m.Kr != 0);  // computed, only not shown
        QVERIFY(Form1->btnModeling->isEnabled());
    }

    void repair_mode_shows_the_repair_figures() {
        QTest::mouseClick(Form1->CheckBox1, Qt::LeftButton);
        QVERIFY(Form1->model().with_repair);
        QCOMPARE(shown_results(), (QStringList{"0", "0", "0", "0", "0"}));  // ticking alone changes no text
        run();
        // Taken after the run, so the labels are compared with the figures of the run that filled
        // them.
        const TNetModel& m = Form1->model();
        QCOMPARE(figure_of(Form1->text_Trep), figure(m.Trep));
        QCOMPARE(figure_of(Form1->text_Kr), figure(m.Kr));
        QVERIFY(m.Kr > 0 && m.Kr < 1);
        // The line runs on past the axis in repair mode.
        QVERIFY(Form1->Series2->data()->at(line_count() - 1)->key > m.Tmax);
    }
    void a_negative_Tmin_shows_as_zero() {
        // The value is put straight into the model, since a run cannot be made to yield it on
        // demand. show_results() has to change the model as well as the text: -1e-12 becomes 0.0
        // in both, so later readers of Tmin agree with the label.
        Form1->model().Tmin = -1e-12;
        Form1->show_results();
        QCOMPARE(Form1->text_Tmin->text(), QStringLiteral("0"));
        QCOMPARE(Form1->model().Tmin, 0.0);
    }

    void repair_intensity_is_held_to_its_bounds_data() {
        // Both bounds, 0.0001 and 0.005, belong to the range: a value on a bound stays as typed,
        // while 0.01 comes down to 0.005 and 0.00001 goes up to 0.0001.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("above") << "0.01" << "0.005";
        QTest::newRow("below") << "0.00001" << "0.0001";
        QTest::newRow("upper bound") << "0.005" << "0.005";
        QTest::newRow("lower bound") << "0.0001" << "0.0001";
        QTest::newRow("inside") << "0.002" << "0.002";
    }
    void repair_intensity_is_held_to_its_bounds() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Form1->edit_repair_speed->setText(typed);
        QCOMPARE(Form1->settings_from_fields().repair_speed, shown.toDouble());
        QCOMPARE(Form1->edit_repair_speed->text(), typed);  // until the run ends
        run();
        QCOMPARE(Form1->edit_repair_speed->text(), shown);
    }

    void a_bad_number_is_shown_once_and_keeps_the_fields_data() {
        // The first column is an index into the list of fields in the test. "0,001" is refused
        // because the tests start under the C locale, where a comma is no decimal separator;
        // numbers_follow_the_locales_separator checks the opposite case.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty start node") << 0 << "" << "'' is not a valid integer value.";
        QTest::newRow("empty end node") << 1 << "" << "'' is not a valid integer value.";
        QTest::newRow("letters in trials") << 2 << "5o00" << "'5o00' is not a valid integer value.";
        QTest::newRow("real intervals") << 3 << "2.5" << "'2.5' is not a valid integer value.";
        QTest::newRow("comma in intensity") << 4 << "0,001" << "'0,001' is not a valid floating point value.";
    }
    void a_bad_number_is_shown_once_and_keeps_the_fields() {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        // A good run comes first, so that there are real results and bars to lose. On a fresh
        // window the comparisons below would hold trivially, with "0" against "0".
        run();
        const QStringList results = shown_results();
        const int bars = Form1->Series1->dataCount();

        const QList<QLineEdit*> fields{Form1->edit_jstart, Form1->edit_jend, Form1->edit_ntests, Form1->edit_nbars,
                                       Form1->edit_repair_speed};
        fields[field]->setText(typed);
        // Copied after the bad text is typed: the failed run must leave that text for the user to
        // correct, along with the other four fields.
        const QStringList typed_fields = field_texts();
        ErrorRecorder errors;
        run();
        // Comparing the whole list proves that the message came exactly once. The recorder is made
        // after the good run, so it holds nothing from that one.
        QCOMPARE(errors.texts(), QStringList{message});
        QCOMPARE(errors.shown[0].caption, QStringLiteral("Ошибка"));
        // Null means that no override cursor is left on Qt's stack, so a busy cursor set for the
        // run has been taken back on the failure path too.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(Form1->btnModeling->isEnabled());
        QCOMPARE(field_texts(), typed_fields);
        QCOMPARE(shown_results(), results);
        QCOMPARE(Form1->Series1->dataCount(), bars);
    }

    // A message that ends in ')' takes no full stop.
    void refused_runs_show_the_models_message_data() {
        // The rows for trials and intervals step just outside the accepted ranges: 1000001 against
        // a limit of 1000000, then 500 and -1 against 0 to 499. The last row sets the end node to
        // 0, which equals the default start node.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("too many trials")
            << 2 << "1000001" << "Количество опытов должно быть от 0 до 1000000 (задано 1000001)";
        QTest::newRow("too many intervals")
            << 3 << "500" << "Количество интервалов должно быть от 0 до 499 (задано 500)";
        QTest::newRow("negative intervals") << 3 << "-1" << "Количество интервалов должно быть от 0 до 499 (задано -1)";
        QTest::newRow("no path from a node to itself")
            << 1 << "0" << "Начальная и конечная вершины совпадают: вершина 0.";
    }
    void refused_runs_show_the_models_message() {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        run();
        const double axis_max = Form1->bgChart->xAxis->range().upper;
        // The repair intensity is left out because a value beyond its range is brought back to the
        // nearest bound instead of being refused.
        const QList<QLineEdit*> fields{Form1->edit_jstart, Form1->edit_jend, Form1->edit_ntests, Form1->edit_nbars};
        fields[field]->setText(typed);
        ErrorRecorder errors;
        run();
        QCOMPARE(errors.texts(), QStringList{message});
        QVERIFY(Form1->btnModeling->isEnabled());
        QCOMPARE(fields[field]->text(), typed);
        // Refused before the trials: the previous chart stays.
        QCOMPARE(Form1->Series1->dataCount(), 26);
        QCOMPARE(Form1->bgChart->xAxis->range().upper, axis_max);
    }

    // A run shows all of its results or none: one that fails after its
    // trials leaves the chart, the figures, the analysis and the report of
    // the previous run, and the model's results too.
    void no_intervals_fail_after_the_trials_and_leave_the_previous_run_whole() {
        run();
        const double axis_max = Form1->bgChart->xAxis->range().upper;
        const QStringList results = shown_results();
        const QStringList marks = mark_texts();
        // Two runs give different values of Tc, as enter_presses_the_focused_button checks, so an
        // unchanged Tc shows that the results were kept and not merely computed again.
        const double Tc = Form1->model().Tc;
        const std::uint32_t seed = Form1->kept_run()->seed;
        const QString mttf = Form1->TabSheet3->text_exact_mttf->text();
        // Zero is inside the accepted range of 0 to 499, so the run is not refused at the start
        // and gets as far as the division by the number of intervals.
        Form1->edit_nbars->setText("0");
        ErrorRecorder errors;
        run();
        QCOMPARE(errors.texts(), QStringList{"Floating point division by zero."});
        QCOMPARE(Form1->Series1->dataCount(), 26);
        QCOMPARE(mark_texts(), marks);
        QCOMPARE(Form1->bgChart->xAxis->range().upper, axis_max);
        QCOMPARE(shown_results(), results);
        QCOMPARE(Form1->model().Tc, Tc);
        // The seed tells the runs apart: if the failed run had replaced the kept one, the seed
        // would differ although the chart looked the same.
        QCOMPARE(Form1->kept_run()->seed, seed);
        QVERIFY(Form1->TabSheet3->has_run());
        QCOMPARE(Form1->TabSheet3->text_exact_mttf->text(), mttf);
        QVERIFY(Form1->btnModeling->isEnabled());
        QCOMPARE(Form1->edit_nbars->text(), QStringLiteral("0"));
    }

    // A digit typed into the full field takes the place of the one there,
    // wherever the cursor stands; other keys change nothing.
    void the_node_fields_take_one_digit() {
        Form1->PageControl1->setCurrentWidget(Form1->TabSheet2);
        for (QLineEdit* node : {Form1->edit_jstart, Form1->edit_jend}) {
            node->clear();
            node->setFocus();
            // The letter and the minus sign are dropped and 7 is the one character that lands in
            // the field.
            QTest::keyClicks(node, "a-7");
            QCOMPARE(node->text(), QStringLiteral("7"));
            QTest::keyClicks(node, "x-");
            QCOMPARE(node->text(), QStringLiteral("7"));
            // With the cursor after the digit or before it, typing 5 over "0" must give "5", not
            // "05", "50" or an unchanged "0".
            for (const bool at_end : {true, false}) {
                node->setText("0");
                node->setCursorPosition(at_end ? 1 : 0);
                QTest::keyClick(node, Qt::Key_5);
                QCOMPARE(node->text(), QStringLiteral("5"));
            }
            // Two replacements in a row: 3 takes the place of the 5 left by the loop above, then 8
            // takes the place of 3.
            QTest::keyClicks(node, "38");
            QCOMPARE(node->text(), QStringLiteral("8"));
            QTest::keyClick(node, Qt::Key_Backspace);
            QCOMPARE(node->text(), QString());
        }
    }

    void enter_presses_the_focused_button_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
    }
    void enter_presses_the_focused_button() {
        QFETCH(int, key);
        const auto press = [key](QPushButton* button) {
            button->setFocus();
            // The keypad's Enter has a key code of its own and arrives with the keypad modifier,
            // so it is sent that way to match a real key press.
            QTest::keyClick(button, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        };
        press(Form1->btnModeling);
        // Checked before waiting, so it proves that the key itself started the run.
        QVERIFY(Form1->running());
        wait_for_run();
        QCOMPARE(Form1->Series1->dataCount(), 26);
        // The focus is back on the button, so that Enter runs again.
        QCOMPARE(QApplication::focusWidget(), Form1->btnModeling);
        const double Tc = Form1->model().Tc;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QVERIFY(Form1->running());
        wait_for_run();
        // A new Tc shows that the second press made a run of its own and that these are not the
        // results of the first.
        QVERIFY(Form1->model().Tc != Tc);
        QCOMPARE(QApplication::focusWidget(), Form1->btnModeling);

        Form1->PageControl1->setCurrentWidget(Form1->TabSheet2);
        bool closed_by_ok = false;
        QVERIFY(while_open(
            Form1->form_add_prop, [&] { press(Form1->add_prop); },
            [&] {
                press(Form1->form_add_prop->Button1);
                // Noted inside the callback, right after the key press, so that it is the button
                // that is seen to close the form and not something that happens later in
                // while_open().
                closed_by_ok = !Form1->form_add_prop->isVisible();
            }));
        QVERIFY(closed_by_ok);

        bool about_closed = false;
        QVERIFY(while_open(
            Form1->form_about, [] { Form1->N4Click(); },
            [&] {
                press(Form1->form_about->btn_ok);
                about_closed = !Form1->form_about->isVisible();
            }));
        QVERIFY(about_closed);
    }

    // The longest texts of six significant digits stay inside their frames,
    // and the tooltip holds the whole value.
    void result_texts_fit_their_frames() {
        Form1->PageControl1->setCurrentWidget(Form1->TabSheet2);
        // The box has to be ticked, or Trep and Kr would show as "0" and their own texts would not
        // be measured.
        QTest::mouseClick(Form1->CheckBox1, Qt::LeftButton);
        TNetModel& m = Form1->model();
        // The largest negative double gives one of the widest texts: a minus sign, six digits and
        // a three-digit exponent.
        m.Tc = -1.7976931348623157e308;
        m.Tmin = 0.000172968122433733;
        m.Tmax = 12345.6789012345;
        m.Trep = 1;
        m.Kr = 0.999999999999999;
        Form1->show_results();
        for (QLabel* text : result_texts()) {
            QVERIFY2(text->fontMetrics().horizontalAdvance(text->text()) <= text->contentsRect().width(),
                     qPrintable(text->text()));
        }
        QCOMPARE(figure_of(Form1->text_Tc), figure(m.Tc));
        // figure_of() joins the label's text and its tooltip with " | ". Six significant digits
        // turn 0.000172968122433733 into 0.000172968, and Kr below rounds up to 1, so the tooltip
        // alone shows that it is less than 1.
        QCOMPARE(figure_of(Form1->text_Tmin), QStringLiteral("0.000172968 | 0.000172968122433733"));
        QCOMPARE(figure_of(Form1->text_Kr), QStringLiteral("1 | 0.999999999999999"));
        QCOMPARE(Form1->text_Trep->font().pixelSize(), 11);  // a short value keeps the forms' font
    }

    // Seven digits show whole in the narrow number fields: the style's text
    // area, less the margins and the two pixels Qt keeps either side of the
    // text, holds them.
    void the_number_fields_show_seven_digits() {
        Form1->PageControl1->setCurrentWidget(Form1->TabSheet2);
        for (QLineEdit* field : {Form1->edit_ntests, Form1->edit_nbars}) {
            QCOMPARE(field->size(), QSize(45, 21));
            QStyleOptionFrame option;
            option.initFrom(field);
            // initFrom() does not fill in the frame width, and the style needs it to work out the
            // text area, so it is set before subElementRect() is called.
            option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
            const QRect area = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
            const QMargins margins = field->textMargins();
            const int room = area.width() - margins.left() - margins.right() - 2 * 2;
            // 1000000 is the largest number of trials accepted, so it is the longest valid entry
            // for that field.
            QVERIFY(field->fontMetrics().horizontalAdvance("1000000") <= room);
        }
    }

    // Each label is its tick's value, with the decimals its step needs (a
    // short axis gets decimal labels rather than one "0"), grouped digits or
    // a power of ten from a million up, and labels stand apart at the
    // start-up width and at the smallest one.
    void time_axis_labels_are_distinct_and_apart_data() {
        QTest::addColumn<double>("axis_max");
        QTest::addColumn<bool>("smallest");
        // Fifteen axis lengths at two window sizes make 30 rows. They run from far below 1 to
        // 2e14, so that decimal labels, grouped digits and powers of ten all occur.
        for (const double max : {0.004, 0.3, 0.95, 1.0, 2.2, 3.0, 4.9, 7.5, 13.0, 50.0, 61.7, 2.5e6, 4.1e5, 1.23e9, 2e14})
            for (const bool smallest : {false, true})
                QTest::newRow(qPrintable(QString::number(max) + (smallest ? " smallest" : ""))) << max << smallest;
    }
    // A million trials give six-digit marks over bars that stand closer
    // than that: the marks shown never run into each other, every second or
    // third shows at the start-up size, more in a wide window; the chart's
    // texts are in the forms' one font.
    void bar_marks_stay_legible_at_a_million_trials() {
        Form1->edit_ntests->setText(QStringLiteral("1000000"));
        run();
        TChartView* chart = Form1->bgChart;
        const std::vector<QCPItemText*>& marks = chart->marks();
        QCOMPARE(marks.size(), std::size_t{26});
        // Makes sure the marks are really crowded: six characters mean that at least 100000 of the
        // million trials fall to the first bar.
        QVERIFY(marks[0]->text().size() >= 6);
        const QFont forms = form_font();
        for (const QFont& font : {marks[0]->font(), chart->xAxis->tickLabelFont(), chart->yAxis->labelFont()}) {
            QCOMPARE(font.family(), forms.family());
            QCOMPARE(font.pixelSize(), forms.pixelSize());
        }
        QList<int> shown_counts;
        for (const QSize& size : {Form1->size(), QSize(1600, 1000)}) {
            Form1->resize(size);
            // Lets the layout give the chart its new size before the replot, which chooses the
            // visible marks by the room there is.
            QCoreApplication::processEvents();
            chart->replot();
            const QFontMetrics metrics(marks[0]->font());
            int shown = 0;
            double right_of_last = -1e9;
            int hidden_in_a_row = 0;
            for (const QCPItemText* mark : marks) {
                if (!mark->visible()) {
                    // Two hidden marks in a row are accepted and a third is not, so at least every
                    // third mark shows.
                    QVERIFY(++hidden_in_a_row <= 2);
                    continue;
                }
                hidden_in_a_row = 0;
                const double centre = chart->xAxis->coordToPixel(mark->position->coords().x());
                const double half = metrics.horizontalAdvance(mark->text()) / 2.0;
                // A mark is centred on its bar and reaches half its text width to either side. Its
                // left edge must lie past the right edge of the last visible mark; the start value
                // of -1e9 lets the first one through.
                QVERIFY2(centre - half > right_of_last, qPrintable(mark->text()));
                right_of_last = centre + half;
                ++shown;
            }
            QVERIFY(marks[0]->visible());
            shown_counts << shown;
        }
        QVERIFY2(shown_counts[1] > shown_counts[0], qPrintable(QStringLiteral("%1, %2").arg(shown_counts[0]).arg(shown_counts[1])));
    }

    // A time label's value: grouped digits ("200 000") or a mantissa times
    // a power of ten ("2,5·10⁶").
    static double tick_value(const QLocale& locale, const QString& label, bool* read) {
        // For "2,5·10⁶" the separator is found at index 3: the text before it gives 2.5, and the
        // text three characters further on gives the exponent 6, so the result is 2500000. A label
        // without the separator is read as a plain number.
        const qsizetype times = label.indexOf(QStringLiteral("·10"));
        if (times < 0) return locale.toDouble(label, read);
        static const QString digits = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
        int exponent = 0;
        // The superscript digits do not follow one another in Unicode, so a digit's value is its
        // place in the string. For ¹⁴ the exponent goes from 1 to 10 * 1 + 4 = 14.
        for (const QChar c : label.mid(times + 3)) exponent = 10 * exponent + static_cast<int>(digits.indexOf(c));
        return locale.toDouble(label.left(times), read) * std::pow(10.0, exponent);
    }
    void time_axis_labels_are_distinct_and_apart() {
        QFETCH(double, axis_max);
        QFETCH(bool, smallest);
        // Qt holds the request to the window's minimum size, so 1 × 1 stands for the smallest
        // window.
        if (smallest) Form1->resize(1, 1);
        TChartView* chart = Form1->bgChart;
        // The users' Russian locale, which groups digits with a blank.
        chart->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        chart->xAxis->setRangeUpper(axis_max);
        chart->replot();
        QCoreApplication::processEvents();  // a replot the fitted ticks queued
        const QVector<QString> labels = chart->xAxis->tickVectorLabels();
        const QVector<double> ticks = chart->xAxis->tickVector();
        QVERIFY(labels.size() >= 3);
        // A set drops duplicates, so equal sizes mean that no two ticks share a label.
        QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
        const QFontMetrics metrics(chart->xAxis->tickLabelFont());
        for (qsizetype i = 0; i < labels.size(); ++i) {
            bool read = false;
            // The label is read back as a number, so one rounded too far, such as "0" for a tick
            // at 0.001, fails here.
            QCOMPARE(tick_value(chart->locale(), labels[i], &read), ticks[i]);
            QVERIFY2(read, qPrintable(labels[i]));
            // Readable at a glance: no label of more than six digits.
            const QString mantissa = labels[i].section(QStringLiteral("·10"), 0, 0);
            QVERIFY2(std::count_if(mantissa.begin(), mantissa.end(), [](QChar c) { return c.isDigit(); }) <= 6,
                     qPrintable(labels[i]));
            // Among the rows only the axis of 4.1e5 has ticks from 10 000 up while staying below a
            // million, where labels are written out with grouped digits.
            if (ticks[i] >= 10000 && axis_max < 1e6)
                QVERIFY2(labels[i].contains(chart->locale().groupSeparator()), qPrintable(labels[i]));
            if (i == 0) continue;
            const double gap = chart->xAxis->coordToPixel(ticks[i]) - chart->xAxis->coordToPixel(ticks[i - 1]);
            const double room = (metrics.horizontalAdvance(labels[i]) + metrics.horizontalAdvance(labels[i - 1])) / 2.0;
            // Labels are centred on their ticks, so neighbours 30 and 40 pixels wide need 35
            // between the ticks to touch; with the 4 pixels of clearance the gap must exceed 39.
            QVERIFY2(gap > room + 4, qPrintable(labels[i - 1] + " " + labels[i]));
        }
    }

    void the_frame_sits_at_the_centre_of_the_screen() {
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        const QPoint frame_centre = Form1->frameGeometry().center();
        // Centres are whole pixels, so an odd difference in size cannot be halved exactly; one
        // pixel in total over both directions is allowed for that.
        QVERIFY2((frame_centre - centre).manhattanLength() <= 1,
                 qPrintable(QStringLiteral("%1,%2").arg(frame_centre.x()).arg(frame_centre.y())));
    }

    // A Russian desktop, from start-up on: the window made under the Russian
    // locale, a run without and with repair, and the results read back.
    void a_russian_desktop_shows_and_reads_its_numbers() {
        // init() has already made the forms under the C locale. They are taken down first so that
        // the window is built, and its fields filled, under the Russian one.
        stop_forms();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        start_forms();
        QCOMPARE(field_texts(), (QStringList{"0", "9", "5000", "26", "0,0005"}));
        QCOMPARE(shown_results(), (QStringList{"0", "0", "0", "0", "0"}));

        for (const bool repair : {false, true}) {
            // A click toggles the box and the window stays the same for both passes, so it is
            // clicked in the second pass alone.
            if (repair) QTest::mouseClick(Form1->CheckBox1, Qt::LeftButton);
            QCOMPARE(Form1->model().with_repair, repair);
            ErrorRecorder errors;
            run();
            QCOMPARE(errors.texts(), QStringList());
            const TNetModel& m = Form1->model();
            QCOMPARE(Form1->edit_repair_speed->text(), QStringLiteral("0,0005"));
            QCOMPARE(m.repair_speed, 0.0005);
            // Without repair the labels of Trep and Kr stay at zero whatever the model holds, so
            // zero is what is expected there.
            const double figures[] = {m.Tc, m.Tmin, m.Tmax, repair ? m.Trep : 0.0, repair ? m.Kr : 0.0};
            for (int i = 0; i < 5; ++i) {
                const QString whole = result_texts()[i]->toolTip();
                QVERIFY2(is_russian_number(whole, figures[i]), qPrintable(whole));
                QCOMPARE(figure_of(result_texts()[i]), figure(figures[i]));
            }
            QVERIFY(Form1->text_Tc->text().contains(','));
            // Both sides pass through text: the tooltip is read in the Russian format and the
            // model's value is formatted and read in the C format, so they lose the same digits.
            QCOMPARE(real_of(Form1->text_Tc->toolTip()),
                     QLocale::c().toDouble(QString::fromStdString(format_general(m.Tc))));
        }
    }

    void numbers_follow_the_locales_separator() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // The window was made under the C locale. Showing the settings again rewrites the field
        // with a comma, so the separator follows the current default locale and not the one at
        // construction.
        Form1->show_settings(Form1->model().settings());
        QCOMPARE(Form1->edit_repair_speed->text(), QStringLiteral("0,0005"));
        Form1->edit_repair_speed->setText("0,002");
        QCOMPARE(Form1->settings_from_fields().repair_speed, 0.002);

        // The dot that the C locale accepts is refused here and not read as a separator, and the
        // message quotes the text as it was typed.
        Form1->edit_repair_speed->setText("0.002");
        ErrorRecorder errors;
        run();
        QCOMPARE(errors.texts(), QStringList{"'0.002' is not a valid floating point value."});
    }
};

}  // namespace netrel::ui::test

// The class has Q_OBJECT inside a .cpp file, so the code that moc generates for it is included at
// the end, after the class is defined.
NETREL_UI_TEST_MAIN(netrel::ui::test::TestMainWindow)
#include "test_main_window.moc"
