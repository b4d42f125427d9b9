#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRect>
#include <QRegularExpression>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>

#include "analysis_tab.h"
#include "element_text.h"
#include "chart_view.h"
#include "exact_model.h"
#include "graph_file.h"
#include "matrix_file.h"
#include "network_file.h"
#include "network_view.h"
#include "number_text.h"
#include "trials.h"
#include "ui_test.h"

namespace netrel::ui::test {

namespace {

QString zoo(const char* file) { return QStringLiteral(NETREL_TEST_DATA "/networks/") + QString::fromLatin1(file); }

TGraphFile read_zoo(const char* file) { return load_graph_file(zoo(file).toStdString()); }

// A node as the window names it: its name and number, or its number alone.
QString node_name(const TNetwork& network, int node) {
    const std::string& name = network.nodes[static_cast<std::size_t>(node)].name;
    return name.empty() ? QString::number(node) : QString::fromStdString(name) + QStringLiteral(" (%1)").arg(node);
}

QString name_of(const TGraphFile& graph, int node) {
    return QString::fromStdString(graph.nodes[static_cast<std::size_t>(node)].name);
}

}  // namespace

// Real networks in the window: graph files opened by "Открыть сеть…", the
// start and end fields and their names, the node and tie tables of the
// settings dialog, the diagram of a large network, the analysis tab's names.
class TestRealNetworks : public QObject {
    Q_OBJECT

    std::unique_ptr<FileDialogs> files;
    std::unique_ptr<ErrorRecorder> errors;
    TestFolder folder;

    void open_network(const QString& file) {
        files->answer = file;
        Form1->open_network->trigger();
        wait_for_open();
    }
    Tform_add_prop* dialog() const { return Form1->form_add_prop; }
    void open_dialog() {
        dialog()->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog()));
    }
    static void set_cell(QTableWidget* table, int row, int column, const QString& text) {
        table->item(row, column)->setText(text);
    }

private Q_SLOTS:
    void init() {
        start_forms();
        errors = std::make_unique<ErrorRecorder>();
        files = std::make_unique<FileDialogs>();
    }
    void cleanup() {
        errors.reset();
        files.reset();
        stop_forms();
        folder.clear();
    }

    // Either format, told apart by its content whatever the file's name: the
    // nodes with their names, the ties, and a note on what reading merged.
    void a_graph_file_opens_as_its_network_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("note");
        QTest::newRow("GraphML, two loops") << "Interoute.graphml" << "петли (связи вершины с самой собой) пропущены: 2 записи";
        QTest::newRow("GML, two loops") << "Interoute.gml" << "петли (связи вершины с самой собой) пропущены: 2 записи";
        QTest::newRow("GML, repeated links") << "Airtel.gml" << "повторные записи связей объединены";
        QTest::newRow("GraphML, 11 nodes") << "Abilene.graphml" << "";
        QTest::newRow("GraphML, 149 nodes") << "GtsCe.graphml" << "";
    }
    void a_graph_file_opens_as_its_network() {
        QFETCH(QString, file);
        QFETCH(QString, note);
        const TGraphFile graph = read_zoo(file.toLatin1().constData());
        open_network(zoo(file.toLatin1().constData()));
        QCOMPARE(errors->texts(), QStringList());

        const TNetwork network = Form1->network();
        QCOMPARE(network.n(), static_cast<int>(graph.nodes.size()));
        QCOMPARE(network.ties.size(), graph.ties.size());
        QCOMPARE(network, load_any_network_file(zoo(file.toLatin1().constData()).toStdString()).file.network);
        for (const TNode& node : network.nodes) QCOMPARE(node.rate, kDefaultNodeRate);
        for (const TTie& tie : network.ties) QVERIFY(!tie.one_way && !tie.rate);
        // The ends are the first and the last node, their names beside them.
        const int last = network.n() - 1;
        QCOMPARE(Form1->edit_jstart->text(), QStringLiteral("0"));
        QCOMPARE(Form1->edit_jend->text(), QString::number(last));
        QCOMPARE(Form1->text_jstart_name->toolTip(), name_of(graph, 0));
        QCOMPARE(Form1->text_jend_name->toolTip(), name_of(graph, last));
        QVERIFY(!name_of(graph, 0).isEmpty());

        const QString shown = Form1->text_network_note->text();
        QVERIFY2(shown.startsWith(file + QStringLiteral(": вершин %1, связей %2").arg(network.n()).arg(network.ties.size())),
                 qPrintable(shown));
        if (note.isEmpty()) {
            QVERIFY2(!shown.contains(QStringLiteral("объединены")) && !shown.contains(QStringLiteral("пропущены")),
                     qPrintable(shown));
        } else {
            QVERIFY2(shown.contains(note), qPrintable(shown));
        }
        QVERIFY(Form1->windowTitle().endsWith(file));  // unchanged: no "*"
        // The note stands inside the group, clear of every field.
        Form1->PageControl1->setCurrentWidget(Form1->TabSheet2);
        QCoreApplication::processEvents();
        QVERIFY(!Form1->text_network_note->isHidden());
        QVERIFY(Form1->GroupBox1->rect().contains(Form1->text_network_note->geometry()));
        for (const QWidget* field : Form1->GroupBox1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (field != Form1->text_network_note && !field->isHidden())
                QVERIFY2(!field->geometry().intersects(Form1->text_network_note->geometry()),
                         qPrintable(field->objectName()));
        }
        // Every node stands somewhere in the diagrams' square.
        QVERIFY(Form1->node_positions && static_cast<int>(Form1->node_positions->size()) == network.n());
    }

    // Nothing of the network before stays when a file is opened: a graph
    // file takes the default rates and run settings whatever the window
    // held (a network file with ties at rate 3 and 300 trials in repair
    // mode), the note says which rates it took, and the analysis tab's
    // question goes back to the start and end. A run then gives the figures
    // of the opened network: its Tc within a few standard errors of the
    // exact mean time to failure (times the mean of the interval draw).
    void opening_carries_nothing_over() {
        TNetworkFile before;
        before.network.frtie = 3;
        before.settings.trials = 300;
        before.settings.intervals = 12;
        before.settings.repair = true;
        const QString before_file = folder.filePath(QStringLiteral("before.nrl.json"));
        save_network_file(before_file.toStdString(), before);
        open_network(before_file);
        QCOMPARE(Form1->network().frtie, 3.0);
        QCOMPARE(Form1->edit_ntests->text(), QStringLiteral("300"));
        run_and_wait();
        TAnalysisTab* tab = Form1->TabSheet3;
        tab->combo_kind->setCurrentIndex(2);
        tab->edit_terminals->setText(QStringLiteral("0, 3, 9"));
        tab->edit_element_repair->setText(real_text(0.01));
        tab->btn_analyse->click();
        wait_for_analysis();
        QCOMPARE(tab->analysis()->terminals.kind, TTerminals::TKind::k);
        QCOMPARE(errors->texts(), QStringList());

        open_network(zoo("Abilene.graphml"));
        QCOMPARE(errors->texts(), QStringList());
        const TNetwork abilene = Form1->network();
        QCOMPARE(abilene.frtie, kDefaultFrtie);
        for (const TNode& node : abilene.nodes) QCOMPARE(node.rate, kDefaultNodeRate);
        TRunSettings defaults;
        defaults.end = abilene.n() - 1;
        defaults.threads = Form1->model().threads;
        QCOMPARE(Form1->settings_from_fields(), defaults);
        QVERIFY(!Form1->CheckBox1->isChecked());
        const QString note = Form1->text_network_note->text();
        QVERIFY2(note.contains(QStringLiteral("вершин 6,5E-5, связей 2E-7")), qPrintable(note));
        QCOMPARE(tab->combo_kind->currentIndex(), 0);
        QCOMPARE(tab->edit_terminals->text(), QString());
        QCOMPARE(tab->edit_element_repair->text(), QString());
        QCOMPARE(tab->edit_at->text(), QString());

        run_and_wait();
        QCOMPARE(errors->texts(), QStringList());
        QVERIFY(tab->analysis());
        QCOMPARE(tab->analysis()->terminals.kind, TTerminals::TKind::two);
        QVERIFY(tab->group_availability->isHidden());
        const double mttf = exact_mttf(abilene, 0, abilene.n() - 1);
        QCOMPARE(tab->analysis()->mttf, mttf);
        const TNetModel& model = Form1->model();
        QVERIFY2(std::abs(model.Tc - mttf * 1.0004514) <= 4 * *model.Tc_se,
                 qPrintable(QStringLiteral("Tc %1, exact %2").arg(model.Tc).arg(mttf)));
    }

    // A network in several parts says so once, when it is opened, with the
    // count; a run between two of its parts ends with the model's message
    // that names both ends, and changes nothing. A connected one says nothing.
    void a_parted_network_says_so_on_opening_and_its_runs_name_the_ends() {
        open_network(zoo("Abilene.graphml"));
        QCOMPARE(errors->texts(), QStringList());

        open_network(zoo("DialtelecomCz.graphml"));
        const TNetwork network = Form1->network();
        // The parts, counted here by a search from each node not yet reached.
        std::vector<std::vector<int>> next(static_cast<std::size_t>(network.n()));
        for (const TTie& tie : network.ties) {
            next[tie.a].push_back(tie.b);
            next[tie.b].push_back(tie.a);
        }
        std::vector<bool> reached(static_cast<std::size_t>(network.n()));
        int parts = 0;
        for (int v = 0; v < network.n(); ++v) {
            if (reached[v]) continue;
            ++parts;
            std::vector<int> stack{v};
            reached[v] = true;
            while (!stack.empty()) {
                const int u = stack.back();
                stack.pop_back();
                for (const int w : next[u])
                    if (!reached[w]) stack.push_back(w), reached[w] = true;
            }
        }
        QVERIFY(parts > 1);
        QCOMPARE(errors->shown.size(), 1);
        QCOMPARE(errors->shown[0].kind, TMessageKind::Information);
        QVERIFY2(errors->texts()[0].startsWith(QStringLiteral("DialtelecomCz.graphml. Сеть разделена: её вершины "
                                                              "распадаются на %1 ").arg(parts)),
                 qPrintable(errors->texts()[0]));
        QVERIFY(Form1->text_network_note->text().contains(QStringLiteral("Сеть разделена")));

        QString refusal;
        try {
            check_ends_joined(network, 0, network.n() - 1);
        } catch (const TEndsNotJoined& e) {
            refusal = QString::fromStdString(e.what()) + u'.';
        }
        QVERIFY(refusal.contains(QString::fromStdString(network.nodes[0].name)));
        errors->shown.clear();
        run_and_wait();
        QCOMPARE(errors->texts(), QStringList{refusal});
        QCOMPARE(errors->shown[0].kind, TMessageKind::Error);
        QVERIFY(!Form1->kept_run());
        QVERIFY(!Form1->TabSheet3->has_run());
        errors->shown.clear();
    }

    // The largest Zoo network in the settings dialog: every node and tie in
    // the tables, and OK gives back the same network.
    void the_largest_network_goes_through_the_settings_dialog() {
        open_network(zoo("Kdl.graphml"));
        const TNetwork kdl = Form1->network();
        QCOMPARE(kdl.n(), 754);
        QVERIFY(while_open(Form1->form_add_prop, [] { Form1->add_prop->click(); }, [&] {
            QVERIFY(Form1->form_add_prop->shows_tables());
            QCOMPARE(Form1->form_add_prop->nodeTable->rowCount(), kdl.n());
            QCOMPARE(Form1->form_add_prop->tieTable->rowCount(), static_cast<int>(kdl.ties.size()));
            QCOMPARE(Form1->form_add_prop->diagram->diagram().nodes.size(), static_cast<std::size_t>(kdl.n()));
            Form1->form_add_prop->Button1->click();
        }));
        QCOMPARE(errors->texts(), QStringList());
        QCOMPARE(Form1->network(), kdl);
    }

    // A directed graph gives one-way ties, a→b with b→a one tie both ways;
    // the ties fail at the default tie rate, not at the window's.
    void a_directed_graph_gives_one_way_ties() {
        const QString file = folder.filePath(QStringLiteral("directed.gml"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("graph [ directed 1 node [ id 0 label \"A\" ] node [ id 1 label \"B\" ] node [ id 2 ]\n"
                  "edge [ source 0 target 1 ] edge [ source 1 target 2 ] edge [ source 0 target 1 ] edge [ source 1 target 0 ]\n"
                  "edge [ source 2 target 2 ] ]\n");
        out.close();
        TNetwork before = Form1->network();
        before.frtie = 4e-6;
        Form1->set_network(before);
        open_network(file);
        QCOMPARE(errors->texts(), QStringList());
        const TNetwork network = Form1->network();
        QCOMPARE(network.n(), 3);
        QCOMPARE(network.ties.size(), std::size_t{2});
        QVERIFY(!network.ties[0].one_way);
        QVERIFY(network.ties[1].one_way);
        QCOMPARE(network.frtie, kDefaultFrtie);
        const QString note = Form1->text_network_note->text();
        QVERIFY2(note.contains(QStringLiteral("(есть односторонние)")), qPrintable(note));
        QVERIFY2(note.contains(QStringLiteral("объединены: 2 записи")), qPrintable(note));
        QVERIFY2(note.contains(QStringLiteral("пропущены: 1 запись")), qPrintable(note));
        // Node 2 has no name: nothing beside its number.
        QCOMPARE(Form1->edit_jend->text(), QStringLiteral("2"));
        QCOMPARE(Form1->text_jend_name->text(), QString());
    }

    // A file that is neither format, or holds a broken graph, is refused
    // with the reader's message, and the window keeps its network.
    void a_bad_graph_file_changes_nothing() {
        const QString file = folder.filePath(QStringLiteral("broken.graphml"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("<?xml version=\"1.0\"?><graphml><graph edgedefault=\"undirected\"><node id=\"a\"/>"
                  "<edge source=\"a\" target=\"b\"/></graph></graphml>");
        out.close();
        open_network(file);
        QCOMPARE(errors->texts().size(), 1);
        QVERIFY2(errors->texts().first().contains(QStringLiteral("broken.graphml")), qPrintable(errors->texts().first()));
        QCOMPARE(Form1->network(), default_network());
        QCOMPARE(Form1->edit_jend->text(), QStringLiteral("9"));
        QCOMPARE(Form1->edit_jend->maxLength(), 1);
        QCOMPARE(Form1->text_network_note->text(), QString());
    }

    // The fields take as many digits as the last node has, and name what they hold.
    void the_end_fields_take_any_node_of_the_network() {
        open_network(zoo("Interoute.graphml"));
        const TGraphFile graph = read_zoo("Interoute.graphml");
        QCOMPARE(Form1->edit_jstart->maxLength(), 3);
        Form1->edit_jstart->setFocus();
        Form1->edit_jstart->clear();
        QTest::keyClicks(Form1->edit_jstart, "42");
        QCOMPARE(Form1->edit_jstart->text(), QStringLiteral("42"));
        QCOMPARE(Form1->text_jstart_name->toolTip(), name_of(graph, 42));
        QTest::keyClicks(Form1->edit_jstart, "x");  // digits only
        QCOMPARE(Form1->edit_jstart->text(), QStringLiteral("42"));
        Form1->edit_jstart->setText(QStringLiteral("110"));
        QCOMPARE(Form1->text_jstart_name->toolTip(), QStringLiteral("нет такой вершины"));

        // Back to ten nodes, the one-digit field of old, with the built-in
        // node rates and the tie rate that the Zoo network had.
        const QString matrix = folder.filePath(QStringLiteral("m.nmx"));
        save_matrix_file(matrix.toStdString(), default_conn_matrix());
        files->answer = matrix;
        Form1->N6->trigger();
        QCOMPARE(errors->texts(), QStringList());
        QCOMPARE(Form1->network(), default_network());
        QCOMPARE(Form1->edit_jstart->maxLength(), 1);
        QCOMPARE(Form1->edit_jstart->width(), 17);
    }

    // A run on a Zoo network: the results, and the analysis tab lists every
    // element by name even where the exact methods refuse the network.
    void a_run_on_a_zoo_network_names_its_elements() {
        open_network(zoo("Interoute.graphml"));
        const TNetwork network = Form1->network();
        Form1->edit_jstart->setText(QStringLiteral("3"));
        Form1->edit_jend->setText(QStringLiteral("17"));
        Form1->edit_ntests->setText(QStringLiteral("200"));
        run_and_wait();
        QCOMPARE(errors->texts(), QStringList());
        QVERIFY(Form1->model().Tc > 0);
        QVERIFY(Form1->kept_run());
        TAnalysisTab* tab = Form1->TabSheet3;
        QVERIFY(tab->has_run());
        QVERIFY(tab->importanceTable->rowCount() > 2);
        QCOMPARE(tab->text_elements->text(), QString::number(tab->importanceTable->rowCount()));
        std::set<QString> named;
        for (int v = 0; v < network.n(); ++v) named.insert(QStringLiteral("вершина ") + node_name(network, v));
        for (const TTie& tie : network.ties)
            named.insert(QStringLiteral("связь ") + node_name(network, tie.a) + QStringLiteral(" – ") +
                         node_name(network, tie.b));
        bool has_tie = false;
        for (int row = 0; row < tab->importanceTable->rowCount(); ++row) {
            const QString text = tab->importanceTable->item(row, 0)->text();
            QVERIFY2(named.count(text) == 1, qPrintable(text));
            has_tie = has_tie || text.startsWith(QStringLiteral("связь"));
        }
        QVERIFY(has_tie);
        const QString start_name = QStringLiteral("вершина ") + node_name(network, 3);
        QVERIFY(!tab->importanceTable->findItems(start_name, Qt::MatchExactly).isEmpty());
        if (!tab->analysis())
            QVERIFY2(tab->label_exact_refusal->text().startsWith(QStringLiteral("Точный анализ для этого расчёта не выполнен: ")),
                     qPrintable(tab->label_exact_refusal->text()));
        QCOMPARE(tab->analysisDiagram->diagram().nodes.size(), static_cast<std::size_t>(network.n()));
    }

    // The most significant digits any number in a text shows: the digits of
    // each number, leading zeros and an exponent left out.
    static int most_digits(QString text) {
        static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
        static const QRegularExpression number(QStringLiteral("[0-9][0-9\u00a0]*(,[0-9]+)?"));
        text.remove(tags);
        int most = 0;
        for (const QRegularExpressionMatch& m : number.globalMatch(text)) {
            QString digits = m.captured();
            digits.remove(QChar(0x00a0)).remove(u',');
            while (digits.startsWith(u'0')) digits.remove(0, 1);
            most = std::max(most, static_cast<int>(digits.size()));
        }
        return most;
    }

    // After a run on a real network with its availability asked for, no
    // label or table cell of the window shows more than six significant
    // digits; the whole figures are in the tooltips.
    void every_label_and_table_shows_at_most_six_digits() {
        open_network(zoo("GtsCe.graphml"));
        Form1->edit_ntests->setText(QStringLiteral("500"));
        run_and_wait();
        TAnalysisTab* tab = Form1->TabSheet3;
        tab->edit_element_repair->setText(real_text(0.01));
        tab->btn_analyse->click();
        wait_for_analysis();
        QCOMPARE(errors->texts(), QStringList());
        QVERIFY(!tab->group_availability->isHidden());
        for (const QLabel* label : Form1->findChildren<QLabel*>()) {
            if (label == Form1->text_Pc || label == Form1->text_nPathes) continue;  // never shown
            QVERIFY2(most_digits(label->text()) <= 6, qPrintable(label->objectName() + ": " + label->text()));
        }
        QVERIFY(most_digits(tab->text_A->toolTip()) > 6);
        for (int row = 0; row < tab->importanceTable->rowCount(); ++row)
            for (int column = 0; column < tab->importanceTable->columnCount(); ++column)
                QVERIFY2(most_digits(tab->importanceTable->item(row, column)->text()) <= 6,
                         qPrintable(tab->importanceTable->item(row, column)->text()));
        for (int i = 0; i < tab->cutSetsList->count(); ++i)
            QVERIFY2(most_digits(tab->cutSetsList->item(i)->text()) <= 6, qPrintable(tab->cutSetsList->item(i)->text()));
        for (TChartView* chart : {Form1->bgChart, tab->analysisChart}) {
            chart->replot();
            for (const QString& label : chart->xAxis->tickVectorLabels()) QVERIFY2(most_digits(label) <= 6, qPrintable(label));
        }
    }

    // "t:" on a network beyond ten nodes: the figures at the new time are
    // the model's, and closing while they compute closes at once.
    void the_time_field_of_a_zoo_network_computes_aside() {
        open_network(zoo("Interoute.graphml"));
        const TNetwork network = Form1->network();
        Form1->edit_jstart->setText(QStringLiteral("3"));
        Form1->edit_jend->setText(QStringLiteral("17"));
        Form1->edit_ntests->setText(QStringLiteral("200"));
        run_and_wait();
        TAnalysisTab* tab = Form1->TabSheet3;
        QVERIFY(tab->analysis());
        const double t = tab->analysis()->at / 2;
        enter_time(real_text(t));
        QCOMPARE(errors->texts(), QStringList());
        const TExactAnalysis expected = analyse_exact(network, two_terminal(3, 17), t, std::nullopt);
        QCOMPARE(tab->analysis()->at, t);
        QVERIFY2(std::abs(tab->analysis()->R_at - expected.R_at) <= 1e-12, qPrintable(tab->text_R_at->text()));
        QCOMPARE(figure_of(tab->text_R_at), figure(tab->analysis()->R_at));
        QCOMPARE(tab->importanceTable->rowCount(), static_cast<int>(expected.elements.size()));

        tab->edit_at->setText(real_text(t * 3));
        QTest::keyClick(tab->edit_at, Qt::Key_Return);
        QVERIFY(tab->analysis_running());
        QVERIFY(Form1->close());
        QVERIFY(!tab->analysis_running());
        QCOMPARE(tab->analysis()->at, t);
        QCOMPARE(errors->texts(), QStringList());
    }

    // Rates of the smallest double: the trials can be run, the exact
    // analysis cannot. The tab still lists the elements by name and says
    // why it has no figures.
    void a_run_without_exact_figures_still_names_its_elements() {
        open_network(zoo("Abilene.graphml"));
        TNetwork network = Form1->network();
        for (TNode& node : network.nodes) node.rate = 5e-324;
        network.frtie = 5e-324;
        Form1->set_network(network);
        Form1->edit_jstart->setText(QStringLiteral("3"));
        Form1->edit_jend->setText(QStringLiteral("8"));
        Form1->edit_ntests->setText(QStringLiteral("200"));
        run_and_wait();
        QVERIFY2(errors->texts().isEmpty(), qPrintable(errors->texts().join('\n')));
        TAnalysisTab* tab = Form1->TabSheet3;
        QVERIFY(tab->has_run());
        QVERIFY(!tab->analysis());
        QVERIFY2(tab->label_exact_refusal->text().startsWith(QStringLiteral("Точный анализ для этого расчёта не выполнен: ")),
                 qPrintable(tab->label_exact_refusal->text()));
        QCOMPARE(tab->text_exact_mttf->text(), QStringLiteral("—"));
        QVERIFY(tab->importanceTable->rowCount() > 0);
        const QString start_name = QStringLiteral("вершина ") + node_name(network, 3);
        QVERIFY(!tab->importanceTable->findItems(start_name, Qt::MatchExactly).isEmpty());
        for (int row = 0; row < tab->importanceTable->rowCount(); ++row) {
            const QString text = tab->importanceTable->item(row, 0)->text();
            QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("^вершина [0-9]+$"))) ||
                         network.nodes[text.mid(8).toInt()].name.empty(),
                     qPrintable(text));
            QCOMPARE(tab->importanceTable->item(row, 2)->text(), QStringLiteral("—"));
        }
        // Without exact figures the tab has no data of its own to export.
        Form1->PageControl1->setCurrentWidget(tab);
        Form1->export_data->trigger();
        QCOMPARE(errors->texts(), QStringList{"Экспортировать нечего: точный расчёт для этой сети не выполнен."});
    }

    // A network from a graph file is saved as a network file beside it,
    // never over the graph file; saved and opened again it is the same.
    void a_graph_network_is_saved_as_a_network_file() {
        const QString graphml = folder.filePath(QStringLiteral("Abilene.graphml"));
        QVERIFY(QFile::copy(zoo("Abilene.graphml"), graphml));
        open_network(graphml);
        const TNetwork opened = Form1->network();
        const std::optional<TNodePositions> positions = Form1->node_positions;
        const QString saved = folder.filePath(QStringLiteral("abilene.nrl.json"));
        files->answer = saved;
        Form1->save_network->trigger();
        QCOMPARE(errors->texts(), QStringList());
        QCOMPARE(QFileInfo(files->offered.value(1)).fileName(), QStringLiteral("Abilene.nrl.json"));
        QCOMPARE(TestFolder::read(graphml), TestFolder::read(zoo("Abilene.graphml")));

        Form1->set_network(default_network());
        Form1->open_network->trigger();
        wait_for_open();
        QCOMPARE(errors->texts(), QStringList());
        QCOMPARE(Form1->network(), opened);
        QVERIFY(Form1->node_positions && positions);
        for (std::size_t v = 0; v < positions->size(); ++v) {
            QVERIFY(std::abs((*Form1->node_positions)[v].x - (*positions)[v].x) < 1e-12);
            QVERIFY(std::abs((*Form1->node_positions)[v].y - (*positions)[v].y) < 1e-12);
        }
        QVERIFY(Form1->text_network_note->isHidden());
    }

    // Twelve nodes all tied have 9.9 million paths between two of them: the
    // run goes on without listing them all, and the chart says why it has no
    // curve of independent paths. A ten-node run afterwards has its curve and
    // no such note.
    void a_network_of_too_many_paths_says_why_it_has_no_curve() {
        TNetwork network;
        for (int v = 0; v < 12; ++v) network.nodes.push_back(TNode{1e-4, {}, {}});
        for (int a = 0; a < 12; ++a)
            for (int b = a + 1; b < 12; ++b) network.ties.push_back(TTie{a, b, false, {}});
        Form1->set_network(network);
        Form1->edit_jend->setText(QStringLiteral("11"));
        Form1->edit_ntests->setText(QStringLiteral("200"));
        run_and_wait();
        QCOMPARE(errors->texts(), QStringList());
        const auto* note = Form1->bgChart->findChild<QCPItemText*>(QStringLiteral("chart_note"));
        QVERIFY(note != nullptr);
        QVERIFY2(note->text().startsWith(QStringLiteral("Кривая независимых путей не построена")), qPrintable(note->text()));
        QCOMPARE(Form1->Series2->dataCount(), 0);

        Form1->set_network(default_network());
        Form1->edit_jend->setText(QStringLiteral("9"));
        run_and_wait();
        QCOMPARE(errors->texts(), QStringList());
        QVERIFY(Form1->bgChart->findChild<QCPItemText*>(QStringLiteral("chart_note")) == nullptr);
        QVERIFY(Form1->Series2->dataCount() > 0);
    }

    // A network whose paths are too many to list has no curve of
    // independent paths: "Графики" shows the trials' survival curve and the
    // exact one instead, with a legend, and its data export holds them; the
    // analysis tab's export names the elements as the tab does. A ten-node
    // run afterwards has its own curve again.
    void a_chart_without_independent_paths_shows_the_trials_and_the_exact_curve() {
        open_network(zoo("GtsCe.graphml"));
        Form1->edit_ntests->setText(QStringLiteral("300"));
        run_and_wait();
        QCOMPARE(errors->texts(), QStringList());
        QCOMPARE(Form1->Series2->dataCount(), 0);
        const TNetModel& model = Form1->model();
        QCOMPARE(Form1->survival_series->dataCount(), static_cast<int>(model.survival.size()));
        QVERIFY(Form1->exact_series->dataCount() > 10);
        QCOMPARE(Form1->exact_series->data()->at(0)->value, 1.0);
        QVERIFY(Form1->bgChart->legend->visible());
        QCOMPARE(Form1->bgChart->legend->itemCount(), 2);
        // The analysis tab's legend names only the curves it draws.
        QVERIFY(!Form1->TabSheet3->analysisChart->legend->hasItemWithPlottable(Form1->TabSheet3->independent_line));

        files->answer = folder.filePath(QStringLiteral("chart.csv"));
        Form1->export_data->trigger();
        const QStringList rows = QString::fromUtf8(TestFolder::read(files->answer)).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.value(0), QStringLiteral("series;t;P;low;high"));
        QCOMPARE(rows.filter(QRegularExpression(QStringLiteral("^trials;"))).size(),
                 static_cast<qsizetype>(model.survival.size()));
        QCOMPARE(rows.filter(QRegularExpression(QStringLiteral("^exact;"))).size(),
                 static_cast<qsizetype>(Form1->exact_series->dataCount()));

        Form1->PageControl1->setCurrentWidget(Form1->TabSheet3);
        files->answer = folder.filePath(QStringLiteral("analysis.csv"));
        Form1->export_data->trigger();
        const QStringList table = QString::fromUtf8(TestFolder::read(files->answer)).split(u'\n', Qt::SkipEmptyParts);
        const qsizetype header = table.indexOf(QStringLiteral("element;rate;birnbaum;criticality;raw;rrw;mttf_if_perfect;name"));
        QVERIFY(header > 0);
        const TNetwork network = Form1->network();
        QVERIFY2(table.value(header + 1).contains(QRegularExpression(QStringLiteral(";(вершина|связь) [^;]+ \\([0-9]+\\)"))),
                 qPrintable(table.value(header + 1)));
        QCOMPARE(errors->texts(), QStringList());

        Form1->PageControl1->setCurrentWidget(Form1->TabSheet1);
        Form1->set_network(default_network());
        Form1->edit_jstart->setText(QStringLiteral("0"));
        Form1->edit_jend->setText(QStringLiteral("9"));
        run_and_wait();
        QVERIFY(Form1->Series2->dataCount() > 0);
        QCOMPARE(Form1->survival_series->dataCount(), 0);
        QVERIFY(!Form1->bgChart->legend->visible());
        QVERIFY(Form1->TabSheet3->analysisChart->legend->hasItemWithPlottable(Form1->TabSheet3->independent_line));
    }

    // Names repeat in real networks ("None" four times in GtsCe): every
    // element is told apart by its number beside its name.
    void elements_of_one_name_are_told_apart() {
        const TNetwork gtsce = load_any_network_file(zoo("GtsCe.graphml").toStdString()).file.network;
        std::set<QString> nodes, ties;
        int none = 0;
        for (int v = 0; v < gtsce.n(); ++v) {
            const QString text = element_text(TFailElement{kNodeElement, v, 0, 1.0}, gtsce);
            nodes.insert(text);
            none += text.startsWith(QStringLiteral("вершина None ("));
        }
        QCOMPARE(none, 4);
        QCOMPARE(nodes.size(), static_cast<std::size_t>(gtsce.n()));
        for (int t = 0; t < static_cast<int>(gtsce.ties.size()); ++t) {
            const TTie& tie = gtsce.ties[static_cast<std::size_t>(t)];
            TFailElement element{kTieElement, std::max(tie.a, tie.b), std::min(tie.a, tie.b), 1.0};
            element.tie = t;
            ties.insert(element_text(element, gtsce));
        }
        QCOMPARE(ties.size(), gtsce.ties.size());
        QCOMPARE(element_text(TFailElement{kNodeElement, 0, 0, 1.0}, gtsce),
                 QStringLiteral("вершина ") + QString::fromStdString(gtsce.nodes[0].name) + QStringLiteral(" (0)"));
    }

    // A small named network is analysed exactly, by name.
    void a_small_named_network_is_analysed_by_name() {
        open_network(zoo("Arpanet196912.graphml"));
        const TNetwork network = Form1->network();
        Form1->edit_ntests->setText(QStringLiteral("500"));
        run_and_wait();
        QCOMPARE(errors->texts(), QStringList());
        TAnalysisTab* tab = Form1->TabSheet3;
        QVERIFY(tab->analysis());
        QVERIFY(tab->label_exact_refusal->isHidden());
        const QString first = QStringLiteral("вершина ") + node_name(network, 0);
        QVERIFY(!tab->importanceTable->findItems(first, Qt::MatchExactly).isEmpty());
        for (int i = 0; i < tab->cutSetsList->count(); ++i)
            QVERIFY2(!tab->cutSetsList->item(i)->text().contains(QStringLiteral("вершина 0")),
                     qPrintable(tab->cutSetsList->item(i)->text()));
    }
};

}  // namespace netrel::ui::test

NETREL_UI_TEST_MAIN(netrel::ui::test::TestRealNetworks)
#include "test_real_networks.moc"
