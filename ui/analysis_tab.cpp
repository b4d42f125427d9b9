#include "analysis_tab.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedLayout>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "application.h"
#include "chart_view.h"
#include "element_text.h"
#include "number_text.h"
#include "trials.h"

namespace netrel::ui {

namespace {

const QColor kExactColour(0, 0, 160);
const QColor kTrialsColour(200, 0, 0);
const QColor kBandColour(255, 255, 255, 120);
const QColor kIndependentColour(128, 0, 255);

const QString kNoValue = QStringLiteral("—");

constexpr int kDiagramSide = 125;
// The first division of the tab between the chart and the tabs below it.
constexpr int kChartShare = 3;
constexpr int kTablesShare = 2;

// A figure in the given format of finite numbers; infinite ones as "∞".
QString figure_text(double value, QString (*format)(double) = real_text) {
    if (std::isinf(value)) return value > 0 ? QStringLiteral("∞") : QStringLiteral("-∞");
    return format(value);
}

QString figure_text(const std::optional<double>& value, QString (*format)(double) = real_text) {
    return value ? figure_text(*value, format) : kNoValue;
}

// A table cell that shows its number in short and sorts by it rather than
// by its text; the whole number is in its tooltip. An undefined figure
// sorts below every number.
class NumberItem : public QTableWidgetItem {
public:
    explicit NumberItem(const std::optional<double>& value)
        : QTableWidgetItem(figure_text(value, brief_text)),
          key_(value ? *value : -std::numeric_limits<double>::infinity()) {
        setToolTip(figure_text(value));
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setFlags(flags() & ~Qt::ItemIsEditable);
    }
    bool operator<(const QTableWidgetItem& other) const override {
        if (const auto* number = dynamic_cast<const NumberItem*>(&other)) return key_ < number->key_;
        return QTableWidgetItem::operator<(other);
    }

private:
    double key_;
};

QLabel* caption(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

QLabel* figure(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumWidth(90);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The survival curve's steps, or one of its band's limits.
void set_survival_line(QCPGraph* graph, const std::vector<TSurvivalPoint>& points, double TSurvivalPoint::*field) {
    QVector<double> x, y;
    x.reserve(static_cast<qsizetype>(points.size()));
    y.reserve(x.capacity());
    for (const TSurvivalPoint& p : points) {
        x.push_back(p.t);
        y.push_back(p.*field);
    }
    graph->setData(x, y, true);
}


}  // namespace

TAnalysisTab::TAnalysisTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabSheet3"));
    pages_ = new QStackedLayout(this);

    label_no_run = new QLabel(this);
    label_no_run->setObjectName(QStringLiteral("label_no_run"));
    label_no_run->setAlignment(Qt::AlignCenter);
    label_no_run->setWordWrap(true);
    pages_->addWidget(label_no_run);

    results_page_ = new QWidget(this);
    pages_->addWidget(results_page_);
    auto* page_layout = new QVBoxLayout(results_page_);
    page_layout->setContentsMargins(2, 2, 2, 2);
    // The chart with the figures above the tables; the user moves the line
    // between them.
    auto* splitter = new QSplitter(Qt::Vertical, results_page_);
    splitter->setObjectName(QStringLiteral("analysisSplitter"));
    splitter->setChildrenCollapsible(false);
    page_layout->addWidget(splitter);

    analysisChart = new TChartView(splitter);
    analysisChart->setObjectName(QStringLiteral("analysisChart"));
    analysisChart->setMinimumSize(200, 140);
    // The legend in a row of its own below the curves, never over them.
    auto* legend_row = new QCPLayoutGrid;
    analysisChart->plotLayout()->addElement(1, 0, legend_row);
    analysisChart->plotLayout()->setRowStretchFactor(1, 0.001);
    legend_row->setMargins(QMargins(4, 0, 4, 2));
    legend_row->addElement(0, 0, analysisChart->legend);
    analysisChart->legend->setVisible(true);
    analysisChart->legend->setBrush(QColor(255, 255, 255, 160));
    analysisChart->legend->setFillOrder(QCPLegend::foColumnsFirst);
    analysisChart->legend->setColumnSpacing(6);
    analysisChart->legend->setIconSize(18, 9);
    analysisChart->legend->setMargins(QMargins(3, 1, 3, 1));
    // The band first, so that the curves are drawn over its shading.
    band_low = analysisChart->add_line(QStringLiteral("95 % (нижняя)"), Qt::NoPen);
    band_low->setLineStyle(QCPGraph::lsStepLeft);
    band_low->removeFromLegend();
    band_high = analysisChart->add_line(QStringLiteral("95 %"), Qt::NoPen);
    band_high->setLineStyle(QCPGraph::lsStepLeft);
    band_high->setBrush(kBandColour);
    band_high->setChannelFillGraph(band_low);
    // The exact curve under the trials' one: where they agree, both show.
    exact_line = analysisChart->add_line(QStringLiteral("Точная P(t)"), QPen(kExactColour, 3));
    survival_line = analysisChart->add_line(QStringLiteral("Опыты"), QPen(kTrialsColour, 1));
    survival_line->setLineStyle(QCPGraph::lsStepLeft);
    QPen dashed(kIndependentColour, 1.5);
    dashed.setStyle(Qt::DashLine);
    independent_line = analysisChart->add_line(QStringLiteral("Независимые пути"), dashed);
    // The legend wraps its names into rows when the chart is too narrow
    // for one.
    connect(analysisChart, &QCustomPlot::beforeReplot, analysisChart, [this] { fit_legend(); });

    // The figures, the element table, the cut sets and the diagram each
    // take the whole width of a tab of their own.
    auto* sides = new QTabWidget(splitter);
    sides->setObjectName(QStringLiteral("analysisSides"));
    auto* figures_page = new QWidget(sides);
    auto* figures = new QGridLayout(figures_page);
    figures->setContentsMargins(4, 4, 4, 4);
    figures->setVerticalSpacing(3);
    figures->setHorizontalSpacing(8);
    label_exact_mttf = caption(QStringLiteral("Точное среднее время до отказа:"), figures_page);
    text_exact_mttf = figure("text_exact_mttf", figures_page);
    text_Tc_ci = figure("text_Tc_ci", figures_page);
    label_capped = new QLabel(figures_page);
    label_capped->setObjectName(QStringLiteral("label_capped"));
    label_capped->setWordWrap(true);
    label_capped->setStyleSheet(QStringLiteral("color: #b00000"));
    label_capped->hide();
    text_paths = figure("text_paths", figures_page);
    text_elements = figure("text_elements", figures_page);
    edit_at = new QLineEdit(figures_page);
    edit_at->setObjectName(QStringLiteral("edit_at"));
    label_R_at = caption(QStringLiteral("Точная P(t):"), figures_page);
    text_R_at = figure("text_R_at", figures_page);
    // Captions to the left of their figures, two columns of them.
    figures->addWidget(label_exact_mttf, 0, 0);
    figures->addWidget(text_exact_mttf, 0, 1);
    figures->addWidget(caption(QStringLiteral("Tc и его 95 % интервал:"), figures_page), 1, 0);
    figures->addWidget(text_Tc_ci, 1, 1, 1, 3);
    figures->addWidget(caption(QStringLiteral("t:"), figures_page), 2, 0);
    figures->addWidget(edit_at, 2, 1);
    figures->addWidget(label_R_at, 3, 0);
    figures->addWidget(text_R_at, 3, 1);
    figures->addWidget(caption(QStringLiteral("Путей:"), figures_page), 0, 2);
    figures->addWidget(text_paths, 0, 3);
    figures->addWidget(caption(QStringLiteral("Элементов:"), figures_page), 2, 2);
    figures->addWidget(text_elements, 2, 3);
    figures->addWidget(label_capped, 4, 0, 1, 4);
    label_exact_refusal = new QLabel(figures_page);
    label_exact_refusal->setObjectName(QStringLiteral("label_exact_refusal"));
    label_exact_refusal->setWordWrap(true);
    label_exact_refusal->hide();
    figures->addWidget(label_exact_refusal, 5, 0, 1, 4);
    figures->setColumnStretch(1, 2);
    figures->setColumnStretch(3, 1);
    figures->setRowStretch(6, 1);
    figures_page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    sides->addTab(figures_page, QStringLiteral("Показатели"));
    importanceTable = new QTableWidget(0, 7, sides);
    importanceTable->setObjectName(QStringLiteral("importanceTable"));
    importanceTable->setHorizontalHeaderLabels({QStringLiteral("Элемент"), QStringLiteral("Интенсивность"),
                                                QStringLiteral("Бирнбаум"), QStringLiteral("Критичность"),
                                                QStringLiteral("RAW"), QStringLiteral("RRW"),
                                                QStringLiteral("Среднее без его отказов")});
    // The two ratios keep the names engineers know them by; the tooltips say them in Russian.
    importanceTable->model()->setHeaderData(
        4, Qt::Horizontal, QStringLiteral("Во сколько раз растёт вероятность отказа сети, если элемент уже отказал"),
        Qt::ToolTipRole);
    importanceTable->model()->setHeaderData(
        5, Qt::Horizontal, QStringLiteral("Во сколько раз падает вероятность отказа сети, если элемент не отказывает"),
        Qt::ToolTipRole);
    importanceTable->verticalHeader()->hide();
    importanceTable->verticalHeader()->setDefaultSectionSize(18);
    importanceTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    importanceTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    importanceTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    importanceTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    importanceTable->setSortingEnabled(true);
    // The most important elements first.
    importanceTable->sortByColumn(2, Qt::DescendingOrder);
    sides->addTab(importanceTable, QStringLiteral("Важность"));
    sides_ = sides;
    cutSetsList = new QListWidget(sides);
    cutSetsList->setObjectName(QStringLiteral("cutSetsList"));
    cutSetsList->setToolTip(QStringLiteral("Минимальные сечения до трёх элементов и их вероятность при t"));
    sides->addTab(cutSetsList, QStringLiteral("Сечения"));
    auto* diagram_page = new QWidget(sides);
    auto* diagram_layout = new QVBoxLayout(diagram_page);
    diagram_layout->setContentsMargins(2, 2, 2, 2);
    analysisDiagram = new TNetworkView(diagram_page);
    analysisDiagram->setObjectName(QStringLiteral("analysisDiagram"));
    // Room for ten nodes on a circle, each clear of its neighbours.
    analysisDiagram->setMinimumSize(kDiagramSide, kDiagramSide);
    diagram_layout->addWidget(analysisDiagram, 1);
    label_scale = new QLabel(diagram_page);
    label_scale->setObjectName(QStringLiteral("label_scale"));
    label_scale->setAlignment(Qt::AlignCenter);
    diagram_layout->addWidget(label_scale);
    sides->addTab(diagram_page, QStringLiteral("Схема"));
    // The chart takes what the tabs below leave, and any growth.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({kChartShare, kTablesShare});

    connect(edit_at, &QLineEdit::returnPressed, this, guarded(this, &TAnalysisTab::edit_atReturnPressed));
    clear();
}

void TAnalysisTab::fit_legend() {
    QCPLegend* legend = analysisChart->legend;
    int names = 0;
    int width = 0;
    for (int i = 0; i < legend->itemCount(); ++i) {
        width += legend->item(i)->minimumOuterSizeHint().width() + legend->columnSpacing();
        ++names;
    }
    const int wrap = width <= analysisChart->width() - 8 ? names : (names + 1) / 2;
    if (legend->wrap() == wrap) return;
    legend->setWrap(wrap);
    legend->setFillOrder(QCPLegend::foColumnsFirst, true);  // places the names anew
}

void TAnalysisTab::clear() {
    label_no_run->setText(QStringLiteral("Моделирование ещё не выполнялось: результаты анализа появятся "
                                         "после первого расчёта (кнопка «Моделирование» на вкладке «Графики»)."));
    pages_->setCurrentWidget(label_no_run);
    analysis_.reset();
    has_run_ = false;
    exact_refusal_.clear();
    curves_ = {};
}

void TAnalysisTab::show_run(const TNetModel& model, const TNetwork& network, const TChartData& chart,
                            const std::optional<TNodePositions>& positions, TRunAnalysis exact_run) {
    std::optional<TExactAnalysis> analysis = std::move(exact_run.analysis);
    const double axis_max = chart.axis_max;
    const std::vector<double>& times = exact_run.times;
    const std::vector<double>& exact = exact_run.exact;

    network_ = network;
    start_ = model.jstart;
    end_ = model.jend;
    has_run_ = true;
    // A network too wide for the exact methods still lists its elements.
    exact_refusal_ = analysis ? QString() : with_full_stop(QString::fromStdString(exact_run.error));
    label_exact_refusal->setText(QStringLiteral("Точный анализ для этого расчёта не выполнен: ") + exact_refusal_);
    label_exact_refusal->setVisible(!analysis);

    const QString without_repair = model.with_repair ? QStringLiteral(" (без восстановления)") : QString();
    label_exact_mttf->setText(QStringLiteral("Точное среднее время до отказа") + without_repair + ':');
    label_R_at->setText(QStringLiteral("Точная P(t)") + without_repair + ':');
    exact_line->setName(QStringLiteral("Точная P(t)") + without_repair);

    text_exact_mttf->setText(analysis ? figure_text(analysis->mttf) : kNoValue);
    text_Tc_ci->setText(model.Tc_ci95 ? real_text(model.Tc) + QStringLiteral(" (") + real_text(model.Tc_ci95->low) +
                                            QStringLiteral(" … ") + real_text(model.Tc_ci95->high) + ')'
                                      : real_text(model.Tc));
    label_capped->setVisible(model.capped_intervals > 0);
    label_capped->setText(model.capped_intervals > 0
                              ? QStringLiteral("Интервалов до отказа, взятых с ограничением %1: %2. Опыты описывают "
                                               "модель с этим ограничением, а не точное среднее время до отказа сети.")
                                    .arg(QString::fromUtf8(kMaxIntervalText), integer_text(model.capped_intervals))
                              : QString());
    // Without the analysis, the paths the run's search listed ("+" when it
    // stopped before the last).
    text_paths->setText(analysis ? integer_text(analysis->n_paths)
                                 : integer_text(model.pathes.found) +
                                       (model.pathes.complete ? QString() : QStringLiteral("+")));
    text_elements->setText(integer_text(
        static_cast<std::int64_t>(analysis ? analysis->elements.size() : exact_run.elements.size())));

    analysisChart->xAxis->setRange(0, axis_max);
    QVector<double> x(times.begin(), times.end());
    QVector<double> y(exact.begin(), exact.end());
    exact_line->setData(x, y, true);
    TChartView::set_line(independent_line, chart.line_points);
    set_survival_line(survival_line, model.survival, &TSurvivalPoint::S);
    set_survival_line(band_low, model.survival, &TSurvivalPoint::low);
    set_survival_line(band_high, model.survival, &TSurvivalPoint::high);
    analysisChart->replot();

    curves_ = {times, exact, model.survival, chart.line_points};
    analysisDiagram->set_network(network, positions);
    analysisDiagram->set_ends(model.jstart, model.jend);
    analysisDiagram->set_positions(positions);
    if (analysis) {
        show_analysis(std::move(*analysis));
    } else {
        show_elements(exact_run.elements);
    }
    pages_->setCurrentWidget(results_page_);
}

// The elements of a run without their exact figures: name and rate.
void TAnalysisTab::show_elements(const TElementList& elements) {
    edit_at->clear();
    text_R_at->setText(kNoValue);
    for (QLabel* shown : {text_exact_mttf, text_Tc_ci, text_paths, text_elements, text_R_at})
        shown->setToolTip(shown->text());
    importanceTable->setSortingEnabled(false);
    importanceTable->clearContents();
    importanceTable->setRowCount(static_cast<int>(elements.size()));
    for (int row = 0; row < importanceTable->rowCount(); ++row) {
        const TFailElement& e = elements[static_cast<std::size_t>(row)];
        auto* name = new QTableWidgetItem(element_text(e, network_));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        importanceTable->setItem(row, 0, name);
        importanceTable->setItem(row, 1, new NumberItem(e.rate));
        for (int column = 2; column < importanceTable->columnCount(); ++column)
            importanceTable->setItem(row, column, new NumberItem(std::nullopt));
    }
    importanceTable->setSortingEnabled(true);
    cutSetsList->clear();
    cutSetsList->addItem(QStringLiteral("Сечения не найдены: точный анализ не выполнен"));
    analysisDiagram->set_element_values({});
    label_scale->clear();
    analysis_.reset();
}

void TAnalysisTab::show_analysis(TExactAnalysis analysis) {
    edit_at->setText(real_text(analysis.at));
    text_R_at->setText(real_text(analysis.R_at));
    for (QLabel* shown : {text_exact_mttf, text_Tc_ci, text_paths, text_elements, text_R_at})
        shown->setToolTip(shown->text());

    importanceTable->setSortingEnabled(false);
    importanceTable->clearContents();
    importanceTable->setRowCount(static_cast<int>(analysis.elements.size()));
    for (int row = 0; row < importanceTable->rowCount(); ++row) {
        const TElementImportance& e = analysis.elements[static_cast<std::size_t>(row)];
        auto* name = new QTableWidgetItem(element_text(e.element, network_));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        importanceTable->setItem(row, 0, name);
        importanceTable->setItem(row, 1, new NumberItem(e.element.rate));
        importanceTable->setItem(row, 2, new NumberItem(e.birnbaum));
        importanceTable->setItem(row, 3, new NumberItem(e.criticality));
        importanceTable->setItem(row, 4, new NumberItem(e.raw));
        importanceTable->setItem(row, 5, new NumberItem(e.rrw));
        importanceTable->setItem(row, 6, new NumberItem(e.mttf_if_perfect));
    }
    importanceTable->setSortingEnabled(true);

    cutSetsList->clear();
    if (analysis.cut_sets.empty()) cutSetsList->addItem(QStringLiteral("Сечений до трёх элементов нет"));
    for (const TCutSet& cut : analysis.cut_sets) {
        QStringList names;
        for (const int i : cut.elements)
            names << element_text(analysis.elements[static_cast<std::size_t>(i)].element, network_);
        const QString joined = names.join(QStringLiteral(", ")) + QStringLiteral(" — ");
        auto* item = new QListWidgetItem(joined + brief_text(cut.probability), cutSetsList);
        item->setToolTip(joined + real_text(cut.probability));
    }
    colour_diagram(analysis);
    analysis_ = std::move(analysis);
}

void TAnalysisTab::colour_diagram(const TExactAnalysis& analysis) {
    double highest = 0;
    for (const TElementImportance& e : analysis.elements) highest = std::max(highest, e.birnbaum);
    TElementValues values;
    for (const TElementImportance& e : analysis.elements) {
        const TDiagramElement element = e.element.kind == kNodeElement ? TDiagramElement::node(e.element.j)
                                                                       : TDiagramElement::tie(e.element.j, e.element.k);
        values[element] = highest > 0 ? e.birnbaum / highest : 0.0;
    }
    analysisDiagram->set_element_values(std::move(values));
    const QColor low = default_colour_scale(0);
    const QColor high = default_colour_scale(1);
    label_scale->setText(QStringLiteral("Бирнбаум при t: <span style=\"background:%1\">&nbsp;0&nbsp;</span> … "
                                        "<span style=\"background:%2\">&nbsp;%3&nbsp;</span>")
                             .arg(low.name(), high.name(), brief_text(highest)));
}

void TAnalysisTab::edit_atReturnPressed() {
    if (!analysis_) return;
    const double t = real_of(edit_at->text());
    show_analysis(analyse_exact(network_, start_, end_, t));
}

}  // namespace netrel::ui
