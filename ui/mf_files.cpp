// The main window's file commands: the connection matrix (F2, F3), the
// network files and graph files, and the unsaved-changes questions.
#include "mfUnit.h"
#include "mf_shared.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <vector>

#include "analysis_tab.h"
#include "error_box.h"
#include "save_question.h"
#include "atomic_file.h"
#include "matrix_file.h"
#include "model_error.h"
#include "network_file.h"
#include "number_text.h"

namespace netrel::ui {

namespace {

// Opening takes graph files too, told apart by their content.
const QString kOpenNetworkFilter = QStringLiteral(
    "Сети (*.nrl.json *.graphml *.gml *.xml);;Сети netrel (*.nrl.json);;Графы GraphML (*.graphml *.xml);;"
    "Графы GML (*.gml);;Все файлы (*)");

}  // namespace

void TForm1::N5Click() {
    // Refused before the file dialog rather than after it.
    if (!network_.matrix()) throw ModelError("Матрица соединений описывает только сети из десяти вершин");
    const QString name = choose_file_in(*SaveDialog1, QStringLiteral("matrix"));
    if (name.isEmpty()) return;
    save_network_matrix(file_path(name), network_);
}

void TForm1::N6Click() {
    if (!may_replace_network()) return;
    const QString name = choose_file_in(*OpenDialog1, QStringLiteral("matrix"));
    if (name.isEmpty()) return;
    // A matrix is a whole ten-node network, with the node rates of the one it
    // replaces when that has ten nodes (the built-in ones otherwise) and the
    // window's tie rate.
    TMatrixNetwork loaded{load_matrix_file(file_path(name)), default_jfr(), network_.frtie};
    if (network_.n() == kNodes) {
        for (int v = 0; v < kNodes; ++v) loaded.jfr[v] = network_.nodes[v].rate;
    }
    // A network of another kind takes its diagram's places with it.
    const bool other_kind = !fits_version1(network_);
    const TNetworkState before = network_state();
    network_ = loaded;
    if (other_kind) {
        node_positions.reset();
        fit_node_fields();
    }
    record_edit(QStringLiteral("загрузка матрицы"), before);
    update_caption();
}

namespace {

void prepare_network_dialog(QFileDialog& dialog, const char* name, QFileDialog::AcceptMode mode) {
    dialog.setObjectName(QString::fromLatin1(name));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("nrl.json"));
}

}  // namespace

TNetworkFile TForm1::network_from_window() const {
    TNetworkFile file;
    file.settings = settings_from_fields();
    file.network = network_;
    if (node_positions && static_cast<int>(node_positions->size()) == file.network.n()) file.positions = node_positions;
    file.name = network_name_;
    file.notes = network_notes_;
    return file;
}

bool TForm1::network_changed() const {
    try {
        return !saved_network_ || network_from_window() != *saved_network_;
    } catch (const std::exception&) {
        return true;
    }
}

void TForm1::mark_network_saved() {
    try {
        saved_network_ = network_from_window();
    } catch (const std::exception&) {
        saved_network_.reset();  // fields that are not numbers: changed until saved
    }
    update_caption();
}

void TForm1::update_caption() {
    QString caption = kCaption;
    if (!network_path_.isEmpty()) caption += QStringLiteral(" — ") + QFileInfo(network_path_).fileName();
    if (network_changed()) caption += u'*';
    if (windowTitle() != caption) setWindowTitle(caption);
}

bool TForm1::may_replace_network() {
    if (!network_changed()) return true;
    const QString text = network_path_.isEmpty()
                             ? QStringLiteral("Сеть изменена и не сохранена.")
                             : QStringLiteral("Сеть «%1» изменена.").arg(QFileInfo(network_path_).fileName());
    switch (ask_save_changes(text)) {
    case TSaveChanges::Save:
        return save_network_to_chosen_file();
    case TSaveChanges::Discard:
        return true;
    case TSaveChanges::Cancel:
        break;
    }
    return false;
}

namespace {

// "1 запись", "2 записи", "5 записей".
QString records(int count) {
    const int last_two = count % 100;
    const int last = count % 10;
    const char* word = "записей";
    if (last_two < 11 || last_two > 14) {
        if (last == 1) word = "запись";
        else if (last >= 2 && last <= 4) word = "записи";
    }
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(word));
}

}  // namespace

void TForm1::open_networkClick() {
    if (!may_replace_network()) return;
    QFileDialog dialog(this, QStringLiteral("Открыть сеть"), QStringLiteral("."), kOpenNetworkFilter);
    prepare_network_dialog(dialog, "OpenNetworkDialog", QFileDialog::AcceptOpen);
    const QString name = choose_file_in(dialog, QStringLiteral("network"));
    if (name.isEmpty()) return;
    open_file(name);
}

// The whole file is read and checked, on a thread of its own, before
// anything of the window changes; meanwhile the window answers but takes no
// command, and after a moment a box shows how long it has been reading,
// with "Отмена".
void TForm1::open_file(const QString& name) {
    if (open_job_ || job_) return;
    const std::uint64_t serial = ++open_serial_;
    opening_path_ = name;
    open_job_ = std::make_unique<TOpenJob>(this, file_path(name), [this, serial] {
        run_guarded([this, serial] { open_finished(serial); });
    });
    set_opening(true);
}

void TForm1::set_opening(bool on) {
    centralWidget()->setEnabled(!on);
    menuBar()->setEnabled(!on);
    if (on) {
        open_clock_.start();
        open_timer_->start(kOpenProgressAfterMs);
        return;
    }
    open_timer_->stop();
    if (open_progress_ != nullptr) {
        open_progress_->hide();
        open_progress_->deleteLater();
        open_progress_ = nullptr;
    }
}

// The box appears only for a file that takes a moment, and counts the
// seconds, since the reading has no steps to show.
void TForm1::show_open_progress() {
    if (!open_job_) return;
    const QString text = QStringLiteral("Открывается «%1»… %2 с")
                             .arg(QFileInfo(opening_path_).fileName())
                             .arg(open_clock_.elapsed() / 1000);
    if (open_progress_ == nullptr) {
        open_progress_ = new QProgressDialog(text, QStringLiteral("Отмена"), 0, 0, this);
        open_progress_->setObjectName(QStringLiteral("open_progress"));
        open_progress_->setWindowTitle(QStringLiteral("Открытие сети"));
        open_progress_->setWindowModality(Qt::WindowModal);
        open_progress_->setMinimumDuration(0);
        open_progress_->setAutoClose(false);
        open_progress_->setAutoReset(false);
        connect(open_progress_, &QProgressDialog::canceled, this, [this] { cancel_open(); });
        open_progress_->show();
    }
    open_progress_->setLabelText(text);
}

void TForm1::cancel_open() {
    if (!open_job_) return;
    // The reading cannot be stopped; it ends aside and nobody takes it.
    abandoned_opens_.emplace_back(open_serial_, std::move(open_job_));
    set_opening(false);
    statusBar()->showMessage(
        QStringLiteral("Открытие «%1» отменено; сеть осталась прежней.").arg(QFileInfo(opening_path_).fileName()));
}

void TForm1::open_finished(std::uint64_t serial) {
    if (serial != open_serial_ || !open_job_) {
        std::erase_if(abandoned_opens_, [serial](const auto& abandoned) { return abandoned.first == serial; });
        return;
    }
    const std::unique_ptr<TOpenJob> job = std::move(open_job_);
    set_opening(false);
    if (job->error) {
        // A file refused now is no longer offered among the recent ones.
        memory_.remove_recent_file(opening_path_);
        fill_recent_menu();
        std::rethrow_exception(job->error);
    }
    take_opened_network(opening_path_, std::move(*job->result));
}

void TForm1::take_opened_network(const QString& name, TOpenedNetwork opened) {
    TLoadedNetwork& loaded = opened.loaded;
    if (loaded.graph) return take_graph_network(name, std::move(loaded), std::move(opened.layout));
    const TNetworkFile& file = loaded.file;
    set_network(file.network);
    text_network_note->clear();
    text_network_note->hide();
    show_settings(file.settings);
    model_->with_repair = file.settings.repair;
    node_positions = file.positions ? file.positions : opened.layout;
    network_name_ = file.name;
    network_notes_ = file.notes;
    took_opened_network(name);
}

namespace {

// The parts of a network that no tie joins to each other, its ties taken
// both ways: 1 for a connected network.
int components_of(const TNetwork& network) {
    std::vector<int> root(static_cast<std::size_t>(network.n()));
    std::iota(root.begin(), root.end(), 0);
    const auto find = [&root](int v) {
        while (root[v] != v) v = root[v] = root[root[v]];
        return v;
    };
    int parts = network.n();
    for (const TTie& tie : network.ties) {
        const int a = find(tie.a);
        const int b = find(tie.b);
        if (a == b) continue;
        root[std::max(a, b)] = std::min(a, b);
        --parts;
    }
    return parts;
}

// "2 части", "5 частей", "21 часть".
QString parts_text(int count) {
    const int last_two = count % 100;
    const int last = count % 10;
    const char* word = "частей";
    if (last_two < 11 || last_two > 14) {
        if (last == 1) word = "часть";
        else if (last >= 2 && last <= 4) word = "части";
    }
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(word));
}

}  // namespace

// Nothing of the network that is gone stays: its results, and the question
// that the tab "Анализ" asked of it. A network in several parts is said to
// be so once, now, rather than by every run between two of its parts.
void TForm1::took_opened_network(const QString& file_name) {
    undo_.clear();
    redo_.clear();
    show_edit_commands();
    clear_results();
    TabSheet3->reset_question();
    network_path_ = file_name;
    mark_network_saved();
    memory_.add_recent_file(file_name);
    fill_recent_menu();
    const int parts = components_of(network_);
    if (parts <= 1) return;
    const QString parted = QStringLiteral("Сеть разделена: её вершины распадаются на %1, не связанные между собой "
                                          "ни одной связью. Вершины разных частей не соединены ни одним путём")
                               .arg(parts_text(parts));
    const QString note = text_network_note->text();
    text_network_note->setText(note.isEmpty() ? parted + u'.' : note + u' ' + parted + u'.');
    text_network_note->show();
    show_information(QStringLiteral("%1. %2").arg(QFileInfo(file_name).fileName(), parted));
}

// A graph file brings a network alone, with the rates and run settings that
// the command line gives it too: every node fails at kDefaultNodeRate and
// every tie at the default tie rate, the ends are its first and last nodes,
// and its nodes stand at their places.
void TForm1::take_graph_network(const QString& file_name, TLoadedNetwork loaded,
                                std::optional<TNodePositions> layout) {
    const TNetwork& opened = loaded.file.network;
    set_network(opened);
    show_settings(loaded.file.settings);
    model_->with_repair = loaded.file.settings.repair;
    node_positions = std::move(layout);
    network_name_ = QFileInfo(file_name).completeBaseName().toStdString();
    network_notes_.clear();
    const bool one_way = std::any_of(opened.ties.begin(), opened.ties.end(), [](const TTie& t) { return t.one_way; });
    QString note = QStringLiteral("%1: вершин %2, связей %3%4")
                       .arg(QFileInfo(file_name).fileName())
                       .arg(opened.n())
                       .arg(static_cast<qsizetype>(opened.ties.size()))
                       .arg(one_way ? QStringLiteral(" (есть односторонние)") : QString());
    // A graph file has no rates: the user sees which ones the network took.
    note += QStringLiteral("; интенсивности отказов по умолчанию: вершин %1, связей %2; параметры расчёта по умолчанию")
                .arg(real_text(kDefaultNodeRate), real_text(opened.frtie));
    if (loaded.merged_ties > 0)
        note += QStringLiteral("; повторные записи связей объединены: ") + records(loaded.merged_ties);
    if (loaded.dropped_loops > 0)
        note += QStringLiteral("; петли (связи вершины с самой собой) пропущены: ") + records(loaded.dropped_loops);
    text_network_note->setText(note + '.');
    text_network_note->show();
    took_opened_network(file_name);
}

void TForm1::save_networkClick() { save_network_to_chosen_file(); }

bool TForm1::save_network_to_chosen_file() {
    // A bad field or a value that a run would refuse is reported before the
    // user picks a file.
    const TNetworkFile network = network_from_window();
    const std::string text = network_file_text(network);
    QFileDialog dialog(this, QStringLiteral("Сохранить сеть"), QStringLiteral("."), kNetworkFilter);
    prepare_network_dialog(dialog, "SaveNetworkDialog", QFileDialog::AcceptSave);
    // A network read from a graph file is offered as a network file of its
    // name, so that the graph file is not overwritten by mistake.
    QString offered;
    if (!network_path_.isEmpty()) {
        const QFileInfo opened(network_path_);
        offered = network_path_.endsWith(QStringLiteral(".nrl.json"))
                      ? network_path_
                      : opened.dir().filePath(opened.completeBaseName() + QStringLiteral(".nrl.json"));
    }
    const QString name = choose_file_in(dialog, QStringLiteral("network"), offered);
    if (name.isEmpty()) return false;
    write_file_atomically(file_path(name), text);
    network_path_ = name;
    saved_network_ = network;
    memory_.add_recent_file(name);
    fill_recent_menu();
    update_caption();
    return true;
}

}  // namespace netrel::ui
