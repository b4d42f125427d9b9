#pragma once

// The page «Группы» of the tab "Анализ": the common causes of the run
// shown, given by its file or formed around its nodes, with their
// importance at the time of the exact figures, and the critical groups,
// whose strike alone parts the terminals. A group selected is drawn on
// "Схема".
#include <QWidget>

#include <optional>
#include <vector>

#include "exact_model.h"
#include "modeling_job.h"
#include "network.h"

class QLabel;
class QListWidget;
class QTableWidget;

namespace netrel::ui {

class TNetworkView;

class TGroupsPage : public QWidget {
public:
    TGroupsPage(TNetworkView* diagram, QWidget* parent = nullptr);

    // The groups of the run's network; their regions (none for a group the
    // file gave) and, without an exact analysis, the critical groups of
    // the start and the end.
    void show_run(const TNetwork& network, std::vector<std::optional<TGroupRegion>> regions,
                  std::vector<int> critical);
    // The figures of an exact analysis of that network, at its time; none
    // when there is none.
    void show_analysis(const TExactAnalysis* analysis);
    void clear();

    // The group of the selected row, if any.
    std::optional<int> selected_group() const;

    QLabel* label_groups;
    QTableWidget* groupsTable;
    QLabel* label_critical;
    QListWidget* criticalList;

private:
    void fill();
    void show_selected();

    TNetworkView* diagram_;
    TNetwork network_;
    std::vector<std::optional<TGroupRegion>> regions_;
    std::vector<int> run_critical_;
    std::optional<TExactAnalysis> analysis_;
};

}  // namespace netrel::ui
