#pragma once

// mfUnit, the main window: the tabs "Графики", "Параметры" and "Анализ",
// the menu, the window's network and run settings, and the run in the
// background (its file commands are in mf_files.cpp, its exports in
// mf_exports.cpp).
#include <QElapsedTimer>
#include <QKeySequence>
#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modeling.h"
#include "modeling_job.h"
#include "network.h"
#include "network_file.h"
#include "afUnit.h"
#include "csv_export.h"
#include "network_view.h"
#include "open_job.h"
#include "window_memory.h"
#include "report.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QCPBars;
class QCPGraph;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QProgressDialog;
class QPushButton;
class QShortcut;
class QShowEvent;
class QTabWidget;
class QTimer;
class QWidget;

namespace netrel::ui {

class TAnalysisTab;
class TChartView;
class TElidedLabel;
class THelpWindow;
class Tform_about;

// The main window: owns the run state, the network and its dialogs, moves
// the run settings between the model and the fields, runs the modeling
// command in the background and draws its chart.
class TForm1 : public QMainWindow {
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The run's settings as the fields and the check box hold them, in the
    // order a run reads them, so that the first bad field is named; the
    // repair intensity held to its bounds, the threads the window's own.
    TRunSettings settings_from_fields() const;
    void show_settings(const TRunSettings& settings);
    // The run's figures in at most six significant digits, the whole in the
    // tooltips: Tc, Tmin (0 when below it), Tmax, and Trep and Kr,
    // which show 0 unless the repair mode is on.
    void show_results();

    // Starts a run in the background; its results are shown when it has
    // formed all of them, and none of them when it fails or is cancelled.
    void btnModelingClick();
    // Ends the run going before its next block of trials.
    void btnCancelClick();
    bool running() const { return job_ != nullptr; }
    // Opens a network file, a GraphML or a GML file, as "Открыть сеть…"
    // does once the file is chosen; the file is read in the background.
    void open_file(const QString& name);
    bool opening() const { return open_job_ != nullptr; }
    // Whether files whose opening was cancelled are still being read aside.
    bool reading_aside() const { return !abandoned_opens_.empty(); }
    void CheckBox1Click();
    void add_propClick();
    void N3Click();
    void N4Click();
    // "Правка": the edits of the network (in the settings dialog, a loaded
    // matrix, a node dragged on the diagram) taken back and made again; an
    // opened file starts anew.
    void undoClick();
    void redoClick();
    bool can_undo() const { return !undo_.empty(); }
    bool can_redo() const { return !redo_.empty(); }
    // "Справка" (F1): the user's guide, in a window of its own.
    void helpClick();
    void N5Click();
    void N6Click();
    void open_networkClick();
    void save_networkClick();
    void export_chartClick();
    void export_dataClick();
    void export_reportClick();

    // The chart that "Экспорт графика…" writes: the current tab's; a tab
    // without a chart of its own gives the run's chart.
    TChartView* current_chart() const;
    bool analysis_shown() const;

    TNetModel& model() { return *model_; }

    // The window's network: the built-in one at start.
    const TNetwork& network() const { return network_; }
    // Takes a network that check_network accepts, and fits the start and end
    // fields to its size; refuses any other, changing nothing.
    void set_network(const TNetwork& network);
    // Where the network diagrams put the nodes; none for the circle.
    std::optional<TNodePositions> node_positions;

    // The latest run that ended well: the seed it ran on and its report, as
    // "Экспорт отчёта…" writes it, with the exact analysis that the tab
    // "Анализ" shows. None before the first run and after a network was
    // opened.
    struct TKeptRun {
        std::uint32_t seed = 0;
        TNetwork network;
        std::shared_ptr<const TNetModel> model;  // a copy, since the next run overwrites the window's
        TRunOutcome outcome;
        // Built when asked for: a network of 109,601 paths makes a report of
        // several megabytes, which most runs never need.
        std::string report() const { return json_report(*model, network, outcome); }
        // The same with the exact outcome the tab "Анализ" shows, which may
        // be of another question or time than the run's: formatted, not
        // computed again.
        std::string report(const TExactOutcome& shown) const;
    };
    const std::optional<TKeptRun>& kept_run() const { return kept_run_; }

    // Runs a file dialog and gives the chosen file, or an empty text when the
    // user cancels. Tests answer in its place.
    std::function<QString(QFileDialog&)> choose_file;
    // The same in the folder the dialogs of that kind were last in, which
    // it then remembers, or offering a file, in that file's folder.
    QString choose_file_in(QFileDialog& dialog, const QString& kind, const QString& offered = {});
    // The default of choose_file: runs the dialog modally.
    static QString run_file_dialog(QFileDialog& dialog);

    QMenu* N1;
    QAction* open_network;
    QAction* save_network;
    QAction* N5;
    QAction* N6;
    QAction* N7;
    QAction* export_chart;
    QAction* export_data;
    QAction* export_report;
    // "Недавние сети": the files opened or saved last, and "Очистить список".
    QMenu* recent_menu;
    QAction* N8;
    QAction* N3;
    QMenu* edit_menu;
    QAction* undo_action;
    QAction* redo_action;
    QMenu* N2;
    QAction* help_action;
    QAction* N4;
    QShortcut* file_menu_shortcut;
    QShortcut* N5_shortcut;
    QShortcut* N6_shortcut;
    QFileDialog* SaveDialog1;
    QFileDialog* OpenDialog1;
    // The window's dialogs, its children: "Доп. настройки" and the about box.
    Tform_add_prop* form_add_prop;
    Tform_about* form_about;
    THelpWindow* help_window;

    QGroupBox* GroupBox2;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    TAnalysisTab* TabSheet3;

    QPushButton* btnModeling;
    QPushButton* btnCancel;
    QProgressBar* progressRun;  // the trials done of the trials asked
    QGroupBox* GroupBox3;
    TChartView* bgChart;
    QCPBars* Series1;
    QCPGraph* Series2;
    // Shown instead of the two above when a run has no curve of independent
    // paths: the trials' survival curve and the exact P(t).
    QCPGraph* survival_series;
    QCPGraph* exact_series;

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* edit_jstart;
    QLabel* Label2;
    QLineEdit* edit_jend;
    QLabel* Label3;
    QLineEdit* edit_ntests;
    QLabel* Label4;
    QLineEdit* edit_nbars;
    QCheckBox* CheckBox1;
    QLabel* Label13;
    QLineEdit* edit_repair_speed;
    QPushButton* add_prop;
    QLabel* Label5;
    QLabel* text_Tc;
    QLabel* Label7;
    QLabel* text_Tmin;
    QLabel* Label8;
    QLabel* text_Tmax;
    QLabel* Label9;
    QLabel* text_Trep;
    QLabel* Label10;
    QLabel* text_Kr;
    QLabel* Label12;
    QLabel* text_nPathes;
    QLabel* Label6;
    QLabel* text_Pc;
    QLabel* Label11;
    QLineEdit* edit_t;
    // Beside the start and end fields, the names of the nodes they hold.
    TElidedLabel* text_jstart_name;
    TElidedLabel* text_jend_name;
    // What opening the network file said: its size, and what reading a graph
    // file merged or left out.
    QLabel* text_network_note;

protected:
    void showEvent(QShowEvent* event) override;
    // During a run the window closes once the run, cancelled, has ended.
    void closeEvent(QCloseEvent* event) override;

private:
    // Puts the window's frame, not only its inside, at the screen's centre.
    void centre_frame();
    std::function<void()> command(void (TForm1::*handler)());
    QAction* add_command(QMenu* menu, const char* name, const QString& caption, void (TForm1::*handler)(),
                         const QKeySequence& key = {});
    void create_menu();
    void create_chart_tab();
    void create_parameters_tab();
    void create_chart();
    // The run's chart; without a curve of independent paths, the curves
    // given in its place.
    void show_chart(const TChartData& chart, TAnalysisCurves curves);
    // The model's settings and figures in the fields.
    void show_model();
    void run_finished();
    // Disables what would change a run's inputs while it goes, and shows its
    // progress and the cancel button.
    void set_running(bool on);
    void show_progress();

    // The parameter fields, the network and the node positions as a
    // network file would hold them; a field that is not a number is refused
    // as a run refuses it.
    TNetworkFile network_from_window() const;

    // Whether the network, as a network file would hold it, differs from
    // the one opened or saved last (the built-in one at start); fields that
    // are not numbers count as a change.
    bool network_changed() const;
    void mark_network_saved();
    // The caption: the program's name, the file's and "*" while changed.
    void update_caption();
    // Asks "Сохранить изменения?" when the network has changed, and saves
    // it when told to; false when the network must stay (Отмена, or the
    // save dialog cancelled).
    bool may_replace_network();
    // Asks for a file and writes the network there; false when the user
    // cancels.
    bool save_network_to_chosen_file();
    // Empties the chart, the figures, the analysis and the kept run.
    void clear_results();
    // Opening a file: on a thread of its own, then taken whole.
    void set_opening(bool on);
    void show_open_progress();
    void cancel_open();
    void open_finished(std::uint64_t serial);
    void take_opened_network(const QString& name, TOpenedNetwork opened);
    void take_graph_network(const QString& file_name, TLoadedNetwork loaded, std::optional<TNodePositions> layout);
    // What follows every open: the results and the analysis tab's question
    // cleared, the file the one the caption names and saved as it is.
    void took_opened_network(const QString& file_name);
    void fit_node_fields();
    // What the settings dialog shows and gives back.
    TSettingsSource settings_source();
    void show_node_name(QLineEdit* edit, TElidedLabel* name);
    void fill_recent_menu();

    // The network and where its nodes stand, as an edit changes them.
    struct TNetworkState {
        TNetwork network;
        std::optional<TNodePositions> positions;
        bool operator==(const TNetworkState&) const = default;
    };
    struct TEdit {
        QString what;  // as "Отменить" names it
        TNetworkState before;
    };
    TNetworkState network_state() const { return {network_, node_positions}; }
    // Keeps an edit that changed the network from `before`, for "Отменить".
    void record_edit(const QString& what, const TNetworkState& before);
    void restore(const TNetworkState& state);
    void show_edit_commands();
    void open_recent(const QString& file);
    void take_dragged_positions(const TNodePositions& positions);

    // Refuses an export while no run has drawn the chart.
    const TChartData& chart_to_export() const;

    std::unique_ptr<TNetModel> model_;
    // The chart of the latest run that ended well; none before the first
    // run and after a network was opened.
    std::optional<TChartData> shown_chart_;
    // What the chart shows in place of the curve of independent paths; empty
    // when it has that curve.
    TAnalysisCurves shown_curves_;
    std::optional<TKeptRun> kept_run_;
    std::unique_ptr<TModelingJob> job_;
    // The file being opened, and those whose opening was cancelled, which
    // end aside; each by its serial, which its end reports.
    std::unique_ptr<TOpenJob> open_job_;
    std::uint64_t open_serial_ = 0;
    QString opening_path_;
    std::vector<std::pair<std::uint64_t, std::unique_ptr<TOpenJob>>> abandoned_opens_;
    QProgressDialog* open_progress_ = nullptr;
    QTimer* open_timer_ = nullptr;
    QElapsedTimer open_clock_;
    TWindowMemory memory_;
    std::vector<TEdit> undo_;
    std::vector<TEdit> redo_;
    QTimer* progress_timer_ = nullptr;
    QElapsedTimer run_clock_;  // since the run started
    bool close_after_run_ = false;
    // "Отмена" had the focus when it was pressed.
    bool refocus_modeling_ = false;
    // The name and notes of the network file opened last, written back when
    // the network is saved.
    std::string network_name_;
    std::string network_notes_;
    TNetwork network_ = default_network();
    // The network file opened or saved last, and what it held.
    QString network_path_;
    std::optional<TNetworkFile> saved_network_;
    bool centred_with_frame_ = false;
};

}  // namespace netrel::ui
