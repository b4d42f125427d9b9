#include "chart_view.h"

#include <QAction>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QLocale>

#include <algorithm>
#include <cmath>

#include "form_style.h"

namespace netrel::ui {

namespace {

const QColor kLime(0, 255, 0);
const QColor kGradientEnd(255, 128, 255);

// The bar's share of the space between two bars.
constexpr double kBarWidthShare = 0.7;
constexpr int kMarkGap = 10;
// Pixels between two marks shown side by side.
constexpr int kMarkRoom = 6;

// Times from this power of ten up are labelled as a mantissa times a power
// of ten: 200000000000000 is "2·10¹⁴".
constexpr int kFirstPowerLabel = 6;

QString superscript(int exponent) {
    static const QString digits = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    QString text = exponent < 0 ? QStringLiteral("⁻") : QString();
    for (const QChar digit : QString::number(std::abs(exponent))) text += digits[digit.digitValue()];
    return text;
}

int decimals_of(double step) { return step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9)); }

}  // namespace

// Steps of 1, 2 or 5 times a power of ten, with as many decimals in the
// labels as the step needs: whole numbers for a step of 1 or more, 0,05 and
// 0,1 below it, so that a short time axis is labelled too. Whole numbers
// have their digits grouped ("200 000"); from a million up every label is a
// mantissa times the axis' power of ten.
class TimeTicker : public QCPAxisTicker {
public:
    QString label(double tick, const QLocale& locale) const {
        if (power_ < kFirstPowerLabel) return locale.toString(tick, 'f', decimals_of(step_));
        if (tick == 0) return QStringLiteral("0");
        const double scale = std::pow(10.0, power_);
        return locale.toString(tick / scale, 'f', decimals_of(step_ / scale)) + QStringLiteral("·10") +
               superscript(power_);
    }

protected:
    double getTickStep(const QCPRange& range) override {
        const double largest = std::max(std::abs(range.lower), std::abs(range.upper));
        power_ = largest > 0 && std::isfinite(largest) ? static_cast<int>(std::floor(std::log10(largest))) : 0;
        const double step = QCPAxisTicker::getTickStep(range);
        if (!(step > 0) || !std::isfinite(step)) return step_ = 1;
        const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
        const double mantissa = step / magnitude;
        double rounded = 10 * magnitude;
        if (mantissa <= 1) rounded = magnitude;
        else if (mantissa <= 2) rounded = 2 * magnitude;
        else if (mantissa <= 5) rounded = 5 * magnitude;
        return step_ = rounded;
    }
    QString getTickLabel(double tick, const QLocale& locale, QChar, int) override { return label(tick, locale); }

private:
    double step_ = 1;
    int power_ = 0;
};

namespace {

// Room between two time labels, in widths of the widest, and between two
// P(t) labels, in their heights.
constexpr double kLabelSpacing = 1.6;
constexpr double kRowSpacing = 1.3;

}  // namespace

TChartView::TChartView(QWidget* parent) : QCustomPlot(parent) {
    // The forms' one font in every text of the chart.
    const QFont font = form_font();
    setFont(font);
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->setTickLabelFont(font);
        axis->setLabelFont(font);
    }
    legend->setFont(font);
    // The user's locale with its digit grouping, which the chart library
    // leaves out by default.
    setLocale(QLocale());

    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, kLime);
    gradient.setColorAt(1, kGradientEnd);
    setBackground(QBrush(gradient));
    axisRect()->setBackground(Qt::NoBrush);
    legend->setVisible(false);
    // Room above the plot for the mark of a bar of height 1.
    axisRect()->setMinimumMargins(QMargins(0, 20, 16, 0));

    time_ticker_ = QSharedPointer<TimeTicker>::create();
    xAxis->setTicker(time_ticker_);
    xAxis->setRange(0, kInitialTimeMax);
    xAxis->setLabel(QStringLiteral("t"));
    xAxis->setNumberFormat(QStringLiteral("f"));
    xAxis->setNumberPrecision(0);
    xAxis->setBasePen(QPen(Qt::white, 1));

    auto tenths = QSharedPointer<QCPAxisTickerFixed>::create();
    tenths->setTickStep(0.1);
    tenths->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    yAxis->setTicker(tenths);
    yAxis->setRange(0, 1);
    yAxis->setLabel(QStringLiteral("P(t)"));
    // At most one decimal and no trailing zero: 0, 0.1, …, 1.
    yAxis->setNumberFormat(QStringLiteral("g"));
    yAxis->setNumberPrecision(2);
    yAxis->setBasePen(QPen(Qt::white, 1));

    // After the layout, when the axes have their sizes, before they are drawn.
    connect(this, &QCustomPlot::afterLayout, this, [this] { fit_time_ticks(); });

    // The wheel zooms, a drag moves the view; a double click, or the item of
    // the context menu, goes back to the whole axes.
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    auto* reset = new QAction(QStringLiteral("Исходный масштаб"), this);
    reset->setObjectName(QStringLiteral("reset_view"));
    connect(reset, &QAction::triggered, this, [this] { reset_view(); });
    addAction(reset);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    setToolTip(QStringLiteral("Колесо мыши — масштаб, перетаскивание — сдвиг, двойной щелчок — исходный масштаб"));
}

void TChartView::set_home(double time_max) {
    home_time_ = time_max > 0 && std::isfinite(time_max) ? time_max : kInitialTimeMax;
    reset_view();
}

void TChartView::reset_view() {
    xAxis->setRange(0, home_time_);
    yAxis->setRange(0, 1);
    replot();
}

bool TChartView::zoomed() const {
    return xAxis->range() != QCPRange(0, home_time_) || yAxis->range() != QCPRange(0, 1);
}

void TChartView::mouseDoubleClickEvent(QMouseEvent* event) {
    QCustomPlot::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) reset_view();
}

void TChartView::fit_time_ticks() {
    // As many time ticks as labels of the axis' widest value fit side by side.
    const QCPRange range = xAxis->range();
    const QFontMetrics metrics(xAxis->tickLabelFont());
    double label_width = 0;
    for (const double end : {range.lower, range.upper, (range.lower + range.upper) / 3})
        label_width = std::max<double>(label_width, metrics.horizontalAdvance(time_ticker_->label(end, locale())));
    const int axis_width = axisRect()->width() > 0 ? axisRect()->width() : width() - 40;
    const int ticks = std::clamp(static_cast<int>(axis_width / (kLabelSpacing * label_width)), 1, 6);
    bool changed = false;
    if (xAxis->ticker()->tickCount() != ticks) {
        xAxis->ticker()->setTickCount(ticks);
        changed = true;
    }

    // Tenths of P(t) from 0 to 1 while their labels have room, otherwise
    // fifths or halves; a part of the axis zoomed into gets finer steps of
    // 1, 2 or 5, with the digits they need.
    const int axis_height = axisRect()->height() > 0 ? axisRect()->height() : height() - 60;
    const double label_height = kRowSpacing * QFontMetrics(yAxis->tickLabelFont()).height();
    const double labels = std::max(2.0, axis_height / label_height);
    const double wanted = std::max(yAxis->range().size() / labels, 1e-6);
    const double magnitude = std::pow(10.0, std::floor(std::log10(wanted)));
    double step = 10 * magnitude;
    for (const double mantissa : {1.0, 2.0, 5.0}) {
        if (mantissa * magnitude >= wanted * (1 - 1e-9)) {
            step = mantissa * magnitude;
            break;
        }
    }
    step = std::min(step, 0.5);
    if (auto fixed = qSharedPointerDynamicCast<QCPAxisTickerFixed>(yAxis->ticker()); fixed && fixed->tickStep() != step) {
        fixed->setTickStep(step);
        yAxis->setNumberPrecision(std::max(2, decimals_of(step)));
        changed = true;
    }
    thin_marks();
    // The layout has placed the ticks already: they take the new steps at
    // the next replot, which the axes' sizes then leave as they are.
    if (changed) replot(rpQueuedReplot);
}

// Every mark shown would run into the next where the bars stand closer than
// a mark is wide (a run of a million trials has six-digit marks): every
// second or third one shows then. Marks of bars outside the axes' ranges
// are hidden, since they are drawn outside the plot.
void TChartView::thin_marks() {
    if (marks_.empty()) return;
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QCPItemText* mark : marks_) widest = std::max(widest, metrics.horizontalAdvance(mark->text()));
    const double spacing = marks_.size() > 1 ? std::abs(xAxis->coordToPixel(marks_[1]->position->coords().x()) -
                                                        xAxis->coordToPixel(marks_[0]->position->coords().x()))
                                             : 0;
    const int every = spacing > 0 ? std::max(1, static_cast<int>(std::ceil((widest + kMarkRoom) / spacing))) : 1;
    for (std::size_t i = 0; i < marks_.size(); ++i) {
        const QPointF at = marks_[i]->position->coords();
        const bool in_view = xAxis->range().contains(at.x()) && at.y() <= yAxis->range().upper;
        marks_[i]->setVisible(in_view && i % static_cast<std::size_t>(every) == 0);
    }
}

QCPGraph* TChartView::add_line(const QString& name, const QPen& pen) {
    QCPGraph* line = addGraph(xAxis, yAxis);
    line->setName(name);
    line->setPen(pen);
    line->setLineStyle(QCPGraph::lsLine);
    line->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    return line;
}

QCPBars* TChartView::add_bars(const QString& name) {
    auto* bars = new QCPBars(xAxis, yAxis);
    bars->setName(name);
    bars->setBrush(Qt::white);
    bars->setPen(QPen(Qt::black));
    return bars;
}

void TChartView::set_line(QCPGraph* line, const std::vector<TChartPoint>& points) {
    QVector<double> x, y;
    x.reserve(static_cast<qsizetype>(points.size()));
    y.reserve(x.capacity());
    for (const TChartPoint& p : points) {
        x.push_back(p.x);
        y.push_back(p.y);
    }
    line->setData(x, y, true);
}

void TChartView::set_line(QCPGraph* line, const std::vector<double>& x, const std::vector<double>& y) {
    line->setData(QVector<double>(x.begin(), x.end()), QVector<double>(y.begin(), y.end()), true);
}

void TChartView::set_survival_line(QCPGraph* line, const std::vector<TSurvivalPoint>& points,
                                   double TSurvivalPoint::*field) {
    QVector<double> x, y;
    x.reserve(static_cast<qsizetype>(points.size()));
    y.reserve(x.capacity());
    for (const TSurvivalPoint& p : points) {
        x.push_back(p.t);
        y.push_back(p.*field);
    }
    line->setData(x, y, true);
}

void TChartView::set_bars(QCPBars* bars, const std::vector<TChartPoint>& points, double axis_max) {
    QVector<double> x, y;
    x.reserve(static_cast<qsizetype>(points.size()));
    y.reserve(x.capacity());
    for (const TChartPoint& p : points) {
        x.push_back(p.x);
        y.push_back(p.y);
        auto* mark = new QCPItemText(this);
        mark->setClipToAxisRect(false);
        mark->position->setCoords(p.x, p.y);
        mark->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        mark->setPadding(QMargins(0, 0, 0, kMarkGap));
        mark->setFont(font());
        mark->setColor(Qt::black);
        mark->setText(QString::fromStdString(p.label));
        marks_.push_back(mark);
    }
    bars->setData(x, y, true);
    const double spacing = points.size() > 1 ? points[1].x - points[0].x : axis_max;
    bars->setWidth(kBarWidthShare * spacing);
}

void TChartView::show_note(const QString& text) {
    auto* note = new QCPItemText(this);
    note->setObjectName(QStringLiteral("chart_note"));
    note->position->setType(QCPItemPosition::ptAxisRectRatio);
    // At the top right, which a falling curve leaves free.
    note->position->setCoords(0.98, 0.04);
    note->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    note->setTextAlignment(Qt::AlignLeft);
    note->setPadding(QMargins(6, 3, 6, 3));
    note->setBrush(QBrush(QColor(255, 255, 255, 220)));
    note->setPen(QPen(Qt::gray));
    note->setFont(font());
    note->setColor(Qt::black);
    note->setText(text);
}

void TChartView::clear_series() {
    for (int i = 0; i < plottableCount(); ++i) {
        QCPAbstractPlottable* series = plottable(i);
        if (auto* graph = qobject_cast<QCPGraph*>(series)) graph->data()->clear();
        else if (auto* bars = qobject_cast<QCPBars*>(series)) bars->data()->clear();
    }
    clearItems();
    marks_.clear();
    replot();
}

}  // namespace netrel::ui
