#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPolygonF>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis_tab.h"
#include "design_study.h"
#include "element_text.h"
#include "error_message.h"
#include "exact_model.h"
#include "groups_page.h"
#include "network_file.h"
#include "network_view.h"
#include "number_text.h"
#include "thread_pool.h"
#include "ui_test.h"
#include "whatif_page.h"

namespace netrel::ui::test {

namespace {

QString zoo(const char* file) { return QStringLiteral(NETREL_TEST_DATA "/networks/") + QString::fromLatin1(file); }

// A ring of `n` nodes, each tied to the next: every pair of elements, one
// on each side, parts node 0 from the node opposite.
TNetwork ring(int n) {
    TNetwork network;
    network.nodes.resize(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) {
        network.nodes[v].rate = 1e-5 * (1 + v % 4);
        network.ties.push_back({v, (v + 1) % n, false, 1e-4});
    }
    return network;
}

}  // namespace

// The pages «Что если» and «Группы» of "Анализ", the fields of wear-out
// and regions on "Параметры", and the count of the cut sets.
class TestDesignPages : public QObject {
    Q_OBJECT

    std::unique_ptr<FileDialogs> files;
    TestFolder folder;

    static TAnalysisTab* tab() { return Form1->TabSheet3; }
    static TWhatIfPage* whatif() { return Form1->TabSheet3->whatif_page; }
    static TGroupsPage* groups() { return Form1->TabSheet3->groups_page; }

    void open_network(const QString& file) {
        files->answer = file;
        Form1->open_network->trigger();
        wait_for_open();
    }
    static void wait_for_design() {
        while (whatif()->running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    static void set_ends(int start, int end) {
        Form1->edit_jstart->setText(integer_text(start));
        Form1->edit_jend->setText(integer_text(end));
    }
    // The study the page asks, worked out by the model itself.
    static TTieRanking model_ranking(const TCandidateRule& rule, std::optional<double> rate) {
        TTieStudy study;
        study.start = Form1->model().settings.jstart;
        study.end = Form1->model().settings.jend;
        study.at = tab()->analysis()->at;
        study.rule = rule;
        study.rate = rate;
        return rank_added_ties(tab()->shown_network(), study, 1);
    }
    // The ranked table's rows by their ends: the texts and tooltips shown.
    static std::map<std::pair<int, int>, QStringList> table_rows() {
        std::map<std::pair<int, int>, QStringList> rows;
        const QTableWidget* table = whatif()->tiesTable;
        for (int row = 0; row < table->rowCount(); ++row) {
            const QPoint ends = table->item(row, 0)->data(Qt::UserRole).toPoint();
            QStringList cells{table->item(row, 0)->text()};
            for (int column = 1; column < table->columnCount(); ++column)
                cells << table->item(row, column)->text() + QStringLiteral(" | ") + table->item(row, column)->toolTip();
            rows[{ends.x(), ends.y()}] = cells;
        }
        return rows;
    }

    // A window run of the network open, 200 trials, which ends without a
    // message.
    static void run_without_errors() {
        Form1->edit_ntests->setText(QStringLiteral("200"));
        ErrorRecorder errors;
        run_and_wait();
        QCOMPARE(errors.texts(), QStringList());
    }

private Q_SLOTS:
    void init() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        start_forms();
        files = std::make_unique<FileDialogs>();
    }
    void cleanup() {
        files.reset();
        stop_forms();
        QLocale::setDefault(QLocale::c());
        folder.clear();
    }

    // The ranked table is the model's ranking, row by row, on the built-in
    // network and on a Zoo network by hops and by distance, with a rate of
    // the new ties and without; the candidates are dashed on "Схема".
    void the_ranked_table_is_the_models_ranking_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("bound");
        QTest::addColumn<QString>("rate");
        QTest::newRow("built-in, 2 hops") << QString() << 0 << 9 << 0 << QStringLiteral("2") << QString();
        QTest::newRow("built-in, 3 hops, own rate") << QString() << 2 << 7 << 0 << QStringLiteral("3")
                                                    << QStringLiteral("1E-5");
        QTest::newRow("Abilene, 2 hops") << zoo("Abilene.gml") << 0 << 10 << 0 << QStringLiteral("2") << QString();
        QTest::newRow("Abilene, 1500 km") << zoo("Abilene.gml") << 0 << 10 << 1 << QStringLiteral("1500")
                                          << QStringLiteral("2,5E-5");
        QTest::newRow("Geant2012, 2 hops") << zoo("Geant2012.gml") << 3 << 30 << 0 << QStringLiteral("2") << QString();
    }
    void the_ranked_table_is_the_models_ranking() {
        QFETCH(QString, file);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, rule);
        QFETCH(QString, bound);
        QFETCH(QString, rate);
        ErrorRecorder errors;
        if (!file.isEmpty()) open_network(file);
        set_ends(start, end);
        Form1->edit_ntests->setText(QStringLiteral("200"));
        run_and_wait();
        QVERIFY(tab()->analysis().has_value());
        whatif()->combo_candidates->setCurrentIndex(rule);
        whatif()->edit_candidate_bound->setText(bound);
        whatif()->edit_candidate_rate->setText(rate);
        whatif()->btn_rank_ties->click();
        // The study goes on its own thread: the window has its click back first.
        QVERIFY(whatif()->running());
        QCOMPARE(whatif()->tiesTable->rowCount(), 0);
        QVERIFY(whatif()->progress_design->isVisibleTo(whatif()));
        wait_for_design();
        QCOMPARE(errors.texts(), QStringList());
        QVERIFY(!whatif()->progress_design->isVisibleTo(whatif()));

        const TCandidateRule asked{rule == 0 ? TCandidateRule::TKind::hops : TCandidateRule::TKind::km,
                                   rule == 0 ? integer_of(bound) : real_of(bound)};
        const TTieRanking ranking =
            model_ranking(asked, rate.isEmpty() ? std::nullopt : std::optional<double>(real_of(rate)));
        QVERIFY(!ranking.added.empty());
        const TNetwork& network = tab()->shown_network();
        std::map<std::pair<int, int>, QStringList> expected;
        for (const TAddedTie& tie : ranking.added) {
            expected[tie.ends] = QStringList{node_pair_text(network, tie.ends.first, tie.ends.second),
                                             figure(tie.mttf), figure(tie.R_at), figure(tie.mttf_gain),
                                             figure(tie.R_gain)};
        }
        QCOMPARE(table_rows(), expected);
        // Sorted by the gain of the mean, the best first.
        const TAddedTie& best = ranking.added.front();
        QCOMPARE(whatif()->tiesTable->item(0, 3)->toolTip(), real_text(best.mttf_gain));
        QVERIFY(whatif()->label_ties->text().contains(integer_text(ranking.candidate_count)));
        // Every candidate dashed on the diagram; the one selected stands out.
        const TDiagram& diagram = tab()->analysisDiagram->diagram();
        QCOMPARE(diagram.candidates.size(), ranking.added.size());
        QVERIFY(std::all_of(diagram.candidates.begin(), diagram.candidates.end(),
                            [](const TDiagramTie& tie) { return tie.dashed && !tie.selected; }));
        whatif()->tiesTable->selectRow(0);
        const auto selected = std::count_if(tab()->analysisDiagram->diagram().candidates.begin(),
                                            tab()->analysisDiagram->diagram().candidates.end(),
                                            [](const TDiagramTie& tie) { return tie.selected; });
        QCOMPARE(selected, 1);
    }

    // A study cancelled, and one refused by bad text or by the model, keep
    // the figures shown; a new run clears them.
    void a_cancelled_or_refused_study_keeps_the_figures_shown() {
        open_network(zoo("Abilene.gml"));
        Form1->edit_ntests->setText(QStringLiteral("200"));
        run_and_wait();
        whatif()->btn_rank_ties->click();
        wait_for_design();
        const auto shown = table_rows();
        QVERIFY(!shown.empty());

        whatif()->edit_candidate_bound->setText(QStringLiteral("3"));
        whatif()->btn_rank_ties->click();
        QVERIFY(whatif()->btn_design_cancel->isVisibleTo(whatif()));
        whatif()->btn_design_cancel->click();
        QVERIFY(!whatif()->running());
        QCoreApplication::processEvents();
        QCOMPARE(table_rows(), shown);
        QCOMPARE(whatif()->label_design_state->text(), QStringLiteral("Расчёт отменён; показаны прежние результаты."));

        {
            ErrorRecorder errors;
            whatif()->edit_candidate_bound->setText(QStringLiteral("два"));
            whatif()->btn_rank_ties->click();
            QVERIFY(!whatif()->running());
            QCOMPARE(errors.texts(), QStringList{with_full_stop(QString::fromStdString(
                                         error_message([] { integer_of(QStringLiteral("два")); })))});
        }
        // What the model refuses is said on the page.
        whatif()->edit_candidate_bound->setText(QStringLiteral("0"));
        whatif()->btn_rank_ties->click();
        wait_for_design();
        TNetwork network = tab()->shown_network();
        const std::string refusal = error_message([&] { candidate_ties(network, {TCandidateRule::TKind::hops, 0}); });
        QCOMPARE(whatif()->label_design_state->text(), with_full_stop(QString::fromStdString(refusal)));
        QCOMPARE(table_rows(), shown);

        run_and_wait();
        QCOMPARE(whatif()->tiesTable->rowCount(), 0);
        QVERIFY(tab()->analysisDiagram->diagram().candidates.empty());
    }

    // «Добавить в сеть» adds the selected tie as an edit: the caption is
    // marked, Ctrl+Z takes it back and Ctrl+Y makes it again.
    void adding_the_selected_tie_is_an_edit_that_can_be_undone() {
        ErrorRecorder errors;
        run_and_wait();
        whatif()->btn_rank_ties->click();
        wait_for_design();
        QVERIFY(!whatif()->btn_add_tie->isEnabled());  // nothing selected yet
        whatif()->tiesTable->selectRow(1);
        const std::pair<int, int> ends = whatif()->selected_tie().value();
        const TNetwork before = Form1->network();
        QCOMPARE(Form1->windowTitle(), kCaption);
        QVERIFY(whatif()->btn_add_tie->isEnabled());
        whatif()->btn_add_tie->click();
        QCOMPARE(errors.texts(), QStringList());
        const TNetwork added = Form1->network();
        QCOMPARE(added.ties.size(), before.ties.size() + 1);
        const auto tied = [](const TNetwork& network, std::pair<int, int> pair) {
            return std::any_of(network.ties.begin(), network.ties.end(), [&](const TTie& tie) {
                return std::minmax(tie.a, tie.b) == std::minmax(pair.first, pair.second) && !tie.one_way;
            });
        };
        QVERIFY(tied(added, ends));
        // Without a rate of its own the built-in network stays a matrix.
        QVERIFY(added.matrix_network().has_value());
        QCOMPARE(Form1->windowTitle(), kCaption + u'*');
        QVERIFY(Form1->undo_action->text().contains(QStringLiteral("добавление связи")));

        QTest::keyClick(Form1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Form1->network(), before);
        QCOMPARE(Form1->windowTitle(), kCaption);
        QTest::keyClick(Form1, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Form1->network(), added);
        QCOMPARE(Form1->windowTitle(), kCaption + u'*');

        // The same tie again is refused with the model's message, and the
        // network stays.
        whatif()->tiesTable->selectRow(whatif()->tiesTable->currentRow());
        whatif()->btn_add_tie->click();
        QCOMPARE(errors.texts().size(), 1);
        QCOMPARE(Form1->network(), added);

        // A run's inputs wait for it: so does the button.
        Form1->edit_ntests->setText(QStringLiteral("1000000"));
        Form1->btnModeling->click();
        QVERIFY(!whatif()->btn_add_tie->isEnabled());
        Form1->btnCancelClick();
        wait_for_run();
        QVERIFY(whatif()->btn_add_tie->isEnabled());
    }

    // «Все пары»: ATTR and the weakest pairs by name, the model's figures,
    // and the nodes of "Схема" coloured by their mean P(t) to the others.
    void the_weakest_pairs_and_the_nodes_mean_reliability() {
        open_network(zoo("Abilene.gml"));
        Form1->edit_ntests->setText(QStringLiteral("200"));
        run_and_wait();
        QCOMPARE(tab()->combo_colouring->currentIndex(), 0);
        whatif()->btn_all_pairs->click();
        QVERIFY(whatif()->running());
        wait_for_design();
        const TNetwork& network = tab()->shown_network();
        const TPairStudy study = study_all_pairs(network, tab()->analysis()->at, {}, 1);
        QVERIFY(whatif()->text_attr->text().contains(brief_text(study.attr)));
        QVERIFY(whatif()->text_attr->toolTip().contains(real_text(study.attr)));
        std::vector<TPairFigures> weakest = study.pairs;
        std::stable_sort(weakest.begin(), weakest.end(),
                         [](const TPairFigures& x, const TPairFigures& y) { return x.R_at < y.R_at; });
        QCOMPARE(whatif()->weakPairsList->count(), TWhatIfPage::kWeakestShown);
        for (int i = 0; i < TWhatIfPage::kWeakestShown; ++i) {
            const TPairFigures& pair = weakest[static_cast<std::size_t>(i)];
            QCOMPARE(whatif()->weakPairsList->item(i)->text(),
                     node_pair_text(network, pair.ends.first, pair.ends.second) +
                         QStringLiteral(": P(t) %1, среднее %2").arg(brief_text(pair.R_at), brief_text(pair.mttf)));
        }

        // The weakest node red, the best joined pale blue, the ties grey.
        QCOMPARE(tab()->combo_colouring->currentIndex(), 1);
        const std::vector<double> means = node_mean_reliability(study, network.n());
        const auto [low, high] = std::minmax_element(means.begin(), means.end());
        const TDiagram& diagram = tab()->analysisDiagram->diagram();
        QCOMPARE(diagram.find_node(static_cast<int>(low - means.begin()))->colour, default_colour_scale(1));
        QCOMPARE(diagram.find_node(static_cast<int>(high - means.begin()))->colour, default_colour_scale(0));
        QVERIFY(!diagram.ties.front().colour.has_value());
        QVERIFY(tab()->label_scale->text().contains(QStringLiteral("Средняя P(t) до других вершин")));
        QVERIFY(tab()->label_scale->text().contains(brief_text(*low)));
        // Back to the importance, whose legend says so.
        tab()->combo_colouring->setCurrentIndex(0);
        QVERIFY(tab()->label_scale->text().startsWith(QStringLiteral("Бирнбаум")));
    }

    // A network file with groups: «Группы» lists them with the exact
    // figures of the run's analysis, the critical ones by rate, and the one
    // selected is outlined on "Схема" with its members marked.
    void the_groups_page_shows_a_files_groups() {
        open_network(zoo("Abilene.gml"));
        TNetworkFile file;
        file.network = Form1->network();
        file.settings.jstart = 0;
        file.settings.jend = 10;
        file.settings.ntests = 300;
        // A duct under the two ties from node 0, which parts it alone, a
        // pair of nodes off the start and the end, and a slower duct.
        std::vector<int> from_start;
        for (std::size_t t = 0; t < file.network.ties.size(); ++t)
            if (file.network.ties[t].a == 0 || file.network.ties[t].b == 0) from_start.push_back(static_cast<int>(t));
        QVERIFY(from_start.size() >= 2);
        file.network.groups = {{"трасса у 0", 2e-5, {}, from_start},
                               {"узлы 4 и 6", 3e-5, {4, 6}, {}},
                               {"вершина 10", 1e-6, {10}, {}}};
        file.network.life_shape = 1.5;
        const QString path = folder.filePath(QStringLiteral("groups.nrl.json"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(network_file_text(file)));
        out.close();
        open_network(path);
        QCOMPARE(Form1->edit_life_shape->text(), QStringLiteral("1,5"));
        run_without_errors();

        const TExactAnalysis exact = analyse_exact(file.network, two_terminal(0, 10));
        QCOMPARE(groups()->groupsTable->rowCount(), 3);
        for (int g = 0; g < 3; ++g) {
            const int row = static_cast<int>(
                groups()->groupsTable->findItems(QString::fromStdString(file.network.groups[g].name), Qt::MatchExactly)
                    .front()
                    ->row());
            const auto cell = [row](int column) {
                return groups()->groupsTable->item(row, column)->text() + QStringLiteral(" | ") +
                       groups()->groupsTable->item(row, column)->toolTip();
            };
            QCOMPARE(cell(1), figure(file.network.groups[g].rate));
            QCOMPARE(cell(3), figure(exact.groups[g].birnbaum));
            QCOMPARE(cell(4), figure(exact.groups[g].mttf_if_never));
            const bool critical = std::find(exact.critical_groups.begin(), exact.critical_groups.end(), g) !=
                                  exact.critical_groups.end();
            QCOMPARE(groups()->groupsTable->item(row, 5)->text(), critical ? QStringLiteral("да") : QStringLiteral("нет"));
        }
        // The duct and the end node part the ends alone, the higher rate first.
        QCOMPARE(exact.critical_groups, (std::vector<int>{0, 2}));
        QCOMPARE(groups()->criticalList->count(), 2);
        QCOMPARE(groups()->criticalList->item(0)->text(), QStringLiteral("трасса у 0 — ") + brief_text(2e-5));
        QVERIFY(groups()->label_groups->text().contains(QStringLiteral("из файла 3, районов 0")));
        QVERIFY(groups()->label_groups->text().contains(QStringLiteral("1,5")));

        // "t:" moves the group figures with the others.
        enter_time(QStringLiteral("1000"));
        const TExactAnalysis later = analyse_exact(file.network, two_terminal(0, 10), 1000.0);
        const int row = groups()->groupsTable->findItems(QStringLiteral("узлы 4 и 6"), Qt::MatchExactly).front()->row();
        QCOMPARE(groups()->groupsTable->item(row, 3)->toolTip(), real_text(later.groups[1].birnbaum));

        groups()->groupsTable->selectRow(row);
        const TDiagram& diagram = tab()->analysisDiagram->diagram();
        QVERIFY(!diagram.outline.empty());
        for (const TDiagramNode& node : diagram.nodes) {
            QCOMPARE(node.member, node.node == 4 || node.node == 6);
            // The members stand inside their circle.
            if (node.member) QVERIFY(QPolygonF(QList<QPointF>(diagram.outline.begin(), diagram.outline.end()))
                                         .containsPoint(node.position, Qt::OddEvenFill));
        }
        groups()->groupsTable->clearSelection();
        QVERIFY(tab()->analysisDiagram->diagram().outline.empty());
    }

    // Regions around the placed nodes: a group each, listed as regions,
    // and the one selected drawn as its circle of the radius about its
    // centre: the nodes within the radius inside, those well beyond it out.
    void regional_groups_are_drawn_as_their_circles() {
        open_network(zoo("Abilene.gml"));
        const TRegionalNetwork grown = with_regional_groups(Form1->network(), TRegionalRequest{900, 1e-6});
        Form1->edit_regional_radius->setText(QStringLiteral("900"));
        Form1->edit_regional_rate->setText(QStringLiteral("1E-6"));
        run_without_errors();
        const TNetwork& network = tab()->shown_network();
        const std::vector<TGroup> expected = regional_groups(Form1->network(), 900, 1e-6);
        QCOMPARE(network.groups, expected);
        // A region each, about every placed node in turn.
        QCOMPARE(grown.regions.size(), expected.size());
        for (std::size_t g = 0; g < grown.regions.size(); ++g)
            QCOMPARE(grown.regions[g], (std::optional<TGroupRegion>(TGroupRegion{static_cast<int>(g), 900})));
        QCOMPARE(groups()->groupsTable->rowCount(), static_cast<int>(expected.size()));
        QVERIFY(groups()->label_groups->text().contains(QStringLiteral("из файла 0, районов 11")));

        for (const int centre : {0, 5, 10}) {
            const QString name = QString::fromStdString(expected[static_cast<std::size_t>(centre)].name);
            groups()->groupsTable->selectRow(groups()->groupsTable->findItems(name, Qt::MatchExactly).front()->row());
            const TDiagram& diagram = tab()->analysisDiagram->diagram();
            const QPolygonF outline(QList<QPointF>(diagram.outline.begin(), diagram.outline.end()));
            QVERIFY(!outline.isEmpty());
            for (const TDiagramNode& node : diagram.nodes) {
                const double km = great_circle_km(*network.nodes[centre].place, *network.nodes[node.node].place);
                if (km < 0.9 * 900) QVERIFY2(outline.containsPoint(node.position, Qt::OddEvenFill), qPrintable(name));
                if (km > 1.1 * 900) QVERIFY2(!outline.containsPoint(node.position, Qt::OddEvenFill), qPrintable(name));
                const auto& members = expected[static_cast<std::size_t>(centre)].nodes;
                QCOMPARE(node.member, std::find(members.begin(), members.end(), node.node) != members.end());
            }
        }
    }

    // Bad text in the fields of wear-out and regions, and what the model
    // refuses of them, end the command with a message before any run; the
    // results shown stay.
    void bad_regional_or_shape_fields_are_refused_keeping_the_results_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("radius");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("message");
        const auto model = [](const std::function<void()>& action) {
            return with_full_stop(QString::fromStdString(error_message(action)));
        };
        const TNetwork abilene = load_any_network_file(zoo("Abilene.gml").toStdString()).file.network;
        QTest::newRow("radius not a number")
            << QStringLiteral("1") << QStringLiteral("сто") << QStringLiteral("1E-6")
            << model([] { real_of(QStringLiteral("сто")); });
        QTest::newRow("radius 0") << QStringLiteral("1") << QStringLiteral("0") << QStringLiteral("1E-6")
                                  << model([&] { check_regional(abilene, 0, 1e-6); });
        QTest::newRow("negative rate") << QStringLiteral("1") << QStringLiteral("100") << QStringLiteral("-1E-6")
                                       << model([&] { check_regional(abilene, 100, -1e-6); });
        QTest::newRow("rate missing")
            << QStringLiteral("1") << QStringLiteral("100") << QString()
            << QStringLiteral("Для районов нужны и радиус, и интенсивность бедствия; без районов оставьте оба поля "
                              "пустыми.");
        QTest::newRow("shape 0") << QStringLiteral("0") << QString() << QString() << [&] {
            TNetwork worn = abilene;
            worn.life_shape = 0;
            return model([&] { check_network(worn); });
        }();
        QTest::newRow("shape not a number") << QStringLiteral("полтора") << QString() << QString()
                                            << model([] { real_of(QStringLiteral("полтора")); });
    }
    void bad_regional_or_shape_fields_are_refused_keeping_the_results() {
        QFETCH(QString, shape);
        QFETCH(QString, radius);
        QFETCH(QString, rate);
        QFETCH(QString, message);
        open_network(zoo("Abilene.gml"));
        Form1->edit_ntests->setText(QStringLiteral("200"));
        run_and_wait();
        const std::uint32_t seed = Form1->kept_run()->seed;
        const QString Tc = Form1->text_Tc->text();
        const QString R = tab()->text_R_at->text();
        Form1->edit_life_shape->setText(shape);
        Form1->edit_regional_radius->setText(radius);
        Form1->edit_regional_rate->setText(rate);
        ErrorRecorder errors;
        Form1->btnModeling->click();
        QVERIFY(!Form1->running());
        QCOMPARE(errors.texts(), QStringList{message});
        QCOMPARE(Form1->kept_run()->seed, seed);
        QCOMPARE(Form1->text_Tc->text(), Tc);
        QCOMPARE(tab()->text_R_at->text(), R);
        QVERIFY(tab()->has_run());
        // The fields keep what was typed.
        QCOMPARE(Form1->edit_regional_radius->text(), radius);
    }

    // A network without places has no regions, which the model says.
    void regions_need_places() {
        Form1->edit_regional_radius->setText(QStringLiteral("100"));
        Form1->edit_regional_rate->setText(QStringLiteral("1E-6"));
        ErrorRecorder errors;
        Form1->btnModeling->click();
        QVERIFY(!Form1->running());
        QCOMPARE(errors.texts(), QStringList{with_full_stop(QString::fromStdString(error_message(
                                     [] { check_regional(TNetwork(default_network()), 100, 1e-6); })))});
    }

    // The fields go with the network: opened, a file brings its shape and
    // no regions; saved, the regions are written as the groups they form,
    // and the caption follows the fields as any other.
    void the_fields_are_reset_on_open_and_saved_as_groups() {
        Form1->edit_life_shape->setText(QStringLiteral("2"));
        QCOMPARE(Form1->windowTitle(), kCaption + u'*');
        Form1->edit_life_shape->setText(QStringLiteral("1"));
        QCOMPARE(Form1->windowTitle(), kCaption);
        Form1->edit_life_shape->setText(QStringLiteral("2"));
        Form1->edit_regional_radius->setText(QStringLiteral("500"));
        Form1->edit_regional_rate->setText(QStringLiteral("1E-6"));
        open_network(zoo("Abilene.gml"));  // the question is answered "Не сохранять"
        QCOMPARE(Form1->edit_life_shape->text(), QStringLiteral("1"));
        QCOMPARE(Form1->edit_regional_radius->text(), QString());
        QCOMPARE(Form1->edit_regional_rate->text(), QString());
        QVERIFY(Form1->windowTitle().endsWith(QStringLiteral("Abilene.gml")));

        Form1->edit_regional_radius->setText(QStringLiteral("500"));
        Form1->edit_regional_rate->setText(QStringLiteral("1E-6"));
        QVERIFY(Form1->windowTitle().endsWith(u'*'));
        Form1->edit_life_shape->setText(QStringLiteral("0,8"));
        const QString path = folder.filePath(QStringLiteral("regions.nrl.json"));
        files->answer = path;
        Form1->save_network->trigger();
        QVERIFY(Form1->windowTitle().endsWith(QStringLiteral("regions.nrl.json")));
        const TNetwork network = load_network_file(path.toStdString()).network;
        QCOMPARE(network.life_shape, 0.8);
        QCOMPARE(network.groups, regional_groups(Form1->network(), 500, 1e-6));

        open_network(path);
        QCOMPARE(Form1->edit_life_shape->text(), QStringLiteral("0,8"));
        QCOMPARE(Form1->edit_regional_radius->text(), QString());
        QCOMPARE(Form1->network().groups, network.groups);
        QVERIFY(!Form1->windowTitle().endsWith(u'*'));
    }

    // The cut sets of a ring, one element on each side, are more than the
    // analysis lists: the page says how many it shows of how many; the
    // built-in network's few need no such line.
    void the_cut_set_page_says_when_it_lists_only_the_most_probable() {
        run_and_wait();
        QVERIFY(tab()->label_cut_count->isHidden());
        Form1->set_network(ring(80));
        set_ends(0, 40);
        Form1->edit_ntests->setText(QStringLiteral("200"));
        ErrorRecorder errors;
        run_and_wait();
        QCOMPARE(errors.texts(), QStringList());
        const TExactAnalysis& exact = *tab()->analysis();
        // Nodes 0 and 40 alone, and 79 × 79 pairs.
        QCOMPARE(exact.cut_set_count, 2 + 79 * 79);
        QCOMPARE(exact.cut_sets.size(), kMaxListedCutSets);
        QVERIFY(!tab()->label_cut_count->isHidden());
        QCOMPARE(tab()->label_cut_count->text(),
                 QStringLiteral("Сечения до 3 элементов: показаны 1000 наиболее вероятных из 6243"));
        QCOMPARE(tab()->cutSetsList->count(), 1000);
    }

};

}  // namespace netrel::ui::test

NETREL_UI_TEST_MAIN(netrel::ui::test::TestDesignPages)
#include "test_design_pages.moc"
