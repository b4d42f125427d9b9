#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

#include "csv_export.h"
#include "exact_model.h"
#include "modeling.h"
#include "network.h"
#include "modeling_job.h"
#include "network_view.h"

class QCPGraph;
class QCPItemStraightLine;
class QCPItemText;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QLineEdit;
class QListWidget;
class QStackedLayout;
class QTabWidget;
class QTableWidget;

namespace netrel::ui {

class TChartView;

// The tab "Анализ": the exact curve beside the trials' own survival curve
// and the chart's curve, the exact figures, the importance of every element
// and the minimal cut sets of the latest run.
class TAnalysisTab : public QWidget {
public:
    explicit TAnalysisTab(QWidget* parent = nullptr);

    // Shows a run that has ended well: its trials' figures and survival
    // curve, its chart's curve, and the exact analysis of its network
    // (analyse_run); a run without an exact analysis lists its elements by
    // name and rate and says why the exact figures are missing.
    void show_run(const TNetModel& model, const TNetwork& network, const TChartData& chart,
                  const std::optional<TNodePositions>& positions, TRunAnalysis exact);
    // Back to the state before the first run.
    void clear();
    // The question of "Связность" and the time "t:" back to their defaults,
    // as for a network just opened: the two-terminal question, no nodes, no
    // repair rate of the elements, the time of the next run's own figures.
    void reset_question();
    bool has_run() const { return has_run_; }
    // The exact analysis shown, at the time of the field "t:"; none when the
    // exact methods refused the network, which exact_refusal() then says.
    const QString& exact_refusal() const { return exact_refusal_; }
    const std::optional<TExactAnalysis>& analysis() const { return analysis_; }
    // The network of the run shown.
    const TNetwork& shown_network() const { return network_; }
    // The curves shown, for the data export.
    const TAnalysisCurves& curves() const { return curves_; }
    // The exact outcome shown, as the report gives it: empty without one.
    std::optional<TExactOutcome> shown_exact() const;

    // "t:" read on Enter: the exact P(t), the importance figures and the cut
    // sets at that time, on a thread of its own; another Enter supersedes
    // it. A bad number ends at once with the conversion's message, a time
    // the model refuses with its message once refused; the tab keeps what it
    // showed until every figure at the new time is there.
    void edit_atReturnPressed();
    // Cancels the analysis running, if any; the tab keeps what it showed.
    void cancel_analysis();

    // "Рассчитать": the exact analysis of the question picked (two-terminal
    // between the run's start and end, all-terminal, or k-terminal of the
    // nodes typed, with availability when a repair rate of the elements is
    // typed), at the time typed into "t:" if the user typed one, on a thread
    // of its own; while it runs the button cancels it. Bad text, and a
    // question that can never be answered (a node outside the network or
    // named twice), end with their message and change nothing; a question
    // the method refuses says so on the tab, where the trials' figures stay.
    void btn_analyseClick();
    bool analysis_running() const { return job_ != nullptr; }

    TChartView* analysisChart;
    QCPGraph* exact_line;
    QCPGraph* survival_line;
    QCPGraph* band_high;
    QCPGraph* band_low;
    QCPGraph* independent_line;
    // The time of the figures shown, a vertical line with its value.
    QCPItemStraightLine* at_marker;
    QCPItemText* at_label;
    QLabel* label_no_run;
    QLabel* label_exact_mttf;
    QLabel* text_exact_mttf;
    QLabel* text_Tc_ci;
    // Shown only when some failure intervals of the run were drawn below
    // their bound: the trials then describe that bounded model.
    QLabel* label_capped;
    QLabel* text_paths;
    QLabel* text_elements;
    QLineEdit* edit_at;
    QLabel* label_R_at;
    QLabel* text_R_at;
    // What became of the latest time asked for in "t:".
    QLabel* label_at_state;
    QLabel* label_exact_refusal;
    QTableWidget* importanceTable;
    QListWidget* cutSetsList;
    // The network with every element coloured by its Birnbaum importance,
    // scaled to the largest one.
    TNetworkView* analysisDiagram;
    QLabel* label_scale;

    // Which question the exact figures answer.
    QLabel* label_kind;
    // The lives: where the exact P(t) falls to 0.9, 0.5 and 0.1.
    QLabel* text_b10;
    QLabel* text_median;
    QLabel* text_b90;
    // The page "Связность": the question, the repair rate, the button, and
    // what became of the last analysis asked for.
    QComboBox* combo_kind;
    QLineEdit* edit_terminals;
    QLineEdit* edit_element_repair;
    QPushButton* btn_analyse;
    QLabel* label_analysis_state;
    // How many elements of the network have a repair rate of their own,
    // which the field "Интенсивность восстановления элементов" leaves as it is.
    QLabel* label_own_repair;
    QGroupBox* group_availability;
    QLabel* text_A;
    QLabel* text_A_at;
    QLabel* text_frequency;
    QLabel* text_mean_up;
    QLabel* text_mean_down;

private:
    void show_lives(const TLives& lives);
    void show_availability(const TExactAnalysis& analysis);
    void show_own_repair_rates();
    void analysis_finished();
    void at_finished(TAnalysisJob& job);
    void start_job(TAnalysisRequest request, bool at_time);
    void stop_job();
    void set_busy(bool on);
    TAnalysisRequest picked_request() const;

    void show_analysis(TExactAnalysis analysis);
    void show_elements(const TElementList& elements);
    void fit_legend();
    void colour_diagram(const TExactAnalysis& analysis);
    // The line at the time of the figures, or none.
    void mark_time(const std::optional<double>& at);

    QStackedLayout* pages_;
    QTabWidget* sides_;
    QWidget* results_page_;
    TNetwork network_;
    int start_ = 0;
    int end_ = 0;
    std::optional<TExactAnalysis> analysis_;
    bool has_run_ = false;
    QString exact_refusal_;
    TAnalysisCurves curves_;
    TChartData chart_;  // of the run shown, whose times the exact curve takes
    // The model, curve and lives of the question shown; its figures are analysis_.
    std::optional<TExactOutcome> exact_;
    TAnalysisRequest request_;  // of the figures shown
    TAnalysisRequest pending_;  // of the analysis running
    std::unique_ptr<TAnalysisJob> job_;
    std::uint64_t job_serial_ = 0;
    bool job_at_time_ = false;  // the job answers "t:" rather than the question
    // The user typed a time into "t:": another question is asked at it.
    bool at_typed_ = false;
};

}  // namespace netrel::ui
