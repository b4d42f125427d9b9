#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis_tab.h"
#include "chart_export.h"
#include "chart_view.h"
#include "matrix_file.h"
#include "number_text.h"
#include "cli_app.h"
#include "number_format.h"
#include "ui_test.h"

namespace netrel::ui::test {

// The chart, data and report exports of the File menu, with the file dialog
// answered by the test: it records which dialog ran, picks the filter and
// gives the name the test chose.
class TestExports : public QObject {
    Q_OBJECT

    TestFolder folder;
    // Made anew for each test, but its answer and filter last between the exports of one test.
    std::unique_ptr<FileDialogs> files;
    // Catches any error box a test does not expect, so that none blocks.
    std::unique_ptr<ErrorRecorder> unexpected;

    // The data tables carry these as int, so the rows cast them and the tests compare the fetched
    // int with the names.
    enum Export { Chart, Data, Report };

    // The name may hold subfolders, as "no/such/chart.png" does. A cancelled dialog is given a
    // null string directly, not through this method.
    QString path(const QString& name) const { return folder.filePath(name); }
    // The tests look at files and messages as soon as this returns, so they rely on the export
    // being over when trigger() returns.
    void export_chart(const QString& name, const QString& chosen_filter) {
        files->answer = name;
        files->filter = chosen_filter;
        Form1->export_chart->trigger();
    }
    // Leaves files->filter as it was: a filter set by an earlier export_chart() is still there.
    void export_data(const QString& name) {
        files->answer = name;
        Form1->export_data->trigger();
    }
    void export_report(const QString& name) {
        files->answer = name;
        Form1->export_report->trigger();
    }

private Q_SLOTS:
    void init() {
        QVERIFY(folder.isValid());
        start_forms();
        unexpected = std::make_unique<ErrorRecorder>();
        files = std::make_unique<FileDialogs>();
    }
    // The check comes last because QVERIFY2 returns from the function when it fails, and the
    // teardown below it would be skipped. The texts are copied first since the recorder is gone by
    // then. The default locale belongs to the whole process, so a test that chose the Russian one
    // must not pass it on to the next.
    void cleanup() {
        const QStringList errors = unexpected->texts();
        unexpected.reset();
        QLocale::setDefault(QLocale::c());
        files.reset();
        stop_forms();
        folder.clear();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    }

    void an_export_before_any_run_is_refused() {
        // A recorder of the test's own takes the messages it expects; left to the shared one, they
        // would fail cleanup().
        ErrorRecorder errors;
        export_chart(path("chart.png"), "Рисунки PNG (*.png)");
        export_data(path("data.csv"));
        export_report(path("report.json"));
        const QString refused = "Экспортировать нечего: сначала выполните моделирование.";
        QCOMPARE(errors.texts(), (QStringList{refused, refused, refused}));
        // Nothing went wrong: it says so with the information icon.
        for (const ErrorRecorder::Shown& shown : errors.shown) QCOMPARE(shown.kind, TMessageKind::Information);
        // The refusal comes before a name is asked for: not even a dialog was run.
        QVERIFY(files->run.isEmpty());
        QVERIFY(folder.files().isEmpty());

        // A run that fails after its trials shows none of its results: the
        // previous run's are exported, whole.
        run_and_wait();
        // The text is taken before the failing run, so the later comparison does not depend on
        // what that run does to the kept one.
        const std::string previous = Form1->kept_run()->report(*Form1->TabSheet3->shown_exact());
        // Zero bars makes the run fail with one message, the fourth after the three refusals.
        Form1->edit_nbars->setText("0");
        run_and_wait();
        QCOMPARE(errors.texts().size(), 4);
        // Cleared so that the next check sees only messages of the export itself.
        errors.shown.clear();
        // Drops the PNG filter left by the chart export above, which export_report() does not
        // touch.
        files->filter.clear();
        export_report(path("report.json"));
        QCOMPARE(errors.texts(), QStringList());
        QCOMPARE(TestFolder::read(path("report.json")), QByteArray::fromStdString(previous));
    }

    // The filter picks the format unless the name ends in one; a name with
    // neither ending gets the filter's.
    void the_chart_is_written_in_the_chosen_format_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen_filter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("header");
        const QByteArray png("\x89PNG\r\n\x1a\n", 8);
        const QByteArray pdf("%PDF-");
        QTest::newRow("PNG by the filter") << "chart" << "Рисунки PNG (*.png)" << "chart.png" << png;
        QTest::newRow("PDF by the filter") << "chart" << "Документы PDF (*.pdf)" << "chart.pdf" << pdf;
        // The ending counts whatever its case, and the typed name is kept as it is: "chart.PDF"
        // does not become "chart.pdf" or "chart.PDF.png".
        QTest::newRow("PDF by the name") << "chart.PDF" << "Рисунки PNG (*.png)" << "chart.PDF" << pdf;
        QTest::newRow("PNG by the name") << "chart.png" << "Документы PDF (*.pdf)" << "chart.png" << png;
    }
    void the_chart_is_written_in_the_chosen_format() {
        QFETCH(QString, typed);
        QFETCH(QString, chosen_filter);
        QFETCH(QString, written);
        QFETCH(QByteArray, header);
        run_and_wait();
        ErrorRecorder errors;
        export_chart(path(typed), chosen_filter);
        QVERIFY2(errors.shown.isEmpty(), qPrintable(errors.texts().join('\n')));
        QCOMPARE(files->run, QStringList{"ExportChartDialog"});
        QCOMPARE(folder.files(), QStringList{written});  // no temporary file left
        const QByteArray bytes = TestFolder::read(path(written));
        QCOMPARE(bytes.left(header.size()), header);
        // Only the PNG rows have a header that starts with this byte; a PDF is checked by its
        // first five bytes alone.
        if (header.startsWith('\x89')) QCOMPARE(QImage::fromData(bytes).size(), kExportSize);
        // Temporary files are commonly readable by their owner alone, and the finished export must
        // not keep such permissions.
        QVERIFY(QFile::permissions(path(written)) & QFileDevice::ReadOther);
    }

    // One header row, then each line point and each bar with its label, in
    // '.' notation even where the locale writes a comma.
    void the_data_reads_back_as_the_chart() {
        // The locale is changed before the settings are shown again, so that the numbers in the
        // fields are written in the locale the run reads them with.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        Form1->show_settings(Form1->model().settings());
        run_and_wait();
        export_data(path("data.csv"));
        QCOMPARE(files->run, QStringList{"ExportDataDialog"});
        // Skipping empty parts drops the piece after the last line break, which would otherwise
        // fail the count of four columns below.
        const QStringList rows = QString::fromUtf8(TestFolder::read(path("data.csv"))).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.value(0), QStringLiteral("series;x;y;label"));

        QList<QPointF> line;
        QList<QPointF> bars;
        QStringList labels;
        for (const QString& row : rows.mid(1)) {
            const QStringList columns = row.split(';');
            QCOMPARE(columns.size(), 4);
            // Each number has its own flag, so that a good y cannot hide an x that was not read.
            bool x_read = false;
            bool y_read = false;
            const QPointF point(QLocale::c().toDouble(columns[1], &x_read), QLocale::c().toDouble(columns[2], &y_read));
            QVERIFY2(x_read && y_read, qPrintable(row));
            if (columns[0] == "line") {
                line << point;
                QCOMPARE(columns[3], QString());
            } else {
                QCOMPARE(columns[0], QStringLiteral("bar"));
                bars << point;
                labels << columns[3];
            }
        }
        // The sizes are compared first because the loops below use the file's count to index the
        // chart's data.
        QCOMPARE(line.size(), Form1->Series2->dataCount());
        QCOMPARE(bars.size(), Form1->Series1->dataCount());
        for (int i = 0; i < line.size(); ++i) {
            QCOMPARE(line[i].x(), Form1->Series2->data()->at(i)->key);
            QCOMPARE(line[i].y(), Form1->Series2->data()->at(i)->value);
        }
        for (int i = 0; i < bars.size(); ++i) {
            QCOMPARE(bars[i].x(), Form1->Series1->data()->at(i)->key);
            QCOMPARE(bars[i].y(), Form1->Series1->data()->at(i)->value);
            // Relies on the bar labels being the chart's first items, in the order of the bars.
            // Another kind of item in between would make the cast give null and the call crash.
            QCOMPARE(labels[i], qobject_cast<QCPItemText*>(Form1->bgChart->item(i))->text());
        }
    }

    // On the tab "Анализ" the exports take its chart and its data: the
    // curves, then the importance table, a row for every element.
    void on_the_analysis_tab_the_exports_take_its_chart_and_data() {
        run_and_wait();
        Form1->PageControl1->setCurrentWidget(Form1->TabSheet3);
        QCOMPARE(Form1->current_chart(), Form1->TabSheet3->analysisChart);
        export_chart(path("analysis.png"), "Рисунки PNG (*.png)");
        QCOMPARE(TestFolder::read(path("analysis.png")).left(4), QByteArray("\x89PNG", 4));

        export_data(path("analysis.csv"));
        const QStringList rows = QString::fromUtf8(TestFolder::read(path("analysis.csv"))).split('\n');
        QCOMPARE(rows.value(0), QStringLiteral("series;t;P;low;high"));
        // indexOf() gives -1 when the row is missing, and 0 would mean no curves before it, so the
        // check below asks for more than 0.
        const int table = rows.indexOf(QStringLiteral("element;rate;birnbaum;criticality;raw;rrw;mttf_if_perfect"));
        QVERIFY(table > 0);
        const auto& elements = Form1->TabSheet3->analysis()->elements;
        QCOMPARE(rows.mid(table + 1).filter(QRegularExpression("^(node|tie) ")).size(),
                 static_cast<qsizetype>(elements.size()));
        // At time 0 the exact curve is at probability 1. It has no bounds, so low and high stay
        // empty and the row ends in two semicolons.
        QVERIFY(rows.contains(QStringLiteral("exact;0;1;;")));
    }

    // The exported report is what the command line prints for the run's
    // seed and settings with the exact analysis: the same run, the same
    // analysis as the tab "Анализ" shows, and the same report builder.
    void the_report_is_the_command_lines_for_the_same_run_data() {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("runs");
        QTest::addColumn<QString>("at");
        QTest::newRow("the defaults, first run") << false << 1 << QString();
        QTest::newRow("every setting changed, second run") << true << 2 << QString();
        QTest::newRow("another time on the analysis tab") << true << 1 << QStringLiteral("1234.5");
    }
    // Sets up the window and builds the matching command line side by side, then compares the two
    // reports byte for byte. A value changed in a field must be changed in args as well, or the
    // two describe different runs.
    void the_report_is_the_command_lines_for_the_same_run() {
        QFETCH(bool, changed);
        QFETCH(int, runs);
        QFETCH(QString, at);
        std::vector<std::string> args{"netrel-cli", "--json", "--exact"};
        if (changed) {
            QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
            TMatrixNetwork network = default_matrix_network();
            // A tie is set both ways, from 2 to 7 and from 7 to 2.
            network.conn_matrix[cell(2, 7)] = network.conn_matrix[cell(7, 2)] = 1;
            network.jfr = {1e-4, 2e-5, 3e-4, 0.002, 5e-5, 6e-4, 7e-5, 8e-4, 9e-5, 1e-3};
            network.frtie = 3e-6;
            Form1->set_network(network);
            const QString matrix = path("matrix.nmx");
            save_matrix_file(matrix.toStdString(), network.conn_matrix);
            std::string rates;
            // The comma separates the rates, so each is written with '.' even under the Russian
            // locale set above. The first gets no comma before it, as the string is still empty
            // then.
            for (double rate : network.jfr) rates += (rates.empty() ? "" : ",") + format_general(rate, '.');

            Form1->edit_jstart->setText("1");
            Form1->edit_jend->setText("8");
            Form1->edit_ntests->setText("700");
            Form1->edit_nbars->setText("12");
            Form1->edit_repair_speed->setText(real_text(0.002));
            Form1->CheckBox1->click();
            args.insert(args.end(), {"--matrix", matrix.toStdString(), "--start", "1", "--end", "8", "--trials", "700",
                                     "--bars", "12", "--repair", "--repair-speed", "0.002", "--tie-rate", "3e-06",
                                     "--node-rates", rates});
        }
        for (int run = 0; run < runs; ++run) run_and_wait();
        if (!at.isEmpty()) {
            ErrorRecorder errors;
            enter_time(real_text(at.toDouble()));
            QCOMPARE(errors.texts(), QStringList());
            QCOMPARE(Form1->TabSheet3->analysis()->at, at.toDouble());
            args.insert(args.end(), {"--at", at.toStdString()});
        }
        export_report(path("report.json"));
        QCOMPARE(files->run, QStringList{"ExportReportDialog"});
        QVERIFY(Form1->kept_run());

        // Read only after the last run, since every run draws a new seed and the second row of the
        // table makes two runs.
        args.insert(args.end(), {"--seed", std::to_string(Form1->kept_run()->seed), "--threads",
                                 std::to_string(Form1->model().threads)});
        // argv points into the strings of args, so args must not change from here until run_cli()
        // returns.
        std::vector<const char*> argv;
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        std::ostringstream out;
        std::ostringstream err;
        QCOMPARE(run_cli(static_cast<int>(argv.size()), argv.data(), out, err), kExitSuccess);
        QCOMPARE(QString::fromStdString(err.str()), QString());
        const QByteArray report = TestFolder::read(path("report.json"));
        // Without these two checks, the comparison would also pass if both reports lacked the
        // figures.
        QVERIFY(report.contains("\"Tc\":"));
        QVERIFY(report.contains("\"exact\":{\"mttf\":"));
        QCOMPARE(report, QByteArray::fromStdString(out.str()));
    }

    // Each run draws a seed of its own, and the report follows the latest run.
    void each_run_reports_a_seed_of_its_own() {
        Form1->edit_ntests->setText("50");
        run_and_wait();
        // A copy, so that the second run cannot change what is compared with it.
        const auto first = *Form1->kept_run();
        run_and_wait();
        const auto second = *Form1->kept_run();
        QVERIFY(first.seed != second.seed);
        QVERIFY(first.report() != second.report());
        export_report(path("report.json"));
        QCOMPARE(TestFolder::read(path("report.json")), QByteArray::fromStdString(second.report()));
        // The report must open with the seed. The comma after the number makes the match whole: a
        // seed of 12 does not pass for 123.
        QVERIFY(second.report().find("{\"seed\":" + std::to_string(second.seed) + ",") == 0);
    }

    // A write that fails is shown with the file's name and leaves no file,
    // and an earlier file in its place as it was.
    void a_failed_write_names_the_file_and_leaves_nothing_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("chart into a missing folder") << int(Chart) << "no/such/chart.png";
        QTest::newRow("data into a missing folder") << int(Data) << "no/such/data.csv";
        QTest::newRow("report into a missing folder") << int(Report) << "no/such/report.json";
        QTest::newRow("chart onto a folder") << int(Chart) << "taken.png";
        QTest::newRow("data onto a folder") << int(Data) << "taken.csv";
        QTest::newRow("report onto a folder") << int(Report) << "taken.json";
    }
    void a_failed_write_names_the_file_and_leaves_nothing() {
        QFETCH(int, kind);
        QFETCH(QString, name);
        const bool chart = kind == Chart;
        // Each taken name is a folder with another folder inside, so it is not empty and a file
        // cannot be renamed over it. That the inner folder is still there afterwards shows that
        // nothing was removed to make room.
        for (const char* taken : {"taken.png/inside", "taken.csv/inside", "taken.json/inside"})
            QVERIFY(QDir(folder.path()).mkpath(taken));
        run_and_wait();
        const QString file = path(name);
        ErrorRecorder errors;
        if (kind == Chart)
            export_chart(file, "Рисунки PNG (*.png)");
        else if (kind == Data)
            export_data(file);
        else
            export_report(file);
        QCOMPARE(errors.shown.size(), 1);
        const QString& text = errors.shown[0].text;
        const QString folder_named = "«" + QFileInfo(file).absolutePath() + "»";
        // For a missing folder the message may name either the file or its folder; for a name
        // taken by a folder, it must be the file.
        QVERIFY2(text.contains("«" + file + "»") || (name.startsWith("no/") && text.contains(folder_named)),
                 qPrintable(text));
        // The mark "»: " is three characters long. If it starts at 20, the reason starts at 23 and
        // the text must be longer than 24, so a reason has at least two characters.
        QVERIFY2(text.indexOf("»: ") > 0 && !text.endsWith(": .") && text.size() > text.lastIndexOf("»: ") + 4,
                 qPrintable(text));  // and a reason after it
        // Where the temporary file cannot be made, the message names its folder.
        if (chart && name.startsWith("no/")) QVERIFY2(text.contains(folder_named), qPrintable(text));
        // Holds although the taken folders are still there: files() does not list them.
        QVERIFY(folder.files().isEmpty());
        QVERIFY(QFileInfo(path("taken.png/inside")).isDir());
        for (const char* taken : {"taken.png", "taken.csv", "taken.json"}) QDir(path(taken)).removeRecursively();
    }

    // A FIFO (or a device) in the way is refused and stays; a symbolic link
    // is written through to its file and stays a link.
    void an_export_replaces_only_regular_files_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("ending");
        QTest::newRow("chart") << int(Chart) << ".png";
        QTest::newRow("data") << int(Data) << ".csv";
        QTest::newRow("report") << int(Report) << ".json";
    }
    void an_export_replaces_only_regular_files() {
        QFETCH(int, kind);
        QFETCH(QString, ending);
        namespace fs = std::filesystem;
        const auto as_path = [](const QString& name) { return fs::path(QFile::encodeName(name).toStdString()); };
        const fs::path pipe = as_path(path("pipe" + ending));
        // Opening a FIFO for writing normally blocks until something reads from it, so an export
        // that opened it before checking its kind could hang the test.
        QCOMPARE(::mkfifo(pipe.c_str(), 0600), 0);
        {
            // The inner scope closes the file, so "old" is on disk before the export goes through
            // the link.
            QFile real(path("real" + ending));
            QVERIFY(real.open(QIODevice::WriteOnly));
            QCOMPARE(real.write("old"), 3);
        }
        // The target is a bare name, which is resolved from the link's own folder.
        fs::create_symlink("real" + ending.toStdString(), as_path(path("link" + ending)));
        run_and_wait();
        const auto run_export = [&](const QString& file) {
            if (kind == Chart)
                export_chart(file, "Рисунки PNG (*.png)");
            else if (kind == Data)
                export_data(file);
            else
                export_report(file);
        };
        {
            ErrorRecorder errors;
            run_export(path("pipe" + ending));
            QCOMPARE(errors.texts(),
                     QStringList{"Не удалось записать файл «" + path("pipe" + ending) + "»: это не обычный файл."});
        }
        // symlink_status() does not follow links, so here and below it tells the kind of the entry
        // itself, not of what it points to.
        QCOMPARE(fs::symlink_status(pipe).type(), fs::file_type::fifo);
        // Removed so that the list of files at the end holds only the link and its target, and any
        // leftover temporary file would show.
        fs::remove(pipe);

        run_export(path("link" + ending));
        QCOMPARE(fs::symlink_status(as_path(path("link" + ending))).type(), fs::file_type::symlink);
        // The old content was three bytes, so a larger size shows that the new content reached the
        // target.
        QVERIFY(TestFolder::read(path("real" + ending)).size() > 3);
        QCOMPARE(folder.files(), (QStringList{"link" + ending, "real" + ending}));
    }

    // The exports are triggered from the callback that while_open() runs with the about box open.
    // They must be silent too: with no recorder of its own here, an error box would fail
    // cleanup().
    void exports_do_nothing_while_a_modal_dialog_is_open() {
        run_and_wait();
        QVERIFY(while_open(Form1->form_about, [] { Form1->N4Click(); },
                           [&] {
                               export_chart(path("chart.png"), "Рисунки PNG (*.png)");
                               export_data(path("data.csv"));
                               export_report(path("report.json"));
                           }));
        QVERIFY(files->run.isEmpty());
        QVERIFY(folder.files().isEmpty());
    }

    // A null name is how the dialogs report a cancel. Three dialogs did run, so the empty folder
    // comes from the cancel and not from a refusal beforehand.
    void a_cancelled_export_writes_nothing() {
        run_and_wait();
        export_chart(QString(), "Рисунки PNG (*.png)");
        export_data(QString());
        export_report(QString());
        QCOMPARE(files->run.size(), 3);
        QVERIFY(folder.files().isEmpty());
    }
};

}  // namespace netrel::ui::test

// The moc output is included below because the class with Q_OBJECT is defined in this .cpp file,
// and the generated code needs the whole class before it.
NETREL_UI_TEST_MAIN(netrel::ui::test::TestExports)
#include "test_exports.moc"
