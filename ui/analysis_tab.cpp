#include "analysis_tab.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedLayout>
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

namespace netrel::ui {

namespace {

const QColor kExactColour(0, 0, 160);
const QColor kTrialsColour(200, 0, 0);
const QColor kBandColour(255, 255, 255, 120);
const QColor kIndependentColour(128, 0, 255);

const QString kNoValue = QStringLiteral("—");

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
    label->setMinimumWidth(110);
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

// The exact curve over the time axis, in even steps.
constexpr int kExactCurveSteps = 200;

}  // namespace

TAnalysisTab::TAnalysisTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabSheet3"));
    pages_ = new QStackedLayout(this);

    label_no_run = new QLabel(QStringLiteral("Моделирование ещё не выполнялось: результаты анализа появятся "
                                             "после первого расчёта (кнопка «Моделирование» на вкладке «Графики»)."),
                              this);
    label_no_run->setObjectName(QStringLiteral("label_no_run"));
    label_no_run->setAlignment(Qt::AlignCenter);
    label_no_run->setWordWrap(true);
    pages_->addWidget(label_no_run);

    results_page_ = new QWidget(this);
    pages_->addWidget(results_page_);
    auto* page_layout = new QVBoxLayout(results_page_);
    page_layout->setContentsMargins(2, 2, 2, 2);
    page_layout->setSpacing(4);

    auto* top = new QHBoxLayout;
    page_layout->addLayout(top, 3);
    analysisChart = new TChartView(results_page_);
    analysisChart->setObjectName(QStringLiteral("analysisChart"));
    analysisChart->legend->setVisible(true);
    analysisChart->legend->setBrush(QColor(255, 255, 255, 200));
    analysisChart->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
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
    top->addWidget(analysisChart, 1);

    auto* figures = new QGridLayout;
    figures->setVerticalSpacing(3);
    top->addLayout(figures);
    label_exact_mttf = caption(QStringLiteral("Точное среднее время до отказа:"), results_page_);
    label_exact_mttf->setWordWrap(true);
    text_exact_mttf = figure("text_exact_mttf", results_page_);
    text_Tc_ci = figure("text_Tc_ci", results_page_);
    text_paths = figure("text_paths", results_page_);
    text_elements = figure("text_elements", results_page_);
    edit_at = new QLineEdit(results_page_);
    edit_at->setObjectName(QStringLiteral("edit_at"));
    label_R_at = caption(QStringLiteral("Точная P(t):"), results_page_);
    label_R_at->setWordWrap(true);
    text_R_at = figure("text_R_at", results_page_);
    int row = 0;
    figures->addWidget(label_exact_mttf, row++, 0);
    figures->addWidget(text_exact_mttf, row++, 0);
    figures->addWidget(caption(QStringLiteral("Tc и его 95 % интервал:"), results_page_), row++, 0);
    figures->addWidget(text_Tc_ci, row++, 0);
    auto* counts = new QGridLayout;
    counts->addWidget(caption(QStringLiteral("Путей:"), results_page_), 0, 0);
    counts->addWidget(text_paths, 0, 1);
    counts->addWidget(caption(QStringLiteral("Элементов:"), results_page_), 1, 0);
    counts->addWidget(text_elements, 1, 1);
    counts->addWidget(caption(QStringLiteral("t:"), results_page_), 2, 0);
    counts->addWidget(edit_at, 2, 1);
    figures->addLayout(counts, row++, 0);
    figures->addWidget(label_R_at, row++, 0);
    figures->addWidget(text_R_at, row++, 0);
    figures->setRowStretch(row, 1);

    auto* bottom = new QHBoxLayout;
    page_layout->addLayout(bottom, 2);
    importanceTable = new QTableWidget(0, 7, results_page_);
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
    importanceTable->setSortingEnabled(true);
    // The most important elements first.
    importanceTable->sortByColumn(2, Qt::DescendingOrder);
    bottom->addWidget(importanceTable, 3);
    auto* sides = new QTabWidget(results_page_);
    sides->setObjectName(QStringLiteral("analysisSides"));
    bottom->addWidget(sides, 2);
    cutSetsList = new QListWidget(sides);
    cutSetsList->setObjectName(QStringLiteral("cutSetsList"));
    cutSetsList->setToolTip(QStringLiteral("Минимальные сечения до трёх элементов и их вероятность при t"));
    sides->addTab(cutSetsList, QStringLiteral("Сечения"));
    auto* diagram_page = new QWidget(sides);
    auto* diagram_layout = new QVBoxLayout(diagram_page);
    diagram_layout->setContentsMargins(2, 2, 2, 2);
    analysisDiagram = new TNetworkView(diagram_page);
    analysisDiagram->setObjectName(QStringLiteral("analysisDiagram"));
    diagram_layout->addWidget(analysisDiagram, 1);
    label_scale = new QLabel(diagram_page);
    label_scale->setObjectName(QStringLiteral("label_scale"));
    label_scale->setAlignment(Qt::AlignCenter);
    diagram_layout->addWidget(label_scale);
    sides->addTab(diagram_page, QStringLiteral("Схема"));

    connect(edit_at, &QLineEdit::returnPressed, this, guarded(this, &TAnalysisTab::edit_atReturnPressed));
    pages_->setCurrentWidget(label_no_run);
}

void TAnalysisTab::show_run(const TNetModel& model, const TNetwork& network, const TChartData& chart,
                            const std::optional<TNodePositions>& positions) {
    TExactAnalysis analysis = analyse_exact(network, model.jstart, model.jend);
    const double axis_max = chart.axis_max;
    std::vector<double> times;
    times.reserve(kExactCurveSteps + 1);
    for (int i = 0; i <= kExactCurveSteps; ++i) times.push_back(axis_max * i / kExactCurveSteps);
    const std::vector<double> exact = exact_reliability(network, model.jstart, model.jend, times);

    network_ = network;
    start_ = model.jstart;
    end_ = model.jend;

    const QString without_repair = model.with_repair ? QStringLiteral(" (без восстановления)") : QString();
    label_exact_mttf->setText(QStringLiteral("Точное среднее время до отказа") + without_repair + ':');
    label_R_at->setText(QStringLiteral("Точная P(t)") + without_repair + ':');
    exact_line->setName(QStringLiteral("Точная P(t)") + without_repair);

    text_exact_mttf->setText(figure_text(analysis.mttf));
    text_Tc_ci->setText(model.Tc_ci95 ? real_text(model.Tc) + QStringLiteral(" (") + real_text(model.Tc_ci95->low) +
                                            QStringLiteral(" … ") + real_text(model.Tc_ci95->high) + ')'
                                      : real_text(model.Tc));
    text_paths->setText(integer_text(analysis.n_paths));
    text_elements->setText(integer_text(static_cast<std::int64_t>(analysis.elements.size())));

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
    analysisDiagram->set_matrix(network.conn_matrix);
    analysisDiagram->set_ends(model.jstart, model.jend);
    analysisDiagram->set_positions(positions);
    show_analysis(std::move(analysis));
    pages_->setCurrentWidget(results_page_);
}

void TAnalysisTab::show_analysis(TExactAnalysis analysis) {
    edit_at->setText(real_text(analysis.at));
    text_R_at->setText(real_text(analysis.R_at));

    importanceTable->setSortingEnabled(false);
    importanceTable->clearContents();
    importanceTable->setRowCount(static_cast<int>(analysis.elements.size()));
    for (int row = 0; row < importanceTable->rowCount(); ++row) {
        const TElementImportance& e = analysis.elements[static_cast<std::size_t>(row)];
        auto* name = new QTableWidgetItem(element_text(e.element));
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
        for (const int i : cut.elements) names << element_text(analysis.elements[static_cast<std::size_t>(i)].element);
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
