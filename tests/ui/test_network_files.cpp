#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProgressDialog>
#include <QStatusBar>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "model_error.h"
#include "network_view.h"
#include "network_file.h"
#include "number_text.h"
#include "ui_test.h"

namespace netrel::ui::test {

namespace {


// A file unlike the defaults in every field.
TNetworkFile study() {
    TNetworkFile file;
    TMatrixNetwork m = default_matrix_network();
    m.conn_matrix[cell(2, 7)] = 1;  // one-sided
    m.conn_matrix[cell(4, 1)] = 2;  // kept as written
    m.jfr[3] = 0.0025;
    m.jfr[9] = 0;
    m.frtie = 3.5e-6;
    file.network = m;
    file.settings.jstart = 1;
    file.settings.jend = 8;
    file.settings.ntests = 1234;
    file.settings.nbars = 13;
    file.settings.with_repair = true;
    file.settings.repair_speed = 0.0023;
    file.name = "Кольцо";
    file.notes = "две строки\nзаметок";
    TNodePositions places(kNodes);
    for (int node = 0; node < kNodes; ++node) places[node] = {0.1 * node, 1 - 0.05 * node};
    file.positions = places;
    return file;
}

// What the window holds of a network file, to compare before and after.
struct TWindowState {
    QStringList fields;
    bool repair_box = false;
    bool with_repair = false;
    TNetwork network;
    std::optional<TNodePositions> positions;
    QString caption;

    static TWindowState now() {
        return {{Form1->edit_jstart->text(), Form1->edit_jend->text(), Form1->edit_ntests->text(),
                 Form1->edit_nbars->text(), Form1->edit_repair_speed->text()},
                Form1->CheckBox1->isChecked(),
                Form1->model().settings.with_repair,
                Form1->network(),
                Form1->node_positions,
                Form1->windowTitle()};
    }
    bool operator==(const TWindowState&) const = default;
};

}  // namespace

// "Открыть сеть…" and "Сохранить сеть…" with the file dialog answered by the
// test, which records the dialogs that ran.
class TestNetworkFiles : public QObject {
    Q_OBJECT

    TestFolder folder;
    std::unique_ptr<FileDialogs> files;
    std::unique_ptr<ErrorRecorder> unexpected;

    QString path(const QString& name) const { return folder.filePath(name); }
    void open_network(const QString& name) {
        files->answer = name;
        Form1->open_network->trigger();
        wait_for_open();
    }
    void save_network(const QString& name) {
        files->answer = name;
        Form1->save_network->trigger();
    }
    static void write(const QString& name, const QByteArray& bytes) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

private Q_SLOTS:
    void init() {
        QVERIFY(folder.isValid());
        start_forms();
        unexpected = std::make_unique<ErrorRecorder>();
        files = std::make_unique<FileDialogs>();
    }
    void cleanup() {
        const QStringList errors = unexpected->texts();
        unexpected.reset();
        QLocale::setDefault(QLocale::c());
        files.reset();
        stop_forms();
        folder.clear();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    }

    // Opening puts every value of the file into the window; saving writes
    // them back, name and notes included, whatever the decimal separator.
    void a_network_goes_through_the_window_unchanged_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("point") << QLocale::c();
        QTest::newRow("comma") << QLocale(QLocale::Russian, QLocale::Russia);
    }
    void a_network_goes_through_the_window_unchanged() {
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        const TNetworkFile file = study();
        save_network_file(fs(path("study.nrl.json")), file);

        open_network(path("study.nrl.json"));
        QCOMPARE(files->run, QStringList{"OpenNetworkDialog"});
        // Opening offers the graph files too; the netrel files among them.
        QCOMPARE(files->filters.first(), QStringLiteral("Сети (*.nrl.json *.graphml *.gml *.xml)"));
        QVERIFY(files->filters.contains(QStringLiteral("Сети netrel (*.nrl.json)")));
        QCOMPARE(Form1->edit_jstart->text(), QStringLiteral("1"));
        QCOMPARE(Form1->edit_jend->text(), QStringLiteral("8"));
        QCOMPARE(Form1->edit_ntests->text(), QStringLiteral("1234"));
        QCOMPARE(Form1->edit_nbars->text(), QStringLiteral("13"));
        QCOMPARE(Form1->edit_repair_speed->text(), real_text(0.0023));
        QVERIFY(Form1->CheckBox1->isChecked());
        QVERIFY(Form1->model().settings.with_repair);
        QCOMPARE(Form1->network(), file.network);
        QVERIFY(Form1->node_positions);
        for (int node = 0; node < kNodes; ++node) {
            QCOMPARE((*Form1->node_positions)[node].x, (*file.positions)[node].x);
            QCOMPARE((*Form1->node_positions)[node].y, (*file.positions)[node].y);
        }
        QCOMPARE(Form1->windowTitle(), kCaption + " — study.nrl.json");
        // The settings dialog's diagram puts the nodes where the file does.
        std::optional<TNodePositions> drawn;
        QVERIFY(while_open(Form1->form_add_prop, [] { Form1->add_prop->click(); },
                           [&] { drawn = Form1->form_add_prop->diagram->positions(); }));
        QVERIFY(drawn == Form1->node_positions);

        save_network(path("copy.nrl.json"));
        QCOMPARE(files->run, (QStringList{"OpenNetworkDialog", "SaveNetworkDialog"}));
        QCOMPARE(load_network_file(fs(path("copy.nrl.json"))), file);
        QCOMPARE(Form1->windowTitle(), kCaption + " — copy.nrl.json");
    }

    // A FIFO (or a device) where the file would go is refused and stays;
    // a symbolic link is written through to its file and stays a link.
    void saving_replaces_only_regular_files() {
        namespace stdfs = std::filesystem;
        QCOMPARE(::mkfifo(fs(path("pipe.nrl.json")).c_str(), 0600), 0);
        {
            ErrorRecorder errors;
            save_network(path("pipe.nrl.json"));
            QCOMPARE(errors.texts(), QStringList{"Не удалось записать файл «" + path("pipe.nrl.json") +
                                                 "»: это не обычный файл."});
        }
        QCOMPARE(stdfs::symlink_status(fs(path("pipe.nrl.json"))).type(), stdfs::file_type::fifo);
        stdfs::remove(fs(path("pipe.nrl.json")));

        save_network_file(fs(path("real.nrl.json")), study());
        stdfs::create_symlink("real.nrl.json", fs(path("link.nrl.json")));
        save_network(path("link.nrl.json"));
        QCOMPARE(stdfs::symlink_status(fs(path("link.nrl.json"))).type(), stdfs::file_type::symlink);
        QCOMPARE(load_network_file(fs(path("real.nrl.json"))).network, Form1->network());
    }

    // A Russian desktop: large and small rates of a file show with a comma
    // in the settings dialog, its OK keeps them exactly, and so does saving.
    void rates_of_a_file_survive_a_russian_desktop() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        TNetworkFile file = study();
        for (TNode& node : file.network.nodes) node.rate = 1e6;
        file.network.nodes[2].rate = 3e-7;
        file.network.frtie = 3e-7;
        file.settings.repair_speed = 0.00125;
        save_network_file(fs(path("rates.nrl.json")), file);

        open_network(path("rates.nrl.json"));
        QCOMPARE(Form1->network(), file.network);
        QCOMPARE(Form1->edit_repair_speed->text(), QStringLiteral("0,00125"));
        QStringList shown;
        QVERIFY(while_open(Form1->form_add_prop, [] { Form1->add_prop->click(); }, [&] {
            for (int n = 0; n < kNodes; ++n) shown << Form1->form_add_prop->jfrTable->cell_text(n, 0);
            shown << Form1->form_add_prop->edit_frtie->text();
            Form1->form_add_prop->Button1->click();
        }));
        QCOMPARE(shown, (QStringList{"1000000", "1000000", "3E-7", "1000000", "1000000", "1000000", "1000000",
                                     "1000000", "1000000", "1000000", "3E-7"}));
        QCOMPARE(Form1->network(), file.network);

        save_network(path("rates-copy.nrl.json"));
        QCOMPARE(load_network_file(fs(path("rates-copy.nrl.json"))), file);
    }

    // The window's own values, as the user typed them and the settings
    // dialog stored them, with the repair intensity held to its range as a
    // run holds it; no positions while the nodes stand on the circle.
    void saving_writes_what_a_run_would_use() {
        TNetwork network = default_network();
        network.nodes[0].rate = 0.125;
        Form1->set_network(network);
        Form1->edit_jstart->setText("2");
        Form1->edit_ntests->setText("300");
        Form1->edit_repair_speed->setText("1");
        QCOMPARE(Form1->windowTitle(), kCaption + u'*');  // changed, not saved yet
        save_network(path("mine.nrl.json"));

        TNetworkFile expected;
        expected.network = network;
        expected.settings.jstart = 2;
        expected.settings.ntests = 300;
        expected.settings.repair_speed = kMaxRepairSpeed;
        QCOMPARE(load_network_file(fs(path("mine.nrl.json"))), expected);
        QCOMPARE(Form1->windowTitle(), kCaption + " — mine.nrl.json");
    }

    // A field that a run would refuse is reported before any dialog, and
    // nothing is written.
    void a_bad_field_is_refused_before_the_dialog_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("trials not a number") << "edit_ntests" << "5 000" << "'5 000' is not a valid integer value.";
        QTest::newRow("empty start") << "edit_jstart" << "" << "'' is not a valid integer value.";
        QTest::newRow("comma in C") << "edit_repair_speed" << "0,001" << "'0,001' is not a valid floating point value.";
        QTest::newRow("too many intervals") << "edit_nbars" << "500" << "";
    }
    void a_bad_field_is_refused_before_the_dialog() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Form1->findChild<QLineEdit*>(field)->setText(typed);
        QString expected = message;
        if (expected.isEmpty()) {
            // The range refusal is the network file's own.
            TNetworkFile refused;
            refused.settings.nbars = 500;
            try {
                network_file_text(refused);
                QFAIL("500 intervals were taken");
            } catch (const ModelError& e) {
                expected = with_full_stop(QString::fromStdString(e.what()));
            }
        }
        ErrorRecorder errors;
        save_network(path("never.nrl.json"));
        QCOMPARE(errors.texts(), QStringList{expected});
        QVERIFY(files->run.isEmpty());
        QVERIFY(folder.files().isEmpty());
        QCOMPARE(Form1->windowTitle(), kCaption + u'*');  // still not saved
    }

    // A file that is refused shows one box with the reader's message, which
    // names the file, and leaves the window as the last good file left it.
    void a_refused_file_changes_nothing_data() {
        QTest::addColumn<QByteArray>("bytes");
        TNetworkFile marked;
        marked.network.nodes[3].rate = 0.123456;
        QByteArray negative_rate = QByteArray::fromStdString(network_file_text(marked));
        QVERIFY(negative_rate.contains("0.123456"));
        negative_rate.replace("0.123456", "-0.123456");
        QTest::newRow("not JSON") << QByteArray("{\"format\": ");
        QTest::newRow("negative node rate") << negative_rate;
        QTest::newRow("missing file") << QByteArray();
    }
    void a_refused_file_changes_nothing() {
        QFETCH(QByteArray, bytes);
        save_network_file(fs(path("good.nrl.json")), study());
        open_network(path("good.nrl.json"));
        Form1->edit_ntests->setText("77");  // typed after opening: kept too
        const TWindowState before = TWindowState::now();

        const QString bad = path("bad.nrl.json");
        if (!bytes.isEmpty()) write(bad, bytes);
        QString expected;
        try {
            load_network_file(fs(bad));
            QFAIL("the file was taken");
        } catch (const ModelError& e) {
            expected = with_full_stop(QString::fromStdString(e.what()));
        }
        QVERIFY2(expected.contains("«" + bad + "»"), qPrintable(expected));

        ErrorRecorder errors;
        open_network(bad);
        QCOMPARE(errors.texts(), QStringList{expected});
        QVERIFY(TWindowState::now() == before);

        // The name and notes are still those of the good file.
        save_network(path("again.nrl.json"));
        const TNetworkFile saved = load_network_file(fs(path("again.nrl.json")));
        QCOMPARE(saved.name, study().name);
        QCOMPARE(saved.notes, study().notes);
    }

    void a_cancelled_dialog_changes_nothing() {
        const TWindowState before = TWindowState::now();
        open_network(QString());
        save_network(QString());
        QCOMPARE(files->run, (QStringList{"OpenNetworkDialog", "SaveNetworkDialog"}));
        QVERIFY(TWindowState::now() == before);
        QVERIFY(folder.files().isEmpty());
    }

    // A GML ring of nodes, each also tied seven nodes on, without places.
    static void write_ring(const QString& name, int nodes) {
        QByteArray text = "graph [\n";
        for (int v = 0; v < nodes; ++v) text += "node [ id " + QByteArray::number(v) + " ]\n";
        for (int v = 0; v < nodes; ++v)
            for (const int step : {1, 7})
                text += "edge [ source " + QByteArray::number(v) + " target " +
                        QByteArray::number((v + step) % nodes) + " ]\n";
        write(name, text + "]\n");
    }

    // A file that takes seconds to open (4096 nodes without places, which
    // the spring layout places) is read aside: the window takes no command
    // meanwhile, and a box counts the seconds, with "Отмена". Cancelling
    // keeps the network and says so on the status line; a file opened next
    // is taken, and the cancelled one, read to its end aside, is not.
    void a_long_open_goes_aside_and_can_be_cancelled() {
        write_ring(path("large.gml"), kMaxNodes);
        write_ring(path("small.gml"), 300);
        files->answer = path("large.gml");
        Form1->open_network->trigger();
        QVERIFY(Form1->opening());
        QVERIFY(!Form1->centralWidget()->isEnabled());
        QTest::keyClick(Form1, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(files->run, QStringList{"OpenNetworkDialog"});
        QProgressDialog* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = Form1->findChild<QProgressDialog*>(QStringLiteral("open_progress"))) != nullptr &&
                                     box->isVisible(),
                                 10000);
        QVERIFY2(box->labelText().startsWith(QStringLiteral("Открывается «large.gml»… ")), qPrintable(box->labelText()));
        QVERIFY(Form1->opening());
        auto* cancel = box->findChild<QPushButton*>();
        QVERIFY(cancel != nullptr);
        QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
        cancel->click();
        QVERIFY(!Form1->opening());
        QVERIFY(Form1->centralWidget()->isEnabled());
        QCOMPARE(Form1->network(), default_network());
        QVERIFY2(Form1->statusBar()->currentMessage().contains(QStringLiteral("отменено")),
                 qPrintable(Form1->statusBar()->currentMessage()));

        files->answer = path("small.gml");
        Form1->open_network->trigger();
        wait_for_open();
        QCOMPARE(Form1->network().n(), 300);
        QVERIFY(Form1->reading_aside());
        while (Form1->reading_aside()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        QCOMPARE(Form1->network().n(), 300);
        QVERIFY(Form1->windowTitle().endsWith(QStringLiteral("small.gml")));
    }

    void the_keys_run_the_commands_unless_a_modal_dialog_is_open() {
        QTest::keyClick(Form1, Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(Form1->btnModeling, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(files->run, (QStringList{"OpenNetworkDialog", "SaveNetworkDialog"}));
        files->run.clear();
        QVERIFY(while_open(Form1->form_about, [] { Form1->N4Click(); },
                           [] {
                               Form1->open_network->trigger();
                               Form1->save_network->trigger();
                           }));
        QVERIFY(files->run.isEmpty());
    }
};

}  // namespace netrel::ui::test

NETREL_UI_TEST_MAIN(netrel::ui::test::TestNetworkFiles)
#include "test_network_files.moc"
