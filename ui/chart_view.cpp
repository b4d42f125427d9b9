#include "chart_view.h"

#include <QLinearGradient>
#include <QLocale>

#include <cmath>

namespace netrel::ui {

namespace {

const QColor kLime(0, 255, 0);
const QColor kGradientEnd(255, 128, 255);

// The bar's share of the space between two bars.
constexpr double kBarWidthShare = 0.7;
constexpr int kMarkGap = 10;

QFont mark_font() {
    QFont font;
    font.setFamilies({QStringLiteral("MS Serif"), QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
    font.setPixelSize(8);
    return font;
}

// Steps of 1, 2 or 5 times a power of ten, never below 1: the labels show
// whole numbers, and a finer step would repeat them.
class WholeNumberTicker : public QCPAxisTicker {
protected:
    double getTickStep(const QCPRange& range) override {
        const double step = QCPAxisTicker::getTickStep(range);
        if (!(step > 1)) return 1;
        const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
        const double mantissa = step / magnitude;
        if (mantissa <= 1) return magnitude;
        if (mantissa <= 2) return 2 * magnitude;
        if (mantissa <= 5) return 5 * magnitude;
        return 10 * magnitude;
    }
};

}  // namespace

TChartView::TChartView(QWidget* parent) : QCustomPlot(parent) {
    QLocale chart_locale;
    chart_locale.setNumberOptions(QLocale::OmitGroupSeparator);
    setLocale(chart_locale);

    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, kLime);
    gradient.setColorAt(1, kGradientEnd);
    setBackground(QBrush(gradient));
    axisRect()->setBackground(Qt::NoBrush);
    legend->setVisible(false);
    // Room above the plot for the mark of a bar of height 1.
    axisRect()->setMinimumMargins(QMargins(0, 20, 16, 0));

    xAxis->setTicker(QSharedPointer<WholeNumberTicker>::create());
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

void TChartView::set_bars(QCPBars* bars, const std::vector<TChartPoint>& points, double axis_max) {
    QVector<double> x, y;
    x.reserve(static_cast<qsizetype>(points.size()));
    y.reserve(x.capacity());
    const QFont font = mark_font();
    for (const TChartPoint& p : points) {
        x.push_back(p.x);
        y.push_back(p.y);
        auto* mark = new QCPItemText(this);
        mark->setClipToAxisRect(false);
        mark->position->setCoords(p.x, p.y);
        mark->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        mark->setPadding(QMargins(0, 0, 0, kMarkGap));
        mark->setFont(font);
        mark->setColor(Qt::black);
        mark->setText(QString::fromStdString(p.label));
    }
    bars->setData(x, y, true);
    const double spacing = points.size() > 1 ? points[1].x - points[0].x : axis_max;
    bars->setWidth(kBarWidthShare * spacing);
}

void TChartView::clear_series() {
    for (int i = 0; i < plottableCount(); ++i) {
        QCPAbstractPlottable* series = plottable(i);
        if (auto* graph = qobject_cast<QCPGraph*>(series)) graph->data()->clear();
        else if (auto* bars = qobject_cast<QCPBars*>(series)) bars->data()->clear();
    }
    clearItems();
    replot();
}

}  // namespace netrel::ui
