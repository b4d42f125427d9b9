#include "network_view.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace netrel::ui {

namespace {

constexpr double kNodeRadius = 9;
constexpr double kMarkGap = 3;  // between a node and the ring that marks an end
constexpr double kArrowLength = 8;
constexpr double kArrowHalfWidth = 3.5;
constexpr double kCircleRadius = 0.42;

const QColor kNodeFill(255, 255, 255);
const QColor kTieColour(40, 40, 40);
const QColor kStartColour(0, 140, 0);
const QColor kEndColour(0, 60, 200);

std::optional<QColor> colour_of(const TElementValues& values, const TColourScale& scale,
                                const TDiagramElement& element) {
    const auto found = values.find(element);
    if (found == values.end() || std::isnan(found->second) || !scale) return std::nullopt;
    return scale(std::clamp(found->second, 0.0, 1.0));
}

int blend(int from, int to, double share) { return static_cast<int>(std::lround(from + (to - from) * share)); }

}  // namespace

TNodePositions circle_positions() {
    TNodePositions positions;
    for (int n = 0; n < kNodes; ++n) {
        const double angle = 2 * std::numbers::pi * n / kNodes - std::numbers::pi / 2;
        positions[n] = QPointF(0.5 + kCircleRadius * std::cos(angle), 0.5 + kCircleRadius * std::sin(angle));
    }
    return positions;
}

QColor default_colour_scale(double value) {
    const double share = std::clamp(value, 0.0, 1.0);
    return QColor(blend(200, 220, share), blend(220, 0, share), blend(255, 0, share));
}

const TDiagramNode* TDiagram::find_node(int node) const {
    const auto found =
        std::find_if(nodes.begin(), nodes.end(), [node](const TDiagramNode& n) { return n.node == node; });
    return found == nodes.end() ? nullptr : &*found;
}

const TDiagramTie* TDiagram::find_tie(int u, int v) const {
    const auto found = std::find_if(ties.begin(), ties.end(), [u, v](const TDiagramTie& t) {
        return (t.from == u && t.to == v) || (t.from == v && t.to == u);
    });
    return found == ties.end() ? nullptr : &*found;
}

TDiagram network_diagram(const TConnMatrix& matrix, const TNodePositions& positions, std::optional<int> start,
                         std::optional<int> end, const TElementValues& values, const TColourScale& scale) {
    TDiagram diagram;
    std::array<bool, kNodes> shown{};
    for (int low = 0; low < kNodes; ++low) {
        for (int high = low + 1; high < kNodes; ++high) {
            const bool down = matrix[cell(low, high)] == 1;  // the upper cell
            const bool up = matrix[cell(high, low)] == 1;    // the lower cell, the one that fails
            if (!down && !up) continue;
            TDiagramTie tie;
            tie.from = down ? low : high;
            tie.to = down ? high : low;
            tie.arrow = down != up;
            tie.dashed = !up;
            tie.colour = colour_of(values, scale, TDiagramElement::tie(low, high));
            diagram.ties.push_back(tie);
            shown[low] = shown[high] = true;
        }
    }
    for (const std::optional<int>& end_node : {start, end}) {
        if (end_node && *end_node >= 0 && *end_node < kNodes) shown[*end_node] = true;
    }
    for (int n = 0; n < kNodes; ++n) {
        if (!shown[n]) continue;
        diagram.nodes.push_back(
            {n, positions[n], start == n, end == n, colour_of(values, scale, TDiagramElement::node(n))});
    }
    return diagram;
}

TNetworkView::TNetworkView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(false);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    rebuild();
}

void TNetworkView::set_matrix(const TConnMatrix& matrix) {
    matrix_ = matrix;
    rebuild();
}

void TNetworkView::set_ends(std::optional<int> start, std::optional<int> end) {
    start_ = start;
    end_ = end;
    rebuild();
}

void TNetworkView::set_positions(const std::optional<TNodePositions>& positions) {
    positions_ = positions;
    rebuild();
}

void TNetworkView::set_element_values(TElementValues values, TColourScale scale) {
    values_ = std::move(values);
    scale_ = std::move(scale);
    rebuild();
}

void TNetworkView::rebuild() {
    diagram_ = network_diagram(matrix_, positions_.value_or(circle_positions()), start_, end_, values_, scale_);
    update();
}

// The unit square fills the widget's shorter side, with room for the
// nodes and their marks at its edges.
QPointF TNetworkView::to_widget(QPointF unit) const {
    const double inset = kNodeRadius + kMarkGap + 2;
    const double side = std::max(1.0, std::min(width(), height()) - 2 * inset);
    const QPointF origin((width() - side) / 2, (height() - side) / 2);
    return origin + unit * side;
}

QPointF TNetworkView::to_unit(QPointF point) const {
    const QPointF origin = to_widget(QPointF(0, 0));
    const double side = to_widget(QPointF(1, 0)).x() - origin.x();
    return (point - origin) / side;
}

std::optional<int> TNetworkView::node_at(QPointF point) const {
    // The last drawn is on top.
    for (auto n = diagram_.nodes.rbegin(); n != diagram_.nodes.rend(); ++n) {
        if (QLineF(point, to_widget(n->position)).length() <= kNodeRadius) return n->node;
    }
    return std::nullopt;
}

void TNetworkView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing);

    for (const TDiagramTie& tie : diagram_.ties) {
        const QPointF from = to_widget(diagram_.find_node(tie.from)->position);
        const QPointF to = to_widget(diagram_.find_node(tie.to)->position);
        QLineF line(from, to);
        if (line.length() <= 2 * kNodeRadius) continue;
        // From rim to rim, so that an arrow's head touches its node.
        const QPointF step = (to - from) * (kNodeRadius / line.length());
        line = QLineF(from + step, to - step);
        const QColor colour = tie.colour.value_or(kTieColour);
        QPen pen(colour, tie.colour ? 2.5 : 1.2, tie.dashed ? Qt::DashLine : Qt::SolidLine);
        painter.setPen(pen);
        painter.drawLine(line);
        if (tie.arrow) {
            const QPointF along = (line.p2() - line.p1()) / line.length();
            const QPointF across(-along.y(), along.x());
            const QPointF base = line.p2() - along * kArrowLength;
            painter.setPen(QPen(colour, 1));
            painter.setBrush(colour);
            painter.drawPolygon(QPolygonF{line.p2(), base + across * kArrowHalfWidth, base - across * kArrowHalfWidth});
            painter.setBrush(Qt::NoBrush);
        }
    }

    QFont numbers = font();
    numbers.setPixelSize(11);
    numbers.setBold(true);
    painter.setFont(numbers);
    for (const TDiagramNode& node : diagram_.nodes) {
        const QPointF centre = to_widget(node.position);
        for (const auto& [marked, colour] : {std::pair{node.start, kStartColour}, std::pair{node.end, kEndColour}}) {
            if (!marked) continue;
            painter.setPen(QPen(colour, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(centre, kNodeRadius + kMarkGap, kNodeRadius + kMarkGap);
        }
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(node.colour.value_or(kNodeFill));
        painter.drawEllipse(centre, kNodeRadius, kNodeRadius);
        const QRectF box(centre - QPointF(kNodeRadius, kNodeRadius), QSizeF(2 * kNodeRadius, 2 * kNodeRadius));
        painter.drawText(box, Qt::AlignCenter, QString::number(node.node));
    }
}

void TNetworkView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragged_ = node_at(event->position());
}

void TNetworkView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragged_) return QWidget::mouseMoveEvent(event);
    TNodePositions moved = positions_.value_or(circle_positions());
    const QPointF unit = to_unit(event->position());
    moved[*dragged_] = QPointF(std::clamp(unit.x(), 0.0, 1.0), std::clamp(unit.y(), 0.0, 1.0));
    set_positions(moved);
}

void TNetworkView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragged_.reset();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace netrel::ui
