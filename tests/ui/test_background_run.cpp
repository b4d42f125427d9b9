#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTabWidget>

#include "analysis_tab.h"
#include "chart_view.h"
#include "number_format.h"
#include "number_text.h"
#include "fail_elements.h"
#include "ui_test.h"

namespace netrel::ui::test {

// Runs go to a thread of their own: the window keeps taking events, shows
// the trials done, can cancel, and shows a run's results all together.
class TestBackgroundRun : public QObject {
    Q_OBJECT

    QStringList shown_results() const {
        QStringList texts;
        for (const QLabel* text : {Form1->text_Tc, Form1->text_Tmin, Form1->text_Tmax, Form1->text_Trep, Form1->text_Kr})
            texts << text->text();
        return texts;
    }
    QList<QWidget*> inputs() const {
        return {Form1->btnModeling, Form1->edit_jstart,       Form1->edit_jend, Form1->edit_ntests,
                Form1->edit_nbars,  Form1->edit_repair_speed, Form1->CheckBox1, Form1->add_prop};
    }

    // A million trials with repair at rates of 1e-9: some seconds on every
    // thread of the machine, each block of trials a noticeable part of it.
    static void prepare_long_run() {
        TNetwork network = default_network();
        for (TNode& node : network.nodes) node.rate = 1e-9;
        network.frtie = 1e-9;
        Form1->set_network(network);
        Form1->edit_ntests->setText(QStringLiteral("1000000"));
        if (!Form1->CheckBox1->isChecked()) Form1->CheckBox1->click();
    }
    static void start_long_run() {
        prepare_long_run();
        Form1->btnModeling->click();
    }

    // What a finished run left on screen and in the window.
    struct Shown {
        QStringList results;
        int bars = 0;
        double axis_max = 0;
        double Tc = 0;
        std::uint32_t seed = 0;
        QString mttf;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const {
        return {shown_results(),
                Form1->Series1->dataCount(),
                Form1->bgChart->xAxis->range().upper,
                Form1->model().Tc,
                Form1->kept_run() ? Form1->kept_run()->seed : 0,
                Form1->TabSheet3->text_exact_mttf->text()};
    }

private Q_SLOTS:
    void init() { start_forms(); }
    void cleanup() { stop_forms(); }

    void a_long_run_shows_its_progress_and_cancel_keeps_the_previous_results() {
        run_and_wait();
        const Shown before = shown();
        QVERIFY(!Form1->btnCancel->isVisible());
        QVERIFY(!Form1->progressRun->isVisible());

        start_long_run();
        QVERIFY(Form1->running());
        QVERIFY(Form1->btnCancel->isVisible() && Form1->btnCancel->isEnabled());
        QVERIFY(Form1->progressRun->isVisible());
        QCOMPARE(Form1->progressRun->maximum(), 1000000);
        for (QWidget* input : inputs()) QVERIFY2(!input->isEnabled(), qPrintable(input->objectName()));
        QVERIFY(!Form1->open_network->isEnabled());
        QVERIFY(!Form1->N6->isEnabled());
        QVERIFY(!Form1->N6_shortcut->isEnabled());

        // The window goes on taking events: the progress moves.
        QTRY_VERIFY_WITH_TIMEOUT(Form1->progressRun->value() > 0, 60000);
        QVERIFY(Form1->running());
        QVERIFY(Form1->progressRun->text().startsWith(QString::number(Form1->progressRun->value()) +
                                                      QStringLiteral(" из 1000000")));
        // From the first second on it counts the seconds too.
        QTRY_VERIFY_WITH_TIMEOUT(Form1->progressRun->text().contains(QRegularExpression(QStringLiteral(
                                     "^[0-9]+ из 1000000, [1-9][0-9]* с$"))),
                                 10000);
        // Input to the disabled commands is not kept for later.
        QTest::mouseClick(Form1->btnModeling, Qt::LeftButton);
        QTest::keyClicks(Form1->edit_ntests, QStringLiteral("7"));
        QCOMPARE(Form1->edit_ntests->text(), QStringLiteral("1000000"));

        QTest::mouseClick(Form1->btnCancel, Qt::LeftButton);
        QVERIFY(!Form1->btnCancel->isEnabled());
        wait_for_run();
        QCOMPARE(shown(), before);
        for (QWidget* input : inputs()) QVERIFY2(input->isEnabled(), qPrintable(input->objectName()));
        QVERIFY(Form1->open_network->isEnabled());
        QVERIFY(!Form1->btnCancel->isVisible());
        QVERIFY(!Form1->progressRun->isVisible());
        // Nothing typed or clicked during the run starts anything now.
        QTest::qWait(50);
        QVERIFY(!Form1->running());
        QCOMPARE(Form1->edit_ntests->text(), QStringLiteral("1000000"));
    }

    // Enter on "Моделирование" starts a run and moves the focus to
    // "Отмена"; Space there cancels the run, and the focus comes back to
    // "Моделирование", where Enter runs again.
    void after_a_cancel_enter_runs_again() {
        prepare_long_run();
        Form1->PageControl1->setCurrentWidget(Form1->TabSheet1);
        Form1->btnModeling->setFocus();
        QTest::keyClick(Form1->btnModeling, Qt::Key_Return);
        QVERIFY(Form1->running());
        QCOMPARE(QApplication::focusWidget(), Form1->btnCancel);
        QTRY_VERIFY_WITH_TIMEOUT(Form1->progressRun->value() > 0, 60000);
        QTest::keyClick(Form1->btnCancel, Qt::Key_Space);
        wait_for_run();
        QVERIFY(!Form1->kept_run());
        QCOMPARE(QApplication::focusWidget(), Form1->btnModeling);
        Form1->edit_ntests->setText(QStringLiteral("100"));
        Form1->btnModeling->setFocus();  // the field took it
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(Form1->running());
        wait_for_run();
        QVERIFY(Form1->kept_run());
    }

    // Once the trials are done the bar says that the exact analysis goes on:
    // on the largest Zoo network it takes a second or more.
    void the_exact_part_of_a_run_says_so() {
        FileDialogs files;
        files.answer = QStringLiteral(NETREL_TEST_DATA "/networks/Kdl.graphml");
        Form1->open_network->trigger();
        wait_for_open();
        QCOMPARE(Form1->network().n(), 754);
        Form1->edit_ntests->setText(QStringLiteral("200"));
        Form1->btnModeling->click();
        QTRY_VERIFY_WITH_TIMEOUT(Form1->progressRun->text().startsWith(QStringLiteral("Точный анализ…")), 60000);
        QVERIFY(Form1->running());
        QCOMPARE(Form1->progressRun->value(), 200);
        wait_for_run();
        QVERIFY(Form1->TabSheet3->analysis());
        // The next run starts with the trials' count again.
        Form1->btnModeling->click();
        QCOMPARE(Form1->progressRun->text(), QStringLiteral("0 из 200"));
        wait_for_run();
    }

    void escape_cancels_the_run() {
        start_long_run();
        QTRY_VERIFY_WITH_TIMEOUT(Form1->progressRun->value() > 0, 60000);
        QTest::keyClick(Form1, Qt::Key_Escape);
        wait_for_run();
        QVERIFY(!Form1->kept_run());
        QCOMPARE(shown_results(), (QStringList{"0", "0", "0", "0", "0"}));
        QCOMPARE(Form1->Series1->dataCount(), 0);
        QVERIFY(!Form1->TabSheet3->has_run());
    }

    void closing_during_a_run_cancels_it_and_closes_the_window() {
        start_long_run();
        QTRY_VERIFY_WITH_TIMEOUT(Form1->progressRun->value() > 0, 60000);
        // The close waits for the run's blocks in flight, without blocking.
        QVERIFY(!Form1->close());
        QVERIFY(Form1->isVisible());
        wait_for_run();
        QVERIFY(!Form1->isVisible());
        QVERIFY(!Form1->kept_run());
        QCOMPARE(Form1->Series1->dataCount(), 0);
    }

    // The window's end while a run goes cancels it and waits for it.
    void destroying_the_window_during_a_run_ends_the_run() {
        start_long_run();
        QVERIFY(Form1->running());
    }

    // Rates of the smallest double: the trials can be run, the exact
    // analysis cannot. The trials' results are shown, and the analysis tab
    // says why it has none.
    void a_run_without_an_exact_analysis_shows_its_trials_and_says_why() {
        run_and_wait();
        QVERIFY(Form1->TabSheet3->has_run());
        TNetwork network = default_network();
        for (TNode& node : network.nodes) node.rate = 5e-324;
        network.frtie = 5e-324;
        Form1->set_network(network);
        ErrorRecorder errors;
        run_and_wait();
        QCOMPARE(errors.texts(), QStringList());
        QCOMPARE(figure_of(Form1->text_Tc), figure(Form1->model().Tc));
        QCOMPARE(Form1->Series1->dataCount(), 26);
        QCOMPARE(Form1->bgChart->xAxis->range().upper, Form1->model().Tmax);
        QVERIFY(Form1->kept_run());
        QVERIFY(!Form1->kept_run()->outcome.exact);
        // The tab still lists the run's elements, without exact figures.
        QVERIFY(Form1->TabSheet3->has_run());
        QVERIFY(!Form1->TabSheet3->analysis());
        QCOMPARE(static_cast<std::size_t>(Form1->TabSheet3->importanceTable->rowCount()),
                 fail_elements(network, 0, 9, Form1->model().pathes).size());
        Form1->PageControl1->setCurrentWidget(Form1->TabSheet3);
        QVERIFY(!Form1->TabSheet3->label_no_run->isVisible());
        const QLabel* why = Form1->TabSheet3->label_exact_refusal;
        QVERIFY(!why->isHidden());
        QVERIFY2(why->text().startsWith(QStringLiteral("Точный анализ для этого расчёта не выполнен: ")),
                 qPrintable(why->text()));
    }
};

}  // namespace netrel::ui::test

NETREL_UI_TEST_MAIN(netrel::ui::test::TestBackgroundRun)
#include "test_background_run.moc"
