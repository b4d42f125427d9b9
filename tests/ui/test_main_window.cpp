#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>

#include "chart_view.h"

#include "model_error.h"
#include "number_format.h"
#include "ui_test.h"

namespace netrel::ui::test {

class TestMainWindow : public QObject {
    Q_OBJECT

    QList<QLabel*> result_texts() const {
        return {Form1->text_Tc, Form1->text_Tmin, Form1->text_Tmax, Form1->text_Trep, Form1->text_Kr};
    }
    QStringList field_texts() const {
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
        for (int i = 0; i < Form1->bgChart->itemCount(); ++i)
            texts << qobject_cast<QCPItemText*>(Form1->bgChart->item(i))->text();
        return texts;
    }
    int line_count() const { return Form1->Series2->dataCount(); }
    void run() { Form1->btnModeling->click(); }

private Q_SLOTS:
    void init() { start_forms(); }
    void cleanup() {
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
        Form1->PageControl1->setCurrentWidget(Form1->TabSheet2);
        const QList<QWidget*> order{Form1->edit_jstart, Form1->edit_jend,    Form1->edit_ntests,
                                    Form1->edit_nbars,  Form1->add_prop,     Form1->CheckBox1,
                                    Form1->edit_repair_speed};
        Form1->edit_jstart->setFocus();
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
        QVERIFY(labelled <= m.ntests && labelled > m.ntests - 26);

        QCOMPARE(shown_results(),
                 (QStringList{QString::fromStdString(format_general(m.Tc)),
                              QString::fromStdString(format_general(m.Tmin)),
                              QString::fromStdString(format_general(m.Tmax)), "0", "0"}));
        QVERIFY(m.Trep != 0 && m.Kr != 0);  // computed, only not shown
        QVERIFY(Form1->btnModeling->isEnabled());
    }

    void repair_mode_shows_the_repair_figures() {
        QTest::mouseClick(Form1->CheckBox1, Qt::LeftButton);
        QVERIFY(Form1->model().with_repair);
        QCOMPARE(shown_results(), (QStringList{"0", "0", "0", "0", "0"}));  // ticking alone changes no text
        run();
        const TNetModel& m = Form1->model();
        QCOMPARE(Form1->text_Trep->text(), QString::fromStdString(format_general(m.Trep)));
        QCOMPARE(Form1->text_Kr->text(), QString::fromStdString(format_general(m.Kr)));
        QVERIFY(m.Kr > 0 && m.Kr < 1);
        // The line runs on past the axis in repair mode.
        QVERIFY(Form1->Series2->data()->at(line_count() - 1)->key > m.Tmax);
    }
    void a_negative_Tmin_shows_as_zero() {
        Form1->model().Tmin = -1e-12;
        Form1->ExchangeParams(false);
        QCOMPARE(Form1->text_Tmin->text(), QStringLiteral("0"));
        QCOMPARE(Form1->model().Tmin, 0.0);
    }

    void repair_intensity_is_held_to_its_bounds_data() {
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
        Form1->ExchangeParams(true);
        QCOMPARE(Form1->model().repair_speed, shown.toDouble());
        QCOMPARE(Form1->edit_repair_speed->text(), typed);  // until the run ends
        run();
        QCOMPARE(Form1->edit_repair_speed->text(), shown);
    }

    void a_bad_number_is_shown_once_and_keeps_the_fields_data() {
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
        run();
        const QStringList results = shown_results();
        const int bars = Form1->Series1->dataCount();

        const QList<QLineEdit*> fields{Form1->edit_jstart, Form1->edit_jend, Form1->edit_ntests, Form1->edit_nbars,
                                       Form1->edit_repair_speed};
        fields[field]->setText(typed);
        const QStringList typed_fields = field_texts();
        ErrorRecorder errors;
        run();
        QCOMPARE(errors.texts(), QStringList{message});
        QCOMPARE(errors.shown[0].caption, QCoreApplication::applicationName());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(Form1->btnModeling->isEnabled());
        QCOMPARE(field_texts(), typed_fields);
        QCOMPARE(shown_results(), results);
        QCOMPARE(Form1->Series1->dataCount(), bars);
    }

    // A message that ends in ')' takes no full stop.
    void refused_runs_show_the_models_message_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("too many trials")
            << 2 << "1000001" << "Количество опытов должно быть от 0 до 1000000 (задано 1000001)";
        QTest::newRow("too many intervals")
            << 3 << "500" << "Количество интервалов должно быть от 0 до 499 (задано 500)";
        QTest::newRow("negative intervals") << 3 << "-1" << "Количество интервалов должно быть от 0 до 499 (задано -1)";
        QTest::newRow("no path from a node to itself") << 1 << "0" << "Invalid floating point operation.";
    }
    void refused_runs_show_the_models_message() {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        run();
        const double axis_max = Form1->bgChart->xAxis->range().upper;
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

    void no_intervals_fail_after_the_trials_with_an_empty_chart() {
        run();
        const double axis_max = Form1->bgChart->xAxis->range().upper;
        const QString Tc = Form1->text_Tc->text();
        Form1->edit_nbars->setText("0");
        ErrorRecorder errors;
        run();
        QCOMPARE(errors.texts(), QStringList{"Floating point division by zero."});
        QCOMPARE(QApplication::overrideCursor(), nullptr);  // the busy cursor is gone
        QCOMPARE(Form1->Series1->dataCount(), 0);
        QCOMPARE(Form1->Series2->dataCount(), 0);
        QCOMPARE(Form1->bgChart->itemCount(), 0);
        QCOMPARE(Form1->bgChart->xAxis->range().upper, axis_max);
        QCOMPARE(Form1->text_Tc->text(), Tc);  // the new figures are in the model only
        QVERIFY(Form1->btnModeling->isEnabled());
        QCOMPARE(Form1->edit_nbars->text(), QStringLiteral("0"));
    }

    void the_node_fields_take_one_digit() {
        for (QLineEdit* node : {Form1->edit_jstart, Form1->edit_jend}) {
            node->clear();
            node->setFocus();
            QTest::keyClicks(node, "a-73");
            QCOMPARE(node->text(), QStringLiteral("7"));
        }
    }

    void numbers_follow_the_locales_separator() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        Form1->ExchangeParams(false);
        QCOMPARE(Form1->edit_repair_speed->text(), QStringLiteral("0,0005"));
        Form1->edit_repair_speed->setText("0,002");
        Form1->ExchangeParams(true);
        QCOMPARE(Form1->model().repair_speed, 0.002);

        Form1->edit_repair_speed->setText("0.002");
        ErrorRecorder errors;
        run();
        QCOMPARE(errors.texts(), QStringList{"'0.002' is not a valid floating point value."});
    }
};

}  // namespace netrel::ui::test

NETREL_UI_TEST_MAIN(netrel::ui::test::TestMainWindow)
#include "test_main_window.moc"
