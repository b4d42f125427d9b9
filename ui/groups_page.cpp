/*
 * Shows the common-cause groups of a run in a sortable table, lists the critical ones below it and
 * sends the selected group to the diagram. The page keeps its own copies of the network, regions,
 * critical groups and exact analysis; show_run, show_analysis and clear change these and then
 * rebuild everything through fill. A run has to be shown before its analysis, because show_run
 * drops the analysis held and show_analysis checks the new one against the stored network. Groups
 * are identified by their index in the network, since sorting moves the rows.
 */
#include "groups_page.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "network_view.h"
#include "number_item.h"
#include "number_text.h"
#include "table_copy.h"

namespace netrel::ui {

namespace {

// The order matches the header labels set in the constructor; kColumns is the number of columns.
enum TGroupColumn { kName, kRate, kMembers, kBirnbaum, kMttfIfNever, kCritical, kColumns };

}  // namespace

// The diagram is not owned and may be null, in which case a selection is simply not drawn.
TGroupsPage::TGroupsPage(TNetworkView* diagram, QWidget* parent) : QWidget(parent), diagram_(diagram) {
    setObjectName(QStringLiteral("groupsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    label_groups = new QLabel(this);
    label_groups->setObjectName(QStringLiteral("label_groups"));
    label_groups->setWordWrap(true);
    layout->addWidget(label_groups);
    groupsTable = new QTableWidget(0, kColumns, this);
    groupsTable->setObjectName(QStringLiteral("groupsTable"));
    groupsTable->setHorizontalHeaderLabels({QStringLiteral("Группа"), QStringLiteral("Интенсивность"),
                                            QStringLiteral("Элементов"), QStringLiteral("Бирнбаум"),
                                            QStringLiteral("Среднее, если не случится"),
                                            QStringLiteral("Критическая")});
    groupsTable->model()->setHeaderData(
        kBirnbaum, Qt::Horizontal,
        QStringLiteral("P(t), если группа никогда не случится, минус P(t), если она случилась в начале"),
        Qt::ToolTipRole);
    groupsTable->model()->setHeaderData(kCritical, Qt::Horizontal,
                                        QStringLiteral("Её удар один разъединяет вершины вопроса"), Qt::ToolTipRole);
    groupsTable->verticalHeader()->hide();
    groupsTable->verticalHeader()->setDefaultSectionSize(18);
    groupsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    groupsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    groupsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    groupsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    groupsTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    groupsTable->setToolTip(QStringLiteral("Выбранная группа показана на «Схеме»"));
    copy_rows_on_ctrl_c(groupsTable);
    // The most important groups first, as the elements of "Важность".
    groupsTable->setSortingEnabled(true);
    // The chosen column and order stay in force when fill turns sorting off and on, so a user's
    // own choice outlives a refill.
    groupsTable->sortByColumn(kBirnbaum, Qt::DescendingOrder);
    layout->addWidget(groupsTable, 3);
    label_critical = new QLabel(this);
    label_critical->setObjectName(QStringLiteral("label_critical"));
    label_critical->setWordWrap(true);
    layout->addWidget(label_critical);
    criticalList = new QListWidget(this);
    criticalList->setObjectName(QStringLiteral("criticalList"));
    criticalList->setToolTip(QStringLiteral("Группы, удар одной из которых разъединяет вершины, по интенсивности"));
    layout->addWidget(criticalList, 1);
    connect(groupsTable, &QTableWidget::itemSelectionChanged, this, [this] { show_selected(); });
    // Comes last because fill writes to the labels, the table and the list, which must all exist
    // by then.
    clear();
}

void TGroupsPage::clear() {
    network_ = TNetwork();
    regions_.clear();
    run_critical_.clear();
    analysis_.reset();
    fill();
}

void TGroupsPage::show_run(const TNetwork& network, std::vector<std::optional<TGroupRegion>> regions,
                           std::vector<int> critical) {
    network_ = network;
    regions_ = std::move(regions);
    // One entry for each group, with none for those not supplied, so that show_selected can index
    // the regions by group number. The old analysis is dropped below because it belongs to the
    // previous network.
    regions_.resize(network_.groups.size());
    run_critical_ = std::move(critical);
    analysis_.reset();
    fill();
}

void TGroupsPage::show_analysis(const TExactAnalysis* analysis) {
    // The figures are matched to groups by index, so an analysis with another number of groups is
    // refused: 4 results for a network of 5 groups leave the page without exact figures, as a null
    // pointer does.
    if (analysis != nullptr && analysis->groups.size() == network_.groups.size()) analysis_ = *analysis;
    else analysis_.reset();
    fill();
}

void TGroupsPage::fill() {
    // Read before the table is emptied, as a group number rather than a row, so that it can be
    // found again after sorting.
    const std::optional<int> selected = selected_group();
    const std::vector<TGroup>& groups = network_.groups;
    // An exact analysis takes precedence even when its critical list is empty; the run's own list
    // serves only without one.
    const std::vector<int>& critical = analysis_ ? analysis_->critical_groups : run_critical_;
    // A group with a region counts as a district and the rest as coming from the file: 5 groups
    // with 2 regions are reported as 3 from the file and 2 districts.
    const auto regional = static_cast<int>(std::count_if(regions_.begin(), regions_.end(),
                                                         [](const auto& region) { return region.has_value(); }));
    QString text;
    if (groups.empty()) {
        text = QStringLiteral("В сети нет групп общих причин: их задают файл сети или поля района на вкладке "
                              "«Параметры».");
    } else {
        text = QStringLiteral("Групп: %1 (из файла %2, районов %3)")
                   .arg(integer_text(static_cast<std::int64_t>(groups.size())),
                        integer_text(static_cast<std::int64_t>(groups.size()) - regional), integer_text(regional));
        text += analysis_ ? QStringLiteral("; показатели при t = %1.").arg(brief_text(analysis_->at))
                          : QStringLiteral("; точный анализ не выполнен.");
    }
    if (network_.life_shape != 1)
        text += QStringLiteral(" Параметр формы B: %1.").arg(brief_text(network_.life_shape));
    label_groups->setText(text);

    // With sorting on, setting a cell in the sorted column could move the row at once, and the
    // remaining cells of group g would land in another group's row. While it is off, row g is
    // group g.
    groupsTable->setSortingEnabled(false);
    groupsTable->clearContents();
    groupsTable->setRowCount(static_cast<int>(groups.size()));
    for (int g = 0; g < groupsTable->rowCount(); ++g) {
        const TGroup& group = groups[static_cast<std::size_t>(g)];
        QTableWidgetItem* name = text_item(QString::fromStdString(group.name));
        // The group's index travels with the name cell, which is how selected_group finds the
        // group once the rows are sorted.
        name->setData(Qt::UserRole, g);
        groupsTable->setItem(g, kName, name);
        groupsTable->setItem(g, kRate, new TNumberItem(group.rate));
        // Nodes and ties count alike: 3 nodes and 2 ties make 5 members.
        groupsTable->setItem(g, kMembers,
                             new TNumberItem(static_cast<double>(group.nodes.size() + group.ties.size())));
        // Both stay empty without an analysis, so the cells get no value rather than a zero that
        // would read as a result.
        std::optional<double> birnbaum, never;
        if (analysis_) {
            birnbaum = analysis_->groups[static_cast<std::size_t>(g)].birnbaum;
            never = analysis_->groups[static_cast<std::size_t>(g)].mttf_if_never;
        }
        groupsTable->setItem(g, kBirnbaum, new TNumberItem(birnbaum));
        groupsTable->setItem(g, kMttfIfNever, new TNumberItem(never));
        const bool is_critical = std::find(critical.begin(), critical.end(), g) != critical.end();
        groupsTable->setItem(g, kCritical, text_item(is_critical ? QStringLiteral("да") : QStringLiteral("нет")));
    }
    groupsTable->setSortingEnabled(true);

    label_critical->setText(groups.empty() ? QString()
                            : critical.empty()
                                ? QStringLiteral("Критических групп нет: удар ни одной из них один не разъединяет "
                                                 "вершины.")
                                : QStringLiteral("Критические группы (удар одной разъединяет вершины), по "
                                                 "интенсивности: %1")
                                      .arg(integer_text(static_cast<std::int64_t>(critical.size()))));
    criticalList->clear();
    for (const int g : critical) {
        // An index outside the network's groups is skipped. The list keeps the order in which the
        // critical groups were given.
        if (g < 0 || g >= static_cast<int>(groups.size())) continue;
        const TGroup& group = groups[static_cast<std::size_t>(g)];
        const QString name = QString::fromStdString(group.name) + QStringLiteral(" — ");
        auto* item = new QListWidgetItem(name + brief_text(group.rate), criticalList);
        item->setToolTip(name + real_text(group.rate));
    }
    criticalList->setVisible(!critical.empty());

    // The group selected before stays selected, when the network still has it.
    if (selected && *selected < static_cast<int>(groups.size())) {
        // The rows are sorted by now, so the group is looked up by its stored index and not by row
        // number.
        for (int row = 0; row < groupsTable->rowCount(); ++row)
            if (groupsTable->item(row, kName)->data(Qt::UserRole).toInt() == *selected) groupsTable->selectRow(row);
    }
    // Called directly as well as by the selection signal: the network may have changed under the
    // same group number, or no row may be selected, and the diagram must follow in both cases.
    show_selected();
}

std::optional<int> TGroupsPage::selected_group() const {
    const QList<QTableWidgetItem*> selected = groupsTable->selectedItems();
    // Whole rows are selected, one at a time, so any selected cell gives the row, and its name
    // cell gives the group.
    if (selected.isEmpty()) return std::nullopt;
    const QTableWidgetItem* name = groupsTable->item(selected.front()->row(), kName);
    if (name == nullptr) return std::nullopt;
    return name->data(Qt::UserRole).toInt();
}

void TGroupsPage::show_selected() {
    if (diagram_ == nullptr) return;
    const std::optional<int> g = selected_group();
    // No selection, or an index past the current groups, removes the group from the diagram.
    if (!g || *g >= static_cast<int>(network_.groups.size())) {
        diagram_->set_group(std::nullopt);
        return;
    }
    const TGroup& group = network_.groups[static_cast<std::size_t>(*g)];
    TDiagramGroup shown;
    shown.nodes.assign(group.nodes.begin(), group.nodes.end());
    // The diagram takes ties as pairs of end nodes, so each index is translated through the
    // network: a tie listed with ends 3 and 5 is passed as (3, 5).
    for (const int t : group.ties) {
        if (t < 0 || t >= static_cast<int>(network_.ties.size())) continue;
        shown.ties.emplace_back(network_.ties[static_cast<std::size_t>(t)].a,
                                network_.ties[static_cast<std::size_t>(t)].b);
    }
    // Only a group formed as a district has a centre and a radius to draw; a group from the file
    // is shown by its members alone.
    if (const std::optional<TGroupRegion>& region = regions_[static_cast<std::size_t>(*g)]) {
        shown.centre = region->centre;
        shown.radius_km = region->radius_km;
    }
    diagram_->set_group(std::move(shown));
}

}  // namespace netrel::ui
