#pragma once

// The page «Что если» of the tab "Анализ": the design questions of the run
// shown, each on a thread of its own: the candidate ties ranked by the gain
// of the mean time to failure between the run's start and end, and every
// pair of nodes with the weakest listed.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "design_study.h"
#include "modeling_job.h"
#include "network.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace netrel::ui {

class TNetworkView;

class TWhatIfPage : public QWidget {
public:
    // Draws the candidates on `diagram`, the diagram of "Схема".
    TWhatIfPage(TNetworkView* diagram, QWidget* parent = nullptr);
    ~TWhatIfPage() override;

    // The run shown: its network and ends, and the time of its exact
    // figures (none when the exact analysis was not done, which the studies
    // need). The figures of the run before are gone; the options stay.
    void show_run(const TNetwork& network, int start, int end, std::optional<double> at);
    // The time of the exact figures shown changed ("t:"): the next study is
    // asked at it; the figures shown stay those of their own time.
    void set_time(std::optional<double> at);
    // Nothing shown, as before the first run.
    void clear();
    // The options back to their defaults, as for a network just opened.
    void reset_options();
    // Cancels the study running, if any; the figures shown stay.
    void cancel();
    bool running() const { return job_ != nullptr; }
    // "Добавить в сеть" waits while the window's run goes.
    void set_edits_enabled(bool on);

    // «Ранжировать»: the candidates by the options typed. Bad text ends
    // with its message and changes nothing.
    void btn_rank_tiesClick();
    // «Все пары»: every pair of nodes.
    void btn_all_pairsClick();
    // «Добавить в сеть»: the tie of the selected row, through on_add_tie.
    void btn_add_tieClick();

    // Told the ends and the rate (none: the network's tie rate) of the tie
    // to add to the window's network.
    std::function<void(std::pair<int, int>, std::optional<double>)> on_add_tie;
    // Told when the pairs shown change, so that the diagram can be coloured
    // by them.
    std::function<void()> on_pairs_changed;

    const std::optional<TTieRanking>& ranking() const { return ranking_; }
    const std::optional<TPairStudy>& pairs() const { return pairs_; }
    // Every node's mean R(at) to the others, from the pairs shown.
    const std::vector<double>& node_means() const { return node_means_; }
    // The candidate of the selected row, if any.
    std::optional<std::pair<int, int>> selected_tie() const;

    QComboBox* combo_candidates;
    QLineEdit* edit_candidate_bound;
    QLineEdit* edit_candidate_rate;
    QPushButton* btn_rank_ties;
    QPushButton* btn_all_pairs;
    QPushButton* btn_add_tie;
    QPushButton* btn_design_cancel;
    QProgressBar* progress_design;
    QLabel* label_design_state;
    QLabel* label_ties;
    QTableWidget* tiesTable;
    QLabel* text_attr;
    QListWidget* weakPairsList;

    // The weakest pairs listed at most.
    static constexpr int kWeakestShown = 20;

private:
    void start(TDesignQuestion question);
    void finished();
    void show_ranking(const TTieRanking& ranking, const TDesignQuestion& question);
    void show_pairs(const TPairStudy& pairs);
    void show_progress();
    void set_busy(bool on);
    void update_add_button();
    void show_candidates_on_diagram();

    TNetworkView* diagram_;
    TNetwork network_;
    int start_ = 0;
    int end_ = 1;
    std::optional<double> at_;
    bool edits_enabled_ = true;
    std::optional<TTieRanking> ranking_;
    std::optional<double> ranking_rate_;  // of the ties ranked
    std::optional<TPairStudy> pairs_;
    std::vector<double> node_means_;
    std::unique_ptr<TDesignJob> job_;
    std::uint64_t job_serial_ = 0;
    QTimer* progress_timer_;
};

}  // namespace netrel::ui
