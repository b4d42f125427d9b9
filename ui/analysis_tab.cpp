/*
 * Builds the results tab and fills it from the latest run: chart, figures, importance table, cut
 * sets, coloured diagram and the form for asking another exact question. The stacked pages show
 * either a notice or the results; show_run fills the second one and clear goes back to the first.
 * A new question or a new time t goes through start_job, which keeps one background job in job_,
 * and the job's end comes back through analysis_finished. The analysis on screen lives in
 * analysis_, the rest of its outcome in exact_, and request_ remembers the question, so that a
 * change of t alone asks it again. Bad input is refused by an exception before a job starts, which
 * leaves the figures shown as they were.
 */
#include "analysis_tab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>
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
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <utility>

#include "error_box.h"
#include "chart_view.h"
#include "element_text.h"
#include "exact_model.h"
#include "model_error.h"
#include "number_text.h"
#include "table_copy.h"
#include "trials.h"

namespace netrel::ui {

namespace {

// The colours of the chart's lines and band. The band's fourth number is its alpha, 120 of 255, so
// the chart background shows through it.
const QColor kExactColour(0, 0, 160);
const QColor kTrialsColour(200, 0, 0);
const QColor kBandColour(255, 255, 255, 120);
const QColor kIndependentColour(128, 0, 255);

// Stands in for any figure whose optional value is empty, both in labels and in table cells.
const QString kNoValue = QStringLiteral("—");

// In pixels, used as both the least width and the least height of the diagram.
constexpr int kDiagramSide = 125;
// The division of the tab between the chart and the tabs below it, at the
// start and as the window grows.
constexpr int kChartShare = 3;
// The shares serve twice: as the splitter's stretch factors and, times 100, as its first sizes of
// 300 and 200, which QSplitter scales to the height it really has.
constexpr int kTablesShare = 2;
// A figure's box grows with the window up to this width.
constexpr int kFigureMaxWidth = 280;

// A figure in the given format of finite numbers; infinite ones as "∞".
QString figure_text(double value, QString (*format)(double) = brief_text) {
    // Infinity is caught before the formatter sees it. The sign is kept, so a negative infinity
    // reads differently from a positive one.
    if (std::isinf(value)) return value > 0 ? QStringLiteral("∞") : QStringLiteral("-∞");
    return format(value);
}

// The overload for figures that may be undefined: an empty optional gives the dash, anything else
// goes on to the overload above with the same format.
QString figure_text(const std::optional<double>& value, QString (*format)(double) = brief_text) {
    return value ? figure_text(*value, format) : kNoValue;
}

// A figure in at most six significant digits, the whole value in its tooltip.
void show_figure(QLabel* label, const std::optional<double>& value) {
    // Label and tooltip come from the same value and differ just in the format passed, so an
    // undefined figure shows the dash in both.
    label->setText(figure_text(value));
    label->setToolTip(figure_text(value, real_text));
}

// The time of the figures shown, in short in the field and whole in its tooltip.
void show_time(QLineEdit* edit, double at) {
    // QLineEdit::setText does not emit textEdited, so writing the time here leaves at_typed_ alone
    // and picked_request can still tell a time the user typed from one the program filled in.
    edit->setText(brief_text(at));
    edit->setToolTip(QStringLiteral("Время t, при котором показаны P(t), важность и сечения: %1. Enter — пересчитать.")
                         .arg(real_text(at)));
}

// A table cell that shows its number in short and sorts by it rather than
// by its text; the whole number is in its tooltip. An undefined figure
// sorts below every number.
class NumberItem : public QTableWidgetItem {
public:
    // Takes an optional so that a plain double, an optional figure and std::nullopt can all be
    // passed directly by the code that fills the table.
    explicit NumberItem(const std::optional<double>& value)
        : QTableWidgetItem(figure_text(value)),
          key_(value ? *value : -std::numeric_limits<double>::infinity()) {
        setToolTip(figure_text(value, real_text));
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setFlags(flags() & ~Qt::ItemIsEditable);
    }
    // QTableWidget sorts through this operator. Compared as text, "10" would come before "9"; the
    // keys put 9 first. An item of another class falls back to the ordinary comparison.
    bool operator<(const QTableWidgetItem& other) const override {
        if (const auto* number = dynamic_cast<const NumberItem*>(&other)) return key_ < number->key_;
        return QTableWidgetItem::operator<(other);
    }

private:
    // The unrounded value, so two cells that read the same in short still sort in their true
    // order.
    double key_;
};

QLabel* caption(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

// Makes a sunken, selectable field for one number. The name becomes the object name and is read as
// Latin-1, so keep it to plain ASCII.
QLabel* figure(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumWidth(90);
    label->setMaximumWidth(kFigureMaxWidth);
    // Ignored makes the layout disregard the width of the text: a long number cannot push its
    // column wider, and the width stays between the 90 pixels above and the maximum.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}


QString nodes_text(const std::vector<int>& nodes) {
    QStringList list;
    for (int v : nodes) list << integer_text(v);
    return list.join(QStringLiteral(", "));
}

// Describes the question an analysis answered. The two-terminal case leaves the switch and is
// worded at the end, where at() throws if the list holds fewer than two nodes.
QString kind_text(const TTerminals& terminals) {
    switch (terminals.kind) {
        case TTerminals::TKind::all:
            return QStringLiteral("Связность всех вершин сети; опыты — между начальной и конечной вершинами");
        case TTerminals::TKind::k:
            return QStringLiteral("Связность вершин %1; опыты — между начальной и конечной вершинами")
                .arg(nodes_text(terminals.nodes));
        case TTerminals::TKind::two: break;
    }
    return QStringLiteral("Связность начальной и конечной вершин (%1 и %2)")
        .arg(integer_text(terminals.nodes.at(0)), integer_text(terminals.nodes.at(1)));
}

// The nodes typed for k-terminal: numbers separated by commas or blanks.
std::vector<int> terminals_of(const QString& text) {
    // A run of commas, semicolons and blanks counts as one separator, so "1, 4;9" gives 1, 4 and
    // 9. The expression is static and is thus built once.
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    std::vector<int> nodes;
    // Skipping empty parts lets a leading or trailing comma pass. Nothing here looks for repeated
    // nodes or nodes outside the network; picked_request has the whole question checked
    // afterwards.
    for (const QString& part : text.split(separators, Qt::SkipEmptyParts)) nodes.push_back(integer_of(part));
    if (nodes.empty()) throw ModelError("Не заданы вершины, которые должны быть связаны");
    return nodes;
}

}  // namespace

// Creates all widgets once; the other methods just refill them. The widgets belong to their Qt
// parents, so the member pointers are not to be deleted by hand.
TAnalysisTab::TAnalysisTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabSheet3"));
    // Holds two pages and shows one at a time. btn_analyseClick looks at the current page to know
    // whether there is a result to ask about.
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
    // Keeps the user from dragging the line so far that the chart or the tabs vanish altogether.
    splitter->setChildrenCollapsible(false);
    page_layout->addWidget(splitter);

    analysisChart = new TChartView(splitter);
    analysisChart->setObjectName(QStringLiteral("analysisChart"));
    analysisChart->setMinimumSize(200, 140);
    // The legend in a row of its own below the curves, never over them.
    auto* legend_row = new QCPLayoutGrid;
    analysisChart->plotLayout()->addElement(1, 0, legend_row);
    // A stretch factor close to zero gives nearly all the height to the row with the curves and
    // leaves the legend about as high as its names need.
    analysisChart->plotLayout()->setRowStretchFactor(1, 0.001);
    legend_row->setMargins(QMargins(4, 0, 4, 2));
    // Adding the legend to this layout takes it out of the inset layout inside the axes, where
    // QCustomPlot puts it at first.
    legend_row->addElement(0, 0, analysisChart->legend);
    analysisChart->legend->setVisible(true);
    analysisChart->legend->setBrush(QColor(255, 255, 255, 160));
    analysisChart->legend->setFillOrder(QCPLegend::foColumnsFirst);
    analysisChart->legend->setColumnSpacing(6);
    analysisChart->legend->setIconSize(18, 9);
    analysisChart->legend->setMargins(QMargins(3, 1, 3, 1));
    // The band first, so that the curves are drawn over its shading.
    band_low = analysisChart->add_line(QStringLiteral("95 % (нижняя)"), Qt::NoPen);
    // Each value holds from its point until the next one, as a survival estimate changes in jumps.
    // The other edge of the band and the trials' curve use the same style, so their steps line up.
    band_low->setLineStyle(QCPGraph::lsStepLeft);
    // The two edges make one band, so just the upper one is named in the legend.
    band_low->removeFromLegend();
    band_high = analysisChart->add_line(QStringLiteral("95 %"), Qt::NoPen);
    band_high->setLineStyle(QCPGraph::lsStepLeft);
    band_high->setBrush(kBandColour);
    // Fills the area between the two edges rather than down to the axis. Neither edge has a pen,
    // so this shading is all that is seen of them.
    band_high->setChannelFillGraph(band_low);
    // The exact curve under the trials' one: where they agree, both show.
    exact_line = analysisChart->add_line(QStringLiteral("Точная P(t)"), QPen(kExactColour, 3));
    survival_line = analysisChart->add_line(QStringLiteral("Опыты"), QPen(kTrialsColour, 1));
    survival_line->setLineStyle(QCPGraph::lsStepLeft);
    QPen dashed(kIndependentColour, 1.5);
    dashed.setStyle(Qt::DashLine);
    independent_line = analysisChart->add_line(QStringLiteral("Независимые пути"), dashed);
    QPen marker(QColor(60, 60, 60), 1);
    marker.setStyle(Qt::DotLine);
    at_marker = new QCPItemStraightLine(analysisChart);
    at_marker->setObjectName(QStringLiteral("at_marker"));
    at_marker->setPen(marker);
    at_label = new QCPItemText(analysisChart);
    at_label->setObjectName(QStringLiteral("at_label"));
    // The height of the label is a fraction of the axis rectangle counted from its top, while its
    // horizontal place stays in units of time. It thus keeps its height whatever the range of the
    // vertical axis.
    at_label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    at_label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    at_label->setPadding(QMargins(3, 1, 3, 1));
    at_label->setFont(analysisChart->font());
    // Hides the marker and its label until an analysis brings a time to show.
    mark_time(std::nullopt);
    // The legend wraps its names into rows when the chart is too narrow
    // for one.
    connect(analysisChart, &QCustomPlot::beforeReplot, analysisChart, [this] { fit_legend(); });

    // The figures, the element table, the cut sets and the diagram each
    // take the whole width of a tab of their own.
    auto* sides = new QTabWidget(splitter);
    sides->setObjectName(QStringLiteral("analysisSides"));
    // The figures scroll where the pane is too low for all of them, so
    // that the chart keeps its share of a small window.
    auto* figures_scroll = new QScrollArea(sides);
    figures_scroll->setObjectName(QStringLiteral("figuresPage"));
    figures_scroll->setWidgetResizable(true);
    figures_scroll->setFrameShape(QFrame::NoFrame);
    auto* figures_page = new QWidget(figures_scroll);
    auto* figures = new QGridLayout(figures_page);
    figures->setContentsMargins(4, 4, 4, 4);
    figures->setVerticalSpacing(3);
    figures->setHorizontalSpacing(8);
    label_exact_mttf = caption(QStringLiteral("Точное среднее время до отказа:"), figures_page);
    text_exact_mttf = figure("text_exact_mttf", figures_page);
    text_Tc_ci = figure("text_Tc_ci", figures_page);
    // Twice the usual width, because this field holds the mean and both ends of its interval and
    // spans three columns.
    text_Tc_ci->setMaximumWidth(2 * kFigureMaxWidth);
    label_capped = new QLabel(figures_page);
    label_capped->setObjectName(QStringLiteral("label_capped"));
    label_capped->setWordWrap(true);
    label_capped->setStyleSheet(QStringLiteral("color: #b00000"));
    label_capped->hide();
    text_paths = figure("text_paths", figures_page);
    text_elements = figure("text_elements", figures_page);
    edit_at = new QLineEdit(figures_page);
    edit_at->setObjectName(QStringLiteral("edit_at"));
    edit_at->setToolTip(QStringLiteral("Время t для P(t), важности и сечений; Enter — пересчитать"));
    label_R_at = caption(QStringLiteral("Точная P(t):"), figures_page);
    text_R_at = figure("text_R_at", figures_page);
    label_at_state = new QLabel(figures_page);
    label_at_state->setObjectName(QStringLiteral("label_at_state"));
    label_at_state->setWordWrap(true);
    // Captions to the left of their figures, two columns of them.
    figures->addWidget(label_exact_mttf, 0, 0);
    figures->addWidget(text_exact_mttf, 0, 1);
    figures->addWidget(caption(QStringLiteral("Tc и его 95 % интервал:"), figures_page), 1, 0);
    figures->addWidget(text_Tc_ci, 1, 1, 1, 3);
    figures->addWidget(caption(QStringLiteral("t:"), figures_page), 2, 0);
    figures->addWidget(edit_at, 2, 1);
    figures->addWidget(label_R_at, 3, 0);
    figures->addWidget(text_R_at, 3, 1);
    figures->addWidget(label_at_state, 3, 2, 1, 2);
    figures->addWidget(caption(QStringLiteral("Путей:"), figures_page), 0, 2);
    figures->addWidget(text_paths, 0, 3);
    figures->addWidget(caption(QStringLiteral("Элементов:"), figures_page), 2, 2);
    figures->addWidget(text_elements, 2, 3);
    edit_at->setMaximumWidth(kFigureMaxWidth);
    figures->addWidget(label_capped, 4, 0, 1, 4);
    label_exact_refusal = new QLabel(figures_page);
    label_exact_refusal->setObjectName(QStringLiteral("label_exact_refusal"));
    label_exact_refusal->setWordWrap(true);
    label_exact_refusal->hide();
    figures->addWidget(label_exact_refusal, 5, 0, 1, 4);
    label_kind = new QLabel(figures_page);
    label_kind->setObjectName(QStringLiteral("label_kind"));
    label_kind->setWordWrap(true);
    figures->addWidget(label_kind, 6, 0, 1, 4);
    text_b10 = figure("text_b10", figures_page);
    text_median = figure("text_median", figures_page);
    text_b90 = figure("text_b90", figures_page);
    figures->addWidget(caption(QStringLiteral("Ресурс до P = 0,9:"), figures_page), 7, 0);
    figures->addWidget(text_b10, 7, 1);
    figures->addWidget(caption(QStringLiteral("Ресурс до P = 0,5:"), figures_page), 7, 2);
    figures->addWidget(text_median, 7, 3);
    figures->addWidget(caption(QStringLiteral("Ресурс до P = 0,1:"), figures_page), 8, 0);
    figures->addWidget(text_b90, 8, 1);
    // In a wide window the figures keep a readable width and the room is
    // left at the right.
    figures->setColumnStretch(1, 2);
    figures->setColumnStretch(3, 1);
    // Column 4 holds no widget. With stretches 2, 1 and 3 it takes half of the spare width, until
    // the maximum widths of the figures leave it even more.
    figures->setColumnStretch(4, 3);
    // The empty last row takes the spare height, which keeps the figures together at the top.
    figures->setRowStretch(9, 1);
    // Handed over after the layout is in place: QScrollArea expects the page to have its layout by
    // this call. The scroll area owns the page from here on.
    figures_scroll->setWidget(figures_page);
    sides->addTab(figures_scroll, QStringLiteral("Показатели"));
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
    // While this is on, a cell set in the sorted column can move its row at once. The methods that
    // refill the table therefore switch it off first and on again at the end.
    importanceTable->setSortingEnabled(true);
    copy_rows_on_ctrl_c(importanceTable);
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

    // The question and the availability, in a page that scrolls rather than
    // making the tab taller.
    auto* question_scroll = new QScrollArea(sides);
    question_scroll->setObjectName(QStringLiteral("questionPage"));
    question_scroll->setWidgetResizable(true);
    question_scroll->setFrameShape(QFrame::NoFrame);
    auto* question_page = new QWidget(question_scroll);
    auto* question = new QGridLayout(question_page);
    question->setContentsMargins(4, 4, 4, 4);
    question->setVerticalSpacing(3);
    combo_kind = new QComboBox(question_page);
    combo_kind->setObjectName(QStringLiteral("combo_kind"));
    combo_kind->addItems({QStringLiteral("Начальной и конечной вершин"), QStringLiteral("Всех вершин"),
                          QStringLiteral("Заданных вершин")});
    combo_kind->setToolTip(QStringLiteral("Какие вершины должны остаться связаны: вопрос точного анализа"));
    edit_terminals = new QLineEdit(question_page);
    edit_terminals->setObjectName(QStringLiteral("edit_terminals"));
    edit_terminals->setToolTip(QStringLiteral("Номера вершин через запятую, например 1, 4, 9"));
    // Matches the first entry of combo_kind, which needs no list of nodes; the field opens when
    // the third entry is picked.
    edit_terminals->setEnabled(false);
    edit_element_repair = new QLineEdit(question_page);
    edit_element_repair->setObjectName(QStringLiteral("edit_element_repair"));
    edit_element_repair->setToolTip(QStringLiteral(
        "Каждая вершина и связь восстанавливается с этой интенсивностью независимо от других; пусто — без "
        "восстановления"));
    btn_analyse = new QPushButton(QStringLiteral("Рассчитать"), question_page);
    btn_analyse->setToolTip(QStringLiteral("Точный анализ выбранного вопроса (Enter в полях); во время расчёта — отмена"));
    btn_analyse->setObjectName(QStringLiteral("btn_analyse"));
    label_analysis_state = new QLabel(question_page);
    label_analysis_state->setObjectName(QStringLiteral("label_analysis_state"));
    label_analysis_state->setWordWrap(true);
    label_analysis_state->setStyleSheet(QStringLiteral("color: #b00000"));
    question->addWidget(caption(QStringLiteral("Связность:"), question_page), 0, 0);
    question->addWidget(combo_kind, 0, 1);
    question->addWidget(caption(QStringLiteral("Вершины:"), question_page), 1, 0);
    question->addWidget(edit_terminals, 1, 1);
    question->addWidget(caption(QStringLiteral("Интенсивность восстановления элементов:"), question_page), 2, 0);
    question->addWidget(edit_element_repair, 2, 1);
    label_own_repair = new QLabel(question_page);
    label_own_repair->setObjectName(QStringLiteral("label_own_repair"));
    label_own_repair->setWordWrap(true);
    question->addWidget(label_own_repair, 3, 0, 1, 2);
    question->addWidget(btn_analyse, 4, 1, Qt::AlignLeft);
    question->addWidget(label_analysis_state, 5, 0, 1, 2);
    group_availability = new QGroupBox(QStringLiteral("Готовность"), question_page);
    group_availability->setObjectName(QStringLiteral("group_availability"));
    auto* availability = new QGridLayout(group_availability);
    availability->setVerticalSpacing(3);
    text_A = figure("text_A", group_availability);
    text_A_at = figure("text_A_at", group_availability);
    text_frequency = figure("text_frequency", group_availability);
    text_mean_up = figure("text_mean_up", group_availability);
    text_mean_down = figure("text_mean_down", group_availability);
    // Pairs each caption with its field, so a new availability figure needs one row here and one
    // line in show_availability.
    const std::pair<const char*, QLabel*> availability_rows[] = {
        {"Стационарная готовность:", text_A},
        {"Готовность при t:", text_A_at},
        {"Частота отказов сети:", text_frequency},
        {"Средняя наработка между отказами:", text_mean_up},
        {"Среднее время восстановления связности:", text_mean_down},
    };
    int row = 0;
    // The row number goes up in the second addWidget, after the caption has used it, so a caption
    // and its figure share a row.
    for (const auto& [name, text] : availability_rows) {
        availability->addWidget(caption(QString::fromUtf8(name), group_availability), row, 0);
        availability->addWidget(text, row++, 1);
    }
    availability->setColumnStretch(1, 1);
    question->addWidget(group_availability, 6, 0, 1, 2);
    question->setColumnStretch(1, 1);
    question->setRowStretch(7, 1);
    // Hidden until show_availability gets an analysis that has availability figures.
    group_availability->hide();
    question_scroll->setWidget(question_page);
    // Before "Схема", which stays last.
    sides->insertTab(sides->indexOf(diagram_page), question_scroll, QStringLiteral("Связность"));
    connect(combo_kind, &QComboBox::currentIndexChanged, this,
            [this](int index) { edit_terminals->setEnabled(index == 2); });
    // Enter in either field of the question calls the same method as the button. As that method
    // toggles, Enter while a question is being computed cancels it, just as the button does.
    connect(btn_analyse, &QPushButton::clicked, this, guarded(this, &TAnalysisTab::btn_analyseClick));
    connect(edit_terminals, &QLineEdit::returnPressed, this, guarded(this, &TAnalysisTab::btn_analyseClick));
    connect(edit_element_repair, &QLineEdit::returnPressed, this, guarded(this, &TAnalysisTab::btn_analyseClick));
    // Both parts grow with the window, in their first proportion.
    splitter->setStretchFactor(0, kChartShare);
    splitter->setStretchFactor(1, kTablesShare);
    splitter->setSizes({kChartShare * 100, kTablesShare * 100});

    connect(edit_at, &QLineEdit::returnPressed, this, guarded(this, &TAnalysisTab::edit_atReturnPressed));
    // The signal textEdited comes from the user's edits and not from setText, which is what makes
    // the flag mean a typed time. It stays set until reset_question.
    connect(edit_at, &QLineEdit::textEdited, this, [this] { at_typed_ = true; });
    // Has to come last: it reaches set_busy through stop_job, and that touches the fields and the
    // button made above.
    clear();
}

// Runs before each replot and measures the names anew, since the width of the chart and the set of
// names in the legend can both change between replots.
void TAnalysisTab::fit_legend() {
    QCPLegend* legend = analysisChart->legend;
    int names = 0;
    int width = 0;
    for (int i = 0; i < legend->itemCount(); ++i) {
        // A name taken out of the legend may leave its cell empty.
        if (QCPAbstractLegendItem* item = legend->item(i)) {
            width += item->minimumOuterSizeHint().width() + legend->columnSpacing();
            ++names;
        }
    }
    // All names go in one row if they fit, otherwise in rows of half the names, rounded up: four
    // names make two and two, three make two and one. The 8 equals the left and right margins of
    // the legend's row, 4 each.
    const int wrap = width <= analysisChart->width() - 8 ? names : (names + 1) / 2;
    // Most replots change nothing here, and placing the names again would be wasted work on each
    // of them.
    if (legend->wrap() == wrap) return;
    legend->setWrap(wrap);
    legend->setFillOrder(QCPLegend::foColumnsFirst, true);  // places the names anew
}

// Returns the tab to its state before the first run. The fields of the question keep their text,
// as emptying them is left to reset_question.
void TAnalysisTab::clear() {
    label_no_run->setText(QStringLiteral("Моделирование ещё не выполнялось: результаты анализа появятся "
                                         "после первого расчёта (кнопка «Моделирование» на вкладке «Графики»)."));
    pages_->setCurrentWidget(label_no_run);
    // Drops a running analysis before the results are forgotten, so that its end cannot fill a tab
    // that shows no run.
    stop_job();
    label_analysis_state->clear();
    analysis_.reset();
    exact_.reset();
    has_run_ = false;
    exact_refusal_.clear();
    curves_ = {};
}

// Puts the outcome back together for a caller. The analysis inside exact_ may be moved out or
// belong to an earlier t, so the copy takes the one from analysis_. Gives nothing when either half
// is absent.
std::optional<TExactOutcome> TAnalysisTab::shown_exact() const {
    if (!exact_ || !analysis_) return std::nullopt;
    TExactOutcome shown = *exact_;
    shown.analysis = *analysis_;
    return shown;
}

void TAnalysisTab::show_run(const TNetModel& model, const TNetwork& network, const TChartData& chart,
                            const std::optional<TNodePositions>& positions, TRunAnalysis exact_run) {
    std::optional<TExactAnalysis> analysis;
    std::vector<double> times, exact;
    if (exact_run.exact) {
        analysis = exact_run.exact->analysis;
        for (const TReliabilityPoint& p : exact_run.exact->curve) {
            times.push_back(p.t);
            exact.push_back(p.R);
        }
    }
    // The analysis and the points of the curve are copied out above, before this move. Below this
    // line use exact_ and the copies; exact_run still serves for its error text and its element
    // list.
    exact_ = std::move(exact_run.exact);
    const double axis_max = chart.axis_max;
    // Without an exact outcome the empty set of lives turns the three fields into dashes.
    const TLives lives = exact_ ? exact_->lives : TLives{};

    // These three outlive the call: each later question is asked about this network, and the
    // two-terminal one between these ends.
    network_ = network;
    start_ = model.jstart;
    end_ = model.jend;
    has_run_ = true;
    // A network too wide for the exact methods still lists its elements.
    exact_refusal_ = analysis ? QString() : with_full_stop(QString::fromStdString(exact_run.error));
    label_exact_refusal->setText(QStringLiteral("Точный анализ для этого расчёта не выполнен: ") + exact_refusal_);
    label_exact_refusal->setVisible(!analysis);
    chart_ = chart;
    // The question the run's own analysis stands for: its two ends, with no repair rate for the
    // elements. Enter in the field of t repeats it with another time.
    request_ = TAnalysisRequest{two_terminal(model.jstart, model.jend), {}, {}, {}};
    // An analysis still running was started for the previous run, and its result must not land
    // among the figures of this one.
    stop_job();
    label_analysis_state->clear();
    show_lives(lives);

    // When the run was made with repair, the captions of the exact figures and the name of their
    // curve say that they are without it, so the reader does not take them for the same quantity
    // as the trials' results.
    const QString without_repair = model.with_repair ? QStringLiteral(" (без восстановления)") : QString();
    label_exact_mttf->setText(QStringLiteral("Точное среднее время до отказа") + without_repair + ':');
    label_R_at->setText(QStringLiteral("Точная P(t)") + without_repair + ':');
    exact_line->setName(QStringLiteral("Точная P(t)") + without_repair);

    show_figure(text_exact_mttf, analysis ? std::optional<double>(analysis->mttf) : std::nullopt);
    // Builds the same text twice, in short for the field and in full for its tooltip, such as "120
    // (110 … 131)". Without an interval just the mean is given.
    const auto interval = [&model](QString (*format)(double)) {
        return model.Tc_ci95 ? format(model.Tc) + QStringLiteral(" (") + format(model.Tc_ci95->low) +
                                   QStringLiteral(" … ") + format(model.Tc_ci95->high) + ')'
                             : format(model.Tc);
    };
    text_Tc_ci->setText(interval(brief_text));
    text_Tc_ci->setToolTip(interval(real_text));
    label_capped->setVisible(model.capped_intervals > 0);
    label_capped->setText(model.capped_intervals > 0
                              ? QStringLiteral("Интервалов до отказа, взятых с ограничением %1: %2. Опыты описывают "
                                               "модель с этим ограничением, а не точное среднее время до отказа сети.")
                                    .arg(QString::fromUtf8(kMaxIntervalText), integer_text(model.capped_intervals))
                              : QString());
    // Without the analysis, the paths the run's search listed ("+" when it
    // stopped before the last).
    text_paths->setText(analysis && analysis->n_paths ? integer_text(*analysis->n_paths)
                        : model.pathes.complete && is_ten_node(network) ? integer_text(model.pathes.found)
                                                                         : QStringLiteral("не подсчитано"));
    // Without an analysis the number comes from the run's own element list, so the field is filled
    // in either case.
    text_elements->setText(integer_text(
        static_cast<std::int64_t>(analysis ? analysis->elements.size() : exact_run.elements.size())));

    analysisChart->set_home(axis_max);
    QVector<double> x(times.begin(), times.end());
    QVector<double> y(exact.begin(), exact.end());
    // The last argument tells QCustomPlot that the points are already in order of time and spares
    // it the sort, so the curve has to arrive in ascending t.
    exact_line->setData(x, y, true);
    TChartView::set_line(independent_line, chart.line_points);
    // A run without that curve does not name it either.
    if (chart.line_points.empty()) independent_line->removeFromLegend();
    else independent_line->addToLegend();
    analysisChart->legend->setFillOrder(QCPLegend::foColumnsFirst, true);  // no empty cell left
    // The curve and both edges of the band are taken from the same points through a pointer to the
    // member wanted, so their steps fall at the same times.
    TChartView::set_survival_line(survival_line, model.survival, &TSurvivalPoint::S);
    TChartView::set_survival_line(band_low, model.survival, &TSurvivalPoint::low);
    TChartView::set_survival_line(band_high, model.survival, &TSurvivalPoint::high);
    analysisChart->replot();

    // Keeps the numbers behind the lines. A later successful question replaces the exact times and
    // values; the trials' points and the independent line belong to the run and stay.
    curves_ = {times, exact, model.survival, chart.line_points};
    // The diagram gets the new network before show_analysis or show_elements hands it values for
    // the elements of that network.
    analysisDiagram->set_network(network, positions);
    analysisDiagram->set_ends(model.jstart, model.jend);
    analysisDiagram->set_positions(positions);
    // Both branches settle analysis_: show_analysis stores the new one, show_elements empties it,
    // so no analysis of an earlier run is left behind.
    if (analysis) {
        show_analysis(std::move(*analysis));
    } else {
        label_kind->clear();
        group_availability->hide();
        show_elements(exact_run.elements);
    }
    pages_->setCurrentWidget(results_page_);
    // A question picked before stays picked: the new run's network is asked it too.
    if (combo_kind->currentIndex() != 0 || !edit_element_repair->text().trimmed().isEmpty()) run_guarded([this] {
        // Depends on the steps above: the results page has to be current, or the click is ignored,
        // and the old job has to be stopped, or the click would cancel it instead of asking.
        btn_analyseClick();
    });
}

// Takes the form back to the plain two-terminal question. With at_typed_ off, the next question is
// sent without a time of its own until the user types one.
void TAnalysisTab::reset_question() {
    stop_job();
    combo_kind->setCurrentIndex(0);
    edit_terminals->clear();
    edit_element_repair->clear();
    edit_at->clear();
    at_typed_ = false;
    label_analysis_state->clear();
}

namespace {

// "1 элемента", "2 элементов": after "у N из".
QString elements_after_of(std::int64_t count) {
    // Russian takes the singular after numbers ending in 1, except those ending in 11: 21 passes
    // both tests and gives "элемента", while 11 and 111 fail the second and give "элементов".
    return count % 10 == 1 && count % 100 != 11 ? QStringLiteral("элемента") : QStringLiteral("элементов");
}

}  // namespace

// The field's share of the elements: those without a repair rate of their own.
void TAnalysisTab::show_own_repair_rates() {
    // Adds up booleans, so each node or tie with a rate of its own counts as one.
    std::int64_t own = 0;
    for (const TNode& node : network_.nodes) own += node.repair_rate.has_value();
    for (const TTie& tie : network_.ties) own += tie.repair_rate.has_value();
    const auto all = static_cast<std::int64_t>(network_.nodes.size() + network_.ties.size());
    QString text;
    // Tested before the comparison with the total, so a network with no elements gets this text
    // and not the one saying that all have a rate.
    if (own == 0) {
        text = QStringLiteral("Своей интенсивности восстановления нет ни у одного элемента: поле задаёт её всем.");
    } else if (own == all) {
        text = QStringLiteral("Своя интенсивность восстановления есть у всех %1 %2 сети; поле не используется.")
                   .arg(integer_text(all), elements_after_of(all));
    } else {
        text = QStringLiteral("Своя интенсивность восстановления есть у %1 из %2 %3 сети; поле задаёт её остальным, "
                              "без него расчёт готовности невозможен.")
                   .arg(integer_text(own), integer_text(all), elements_after_of(all));
    }
    label_own_repair->setText(text);
}

// Turns the form into a request, or throws if a field cannot be used. It changes nothing in the
// tab, so a refusal costs the user neither the figures nor the state of the button.
TAnalysisRequest TAnalysisTab::picked_request() const {
    // Starts with no time and no repair rate; each is set just when its field has something to
    // say, and an empty one leaves the choice to the analysis.
    TAnalysisRequest request;
    switch (combo_kind->currentIndex()) {
        case 1: request.terminals = all_terminal(); break;
        case 2: request.terminals = k_terminal(terminals_of(edit_terminals->text())); break;
        // Also covers a combo box with nothing selected, whose index is -1.
        default: request.terminals = two_terminal(start_, end_); break;
    }
    const QString repair = edit_element_repair->text().trimmed();
    if (!repair.isEmpty()) request.element_repair_rate = real_of(repair);
    // A time the user typed stays the time of the figures.
    if (at_typed_ && !edit_at->text().trimmed().isEmpty())
        request.at = analysis_ && edit_at->text() == brief_text(analysis_->at) ? analysis_->at : real_of(edit_at->text());
    // What can never be answered (a node outside the network or named
    // twice, a bad time or repair rate) is refused here, with the model's
    // message, and the figures shown stay.
    check_exact_question(network_, request.terminals, request.at, request.element_repair_rate);
    return request;
}

void TAnalysisTab::btn_analyseClick() {
    // On the page with the notice there is no network to ask about.
    if (pages_->currentWidget() != results_page_) return;
    if (job_ && job_at_time_) return;  // the button waits for "t:"
    // During a question's job the same button reads "Отмена", and a second press means cancel. The
    // text is set after stop_job, which leaves this label to its callers.
    if (job_) {
        stop_job();
        label_analysis_state->setText(QStringLiteral("Расчёт отменён; показаны прежние результаты."));
        return;
    }
    // The request is built before start_job is entered, so if picked_request throws, no job starts
    // and the two texts below are not touched.
    start_job(picked_request(), false);
    label_analysis_state->setText(QStringLiteral("Идёт расчёт…"));
    btn_analyse->setText(QStringLiteral("Отмена"));
}

// Starts either kind of job: at_time is true when just t changes and false for a whole question.
// The flag decides which inputs are locked and which method takes the result.
void TAnalysisTab::start_job(TAnalysisRequest request, bool at_time) {
    // Copied before the request is moved into the job below. analysis_finished reads the repair
    // rate from here, as the field may have been edited in the meantime.
    pending_ = request;
    // Set before set_busy, which reads it to choose what to lock.
    job_at_time_ = at_time;
    // The end of a job superseded since may still be queued: it is not this one's.
    const std::uint64_t serial = ++job_serial_;
    // The callback carries its own number: if job 1 ends while job 2 is the current one, 1 differs
    // from 2 and the call is dropped. A job stopped without a successor still passes this test,
    // and analysis_finished then returns because job_ is empty.
    job_ = std::make_unique<TAnalysisJob>(this, network_, std::move(request), chart_, [this, serial] {
        if (serial == job_serial_) run_guarded([this] { analysis_finished(); });
    });
    set_busy(true);
}

// Drops the job, if there is one, and unlocks the inputs. It does the same with no job running, so
// callers need not check. The message under the question is left to the caller, since a cancel and
// a new run need different ones.
void TAnalysisTab::stop_job() {
    job_.reset();
    set_busy(false);
    btn_analyse->setText(QStringLiteral("Рассчитать"));
    label_at_state->clear();
}

// Leaves the tab as it was before the job. A time being computed gives way in its field to the
// time of the figures shown; a question gets a message instead.
void TAnalysisTab::cancel_analysis() {
    if (!job_) return;
    const bool at_time = job_at_time_;
    stop_job();
    if (at_time) {
        if (analysis_) show_time(edit_at, analysis_->at);
    } else {
        label_analysis_state->setText(QStringLiteral("Расчёт отменён; показаны прежние результаты."));
    }
}

// What would change the question of the analysis running waits for it: the
// question while "t:" computes, "t:" while the question does.
void TAnalysisTab::set_busy(bool on) {
    // At most one of the two flags is true, and with the job over both are false, which opens
    // everything again.
    const bool at_time = on && job_at_time_;
    const bool question = on && !job_at_time_;
    edit_at->setEnabled(!question);
    // The list names its type because the three pointers differ in class and have only a base in
    // common. The button stays enabled during a question, as it then serves to cancel it.
    for (QWidget* input : std::initializer_list<QWidget*>{combo_kind, edit_element_repair, btn_analyse})
        input->setEnabled(!at_time);
    // Unlocking has to respect the kind picked: this field is of use for the third entry alone.
    edit_terminals->setEnabled(!at_time && combo_kind->currentIndex() == 2);
}

// Takes the end of either kind of job and hands a time to at_finished. A question ends in one of
// three ways: no result, a refusal with a reason, or new exact figures.
void TAnalysisTab::analysis_finished() {
    // The job was stopped after its end had been queued.
    if (!job_) return;
    // The job leaves job_ first, so the code below sees the tab as idle, and it is destroyed on
    // the way out, also when at_finished throws.
    std::unique_ptr<TAnalysisJob> job = std::move(job_);
    set_busy(false);
    btn_analyse->setText(QStringLiteral("Рассчитать"));
    if (job_at_time_) {
        at_finished(*job);
        return;
    }
    // No result at all means the job was cancelled; a refusal does bring a result, with an error
    // and no exact part.
    if (!job->result) {
        label_analysis_state->setText(QStringLiteral("Расчёт отменён; показаны прежние результаты."));
        return;
    }
    TRunAnalysis run = std::move(*job->result);
    if (!run.exact) {
        // The trials' figures and curve stay; the exact ones of another question are gone.
        label_analysis_state->setText(QStringLiteral("Точный анализ не выполнен: ") +
                                      with_full_stop(QString::fromStdString(run.error)));
        label_kind->setText(label_analysis_state->text());
        exact_line->data()->clear();
        analysisChart->replot();
        show_figure(text_exact_mttf, std::nullopt);
        show_figure(text_R_at, std::nullopt);
        mark_time(std::nullopt);
        show_lives({});
        importanceTable->setRowCount(0);
        cutSetsList->clear();
        group_availability->hide();
        // Without analysis_, Enter in the field of t does nothing and shown_exact returns nothing,
        // until a question is answered or a new run comes.
        analysis_.reset();
        exact_.reset();
        return;
    }
    label_analysis_state->clear();
    TExactOutcome& exact = *run.exact;
    // Remembers the question actually answered. The time and the model stay empty, as
    // edit_atReturnPressed supplies both when it asks again.
    request_ = TAnalysisRequest{exact.analysis.terminals, {}, pending_.element_repair_rate, {}};
    std::vector<double> times, R;
    for (const TReliabilityPoint& p : exact.curve) {
        times.push_back(p.t);
        R.push_back(p.R);
    }
    exact_line->setData(QVector<double>(times.begin(), times.end()), QVector<double>(R.begin(), R.end()), true);
    analysisChart->replot();
    curves_.exact_times = times;
    curves_.exact = R;
    show_figure(text_exact_mttf, exact.analysis.mttf);
    text_elements->setText(integer_text(static_cast<std::int64_t>(exact.analysis.elements.size())));
    show_lives(exact.lives);
    // The analysis is moved out first and the rest then goes to exact_. What is needed from the
    // analysis inside exact, such as its terminals and number of elements, has to be read above
    // this line.
    TExactAnalysis analysis = std::move(exact.analysis);
    exact_ = std::move(exact);
    show_analysis(std::move(analysis));
}

void TAnalysisTab::show_lives(const TLives& lives) {
    show_figure(text_b10, lives.b10);
    show_figure(text_median, lives.median);
    show_figure(text_b90, lives.b90);
}

// The group disappears for an analysis without availability, so its fields may keep old numbers
// unseen until the next analysis that has them.
void TAnalysisTab::show_availability(const TExactAnalysis& analysis) {
    group_availability->setVisible(analysis.availability.has_value());
    if (!analysis.availability) return;
    const TExactAvailability& a = *analysis.availability;
    show_figure(text_A, a.steady);
    show_figure(text_A_at, a.at);
    show_figure(text_frequency, a.frequency);
    show_figure(text_mean_up, a.mean_up);
    show_figure(text_mean_down, a.mean_down);
}

// The elements of a run without their exact figures: name and rate.
void TAnalysisTab::show_elements(const TElementList& elements) {
    show_own_repair_rates();
    // An empty field goes with the absent analysis: there is no time the figures belong to, so the
    // marker on the chart is hidden too.
    edit_at->clear();
    show_figure(text_R_at, std::nullopt);
    mark_time(std::nullopt);
    // These fields may be narrower than their text, so the tooltip repeats it whole.
    for (QLabel* shown : {text_paths, text_elements}) shown->setToolTip(shown->text());
    // With sorting on, setting a cell in the sorted column could move the row, and the next cell
    // meant for it would land in another element's row.
    importanceTable->setSortingEnabled(false);
    importanceTable->clearContents();
    importanceTable->setRowCount(static_cast<int>(elements.size()));
    for (int row = 0; row < importanceTable->rowCount(); ++row) {
        const TFailElement& e = elements[static_cast<std::size_t>(row)];
        auto* name = new QTableWidgetItem(element_text(e, network_));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        importanceTable->setItem(row, 0, name);
        importanceTable->setItem(row, 1, new NumberItem(e.rate));
        // The columns of exact figures get undefined items rather than none, so they show dashes
        // and still sort by number.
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

// Shows everything that depends on the analysis: kind, availability, time, importance, cut sets
// and diagram. The curve and the lives are not set here, so a change of t alone leaves them as
// they are.
void TAnalysisTab::show_analysis(TExactAnalysis analysis) {
    show_own_repair_rates();
    // Joins two phrases into one sentence, for which the capital that begins the second has to
    // become a small letter.
    label_kind->setText(QStringLiteral("Показана ") + kind_text(analysis.terminals).left(1).toLower() +
                        kind_text(analysis.terminals).mid(1));
    show_availability(analysis);
    show_time(edit_at, analysis.at);
    show_figure(text_R_at, analysis.R_at);
    mark_time(analysis.at);
    for (QLabel* shown : {text_paths, text_elements}) shown->setToolTip(shown->text());

    importanceTable->setSortingEnabled(false);
    importanceTable->clearContents();
    importanceTable->setRowCount(static_cast<int>(analysis.elements.size()));
    // Row i matches analysis.elements[i] only while the table is being filled. Once sorting is on
    // again, a row number says nothing about the place in that list.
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
    // Sorts at once by the column and direction set in the header, so an order the user picked
    // holds for the new figures as well.
    importanceTable->setSortingEnabled(true);

    cutSetsList->clear();
    if (analysis.cut_sets.empty()) cutSetsList->addItem(QStringLiteral("Сечений до трёх элементов нет"));
    for (const TCutSet& cut : analysis.cut_sets) {
        QStringList names;
        // A cut set holds indices into analysis.elements, so names are looked up there and not in
        // the table, whose rows are sorted by now.
        for (const int i : cut.elements)
            names << element_text(analysis.elements[static_cast<std::size_t>(i)].element, network_);
        const QString joined = names.join(QStringLiteral(", ")) + QStringLiteral(" — ");
        // An item built with the list as its parent adds itself to it and is owned by it, so no
        // addItem follows.
        auto* item = new QListWidgetItem(joined + brief_text(cut.probability), cutSetsList);
        item->setToolTip(joined + real_text(cut.probability));
    }
    colour_diagram(analysis);
    // Stored last, because the move empties the argument that all the steps above read.
    analysis_ = std::move(analysis);
}

void TAnalysisTab::mark_time(const std::optional<double>& at) {
    at_marker->setVisible(at.has_value());
    at_label->setVisible(at.has_value());
    if (at) {
        // Two points with the same time make the line vertical. QCPItemStraightLine runs on past
        // both, so 0 and 1 do not limit its height.
        at_marker->point1->setCoords(*at, 0);
        at_marker->point2->setCoords(*at, 1);
        at_label->position->setCoords(*at, 0.02);
        // Its value beside it, on the side where the plot has room.
        const QCPRange shown = analysisChart->xAxis->range();
        // Past 70 % of the visible range the label is anchored by its right edge and lies to the
        // left of the line. With 0 to 100 shown, t = 80 puts it on the left and t = 50 on the
        // right.
        at_label->setPositionAlignment((*at > shown.lower + 0.7 * shown.size() ? Qt::AlignRight : Qt::AlignLeft) |
                                       Qt::AlignTop);
        at_label->setText(QStringLiteral("t = ") + brief_text(*at));
    }
    // Needed in both cases, since hiding the marker shows on the chart only after a replot too.
    analysisChart->replot();
}

void TAnalysisTab::colour_diagram(const TExactAnalysis& analysis) {
    double highest = 0;
    for (const TElementImportance& e : analysis.elements) highest = std::max(highest, e.birnbaum);
    TElementValues values;
    for (const TElementImportance& e : analysis.elements) {
        const TDiagramElement element = e.element.kind == kNodeElement ? TDiagramElement::node(e.element.j)
                                                                       : TDiagramElement::tie(e.element.j, e.element.k);
        // Scaled to the largest value, so the most important element takes the top colour however
        // small the numbers are: 0.02 and 0.05 become 0.4 and 1. If all are zero the division is
        // skipped and each gets 0.
        values[element] = highest > 0 ? e.birnbaum / highest : 0.0;
    }
    analysisDiagram->set_element_values(std::move(values));
    const QColor low = default_colour_scale(0);
    const QColor high = default_colour_scale(1);
    // The legend pairs the two ends of the colour scale with 0 and the largest importance, which
    // turns the relative colours back into real numbers.
    label_scale->setText(QStringLiteral("Бирнбаум при t: <span style=\"background:%1\">&nbsp;0&nbsp;</span> … "
                                        "<span style=\"background:%2\">&nbsp;%3&nbsp;</span>; "
                                        "<span style=\"background:#c8c8c8\">&nbsp;&nbsp;&nbsp;</span> серые — "
                                        "не влияют на ответ")
                             .arg(low.name(), high.name(), brief_text(highest)));
    label_scale->setToolTip(QStringLiteral("Серые элементы не лежат ни на одном пути между вершинами вопроса: их "
                                           "отказ на ответ не влияет"));
}

// Asks the shown question again for another t. A time such as 1234.56789 stands in the field as
// 1234.57; if that text is untouched, the full value is used, so Enter does not shift the time by
// rounding.
void TAnalysisTab::edit_atReturnPressed() {
    // Needs an analysis to take the question from, and leaves a running question alone. A time
    // still being computed does not stop it: the new time replaces that one.
    if (!analysis_ || (job_ && !job_at_time_)) return;
    // Bad text changes nothing, not even a time still being computed. The
    // time shown in short stands for the whole time of the figures.
    const double t = edit_at->text() == brief_text(analysis_->at) ? analysis_->at : real_of(edit_at->text());
    // Reached once the text has been read as a number. The old job is dropped here, before the new
    // one is created, so the two do not exist side by side.
    job_.reset();
    // Repeats the terminals and repair rate of the figures shown, not what the form says now, and
    // passes along the model kept in exact_, or null when there is none.
    start_job(TAnalysisRequest{request_.terminals, t, request_.element_repair_rate, exact_ ? exact_->model : nullptr},
              true);
    label_at_state->setText(QStringLiteral("Идёт расчёт…"));
}

// Takes the end of a job that changed just t. On success the new analysis replaces the old one;
// otherwise the figures stay and the field goes back to their time.
void TAnalysisTab::at_finished(TAnalysisJob& job) {
    label_at_state->clear();
    if (job.result && job.result->exact) {
        // Only analysis_ is replaced and exact_ keeps its earlier analysis, which is why
        // shown_exact puts the current one in its place.
        show_analysis(std::move(job.result->exact->analysis));
        return;
    }
    // The field goes back to the time of the figures still shown.
    if (analysis_) show_time(edit_at, analysis_->at);
    // The job was cancelled, which calls for no message.
    if (!job.result) return;
    const QString refusal = with_full_stop(QString::fromStdString(job.result->error));
    label_at_state->setText(QStringLiteral("P(t) не пересчитана: ") + refusal);
    // Thrown after the field and label are set, so the tab is already in order. It passes through
    // analysis_finished to the run_guarded call in the job's callback.
    throw std::runtime_error(job.result->error);
}

}  // namespace netrel::ui
