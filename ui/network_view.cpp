/*
 * Lays a network out in the unit square, turns it into a diagram of nodes and ties, and draws that
 * diagram in a widget the user can zoom, pan and rearrange by dragging. The setters store their
 * input and end in rebuild(), which forms diagram_ anew and asks for a repaint. Painting and
 * finding the node under the cursor both read diagram_ and go through to_widget(), so what is hit
 * is what is drawn. Zoom and pan change only that mapping, while dragging a node changes the
 * stored positions. Networks that fit the fixed-size matrix are drawn by rules of their own, where
 * nodes without ties are left out.
 */
#include "network_view.h"

#include <QLineF>
#include <QHelpEvent>
#include <QAction>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QToolTip>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace netrel::ui {

namespace {

// In widget pixels, not scaled by the zoom. paintEvent takes any smaller radius as the sign to
// draw in the reduced style, and to_widget counts it into the inset.
constexpr double kNodeRadius = 9;
constexpr double kMarkGap = 3;  // between a node and the ring that marks an end
constexpr double kArrowLength = 8;
constexpr double kArrowHalfWidth = 3.5;
// In the unit square: around the centre 0.5 the circle spans 0.08 to 0.92.
constexpr double kCircleRadius = 0.42;
// Each step of the wheel zooms by a quarter, from half the widget to forty
// times it.
constexpr double kZoomStep = 1.25;
constexpr double kLeastZoom = 0.5;
constexpr double kMostZoom = 40;

const QColor kNodeFill(255, 255, 255);
const QColor kTieColour(40, 40, 40);
const QColor kStartColour(0, 140, 0);
const QColor kEndColour(0, 60, 200);
// Elements without a value where others have one: grey, as the legend of
// the tab "Анализ" says.
const QColor kNoValueNode(200, 200, 200);
const QColor kNoValueTie(160, 160, 160);

// No colour when the element has no value, its value is NaN or no scale is set; paintEvent then
// picks the fallback. NaN has to be caught here, since std::clamp would let it through to the
// scale.
std::optional<QColor> colour_of(const TElementValues& values, const TColourScale& scale,
                                const TDiagramElement& element) {
    const auto found = values.find(element);
    if (found == values.end() || std::isnan(found->second) || !scale) return std::nullopt;
    return scale(std::clamp(found->second, 0.0, 1.0));
}

int blend(int from, int to, double share) { return static_cast<int>(std::lround(from + (to - from) * share)); }

// The layouts are worked out in points, which add and scale.
std::vector<QPointF> points_of(const TNodePositions& positions) {
    std::vector<QPointF> points;
    points.reserve(positions.size());
    for (const TNodePosition& p : positions) points.push_back(point_of(p));
    return points;
}

TNodePositions positions_of(const std::vector<QPointF>& points) {
    TNodePositions positions;
    positions.reserve(points.size());
    for (const QPointF& p : points) positions.push_back({p.x(), p.y()});
    return positions;
}

}  // namespace

// Node 0 of several is at the top, because y grows downwards, and the rest follow clockwise: of
// four nodes, node 1 is at (0.92, 0.5). A count of zero or less gives an empty layout.
TNodePositions circle_positions(int nodes) {
    TNodePositions positions(static_cast<std::size_t>(std::max(nodes, 0)));
    for (int n = 0; n < nodes; ++n) {
        const double angle = 2 * std::numbers::pi * n / nodes - std::numbers::pi / 2;
        positions[n] = {0.5 + kCircleRadius * std::cos(angle), 0.5 + kCircleRadius * std::sin(angle)};
    }
    return positions;
}

namespace {

// Every node's neighbours over the ties, whatever their direction.
std::vector<std::vector<int>> neighbours_of(const TNetwork& network) {
    std::vector<std::vector<int>> neighbours(static_cast<std::size_t>(network.n()));
    for (const TTie& tie : network.ties) {
        // Ties that point outside the network are skipped, so callers may index by neighbour
        // unchecked. A tie listed twice makes its ends neighbours twice and so weighs double in
        // both layouts.
        if (tie.a < 0 || tie.b < 0 || tie.a >= network.n() || tie.b >= network.n()) continue;
        neighbours[tie.a].push_back(tie.b);
        neighbours[tie.b].push_back(tie.a);
    }
    return neighbours;
}

// Scales points into the unit square, keeping their proportions and a
// margin for the nodes at the edges; only the points marked count (all
// when none are marked).
void fit_into_square(std::vector<QPointF>& points, const std::vector<bool>& counted = {}) {
    const auto counts = [&](std::size_t i) { return counted.empty() || counted[i]; };
    std::size_t first = 0;
    while (first < points.size() && !counts(first)) ++first;
    // With nothing to measure the points stay as they are.
    if (first == points.size()) return;
    double left = points[first].x(), right = left, top = points[first].y(), bottom = top;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!counts(i)) continue;
        const QPointF& p = points[i];
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    constexpr double kMargin = 0.03;
    // The floor keeps the division finite when there is one point or all coincide; such points end
    // up at the centre, 0.5.
    const double span = std::max({right - left, bottom - top, 1e-12});
    const double scale = (1 - 2 * kMargin) / span;
    // Centres the shorter dimension. Points 4 wide and 2 high get scale 0.94 / 4 = 0.235, so they
    // take 0.94 by 0.47 with offsets 0.03 and 0.265.
    const QPointF offset((1 - (right - left) * scale) / 2, (1 - (bottom - top) * scale) / 2);
    // Points that were not counted are moved by the same rule and may land anywhere; the caller
    // has to overwrite them.
    for (QPointF& p : points) p = offset + QPointF((p.x() - left) * scale, (p.y() - top) * scale);
}

}  // namespace

// Map layout from the nodes' coordinates. Gives nothing when no node has a place, which lets
// default_positions turn to another layout.
std::optional<TNodePositions> place_positions(const TNetwork& network) {
    const int n = network.n();
    double latitudes = 0;
    int placed = 0;
    for (const TNode& node : network.nodes) {
        if (!node.place) continue;
        latitudes += node.place->latitude;
        ++placed;
    }
    if (placed == 0) return std::nullopt;
    // A degree of longitude shortens with the cosine of the latitude, taken here at the mean of
    // the placed nodes: at 60 degrees, two degrees of longitude are as wide as one of latitude.
    // The floor keeps a network near a pole from collapsing into a vertical line.
    const double shrink = std::max(0.05, std::cos(latitudes / placed * std::numbers::pi / 180));

    std::vector<QPointF> positions(static_cast<std::size_t>(n));
    std::vector<bool> known(static_cast<std::size_t>(n), false);
    for (int v = 0; v < n; ++v) {
        if (const std::optional<TPlace>& place = network.nodes[v].place) {
            // Latitude is negated because y grows downwards and north belongs at the top.
            positions[v] = QPointF(place->longitude * shrink, -place->latitude);
            known[v] = true;
        }
    }
    fit_into_square(positions, known);  // the unplaced ones are placed below

    // Outwards from the placed nodes, one ring of neighbours at a time, so
    // that a chain of unplaced nodes hangs off the placed one it leads to.
    const std::vector<std::vector<int>> neighbours = neighbours_of(network);
    // The ring is gathered in full before any of it becomes known, so a pass does not depend on
    // the order of the nodes. Each further pass needs at least one newly placed node, so the loop
    // ends after at most n + 1 passes.
    for (bool progress = true; progress;) {
        progress = false;
        std::vector<std::pair<int, QPointF>> ring;
        for (int v = 0; v < n; ++v) {
            if (known[v]) continue;
            QPointF sum;
            int count = 0;
            for (const int u : neighbours[v]) {
                if (!known[u]) continue;
                sum += positions[u];
                ++count;
            }
            if (count > 0) ring.push_back({v, sum / count});
        }
        for (const auto& [v, at] : ring) {
            // A little off the mean, so that it does not hide a neighbour.
            const double angle = 2.399963 * v;
            // The angle depends on the node's number, so two nodes that hang off the same
            // neighbour and share a mean still get different points.
            positions[v] = at + 0.015 * QPointF(std::cos(angle), std::sin(angle));
            known[v] = true;
            progress = true;
        }
    }
    // What is left has no path to a placed node. These nodes go on a small circle in the bottom
    // left corner, within 0.02 to 0.10 across and 0.90 to 0.98 down.
    std::vector<int> lost;
    for (int v = 0; v < n; ++v) {
        if (!known[v]) lost.push_back(v);
    }
    for (std::size_t i = 0; i < lost.size(); ++i) {
        const double angle = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(lost.size());
        positions[lost[i]] = QPointF(0.06 + 0.04 * std::cos(angle), 0.94 + 0.04 * std::sin(angle));
    }
    // The small shifts along a chain of unplaced nodes can add up to more than the margin at the
    // edge.
    for (QPointF& p : positions) p = QPointF(std::clamp(p.x(), 0.0, 1.0), std::clamp(p.y(), 0.0, 1.0));
    return positions_of(positions);
}

// Spring layout: all pairs push each other apart and ties pull their ends together. It starts from
// the circle and uses no random numbers, so the same network gives the same picture. Each round
// visits every pair, so 400 nodes cost about 80 000 pairs times 150 rounds, all on the caller's
// thread.
TNodePositions force_positions(const TNetwork& network) {
    const int n = network.n();
    std::vector<QPointF> at = points_of(circle_positions(n));
    if (n < 3) return positions_of(at);
    const std::vector<std::vector<int>> neighbours = neighbours_of(network);
    const double k = 1.0 / std::sqrt(static_cast<double>(n));  // the ideal distance
    std::vector<QPointF> shift(static_cast<std::size_t>(n));
    constexpr int kRounds = 150;
    for (int round = 0; round < kRounds; ++round) {
        // Shifts are summed from the positions of one round and applied together afterwards, so no
        // node sees another already moved.
        std::fill(shift.begin(), shift.end(), QPointF());
        for (int v = 0; v < n; ++v) {
            for (int u = v + 1; u < n; ++u) {
                QPointF d = at[v] - at[u];
                // The floor avoids dividing by zero when two nodes coincide; their difference is
                // zero then, so they do not push each other.
                const double len2 = std::max(QPointF::dotProduct(d, d), 1e-9);
                const QPointF push = d * (k * k / len2);
                shift[v] += push;
                shift[u] -= push;
            }
            for (const int u : neighbours[v]) {
                const QPointF d = at[v] - at[u];
                const double len = std::sqrt(QPointF::dotProduct(d, d));
                // The push has length k * k / len and this pull len * len / (2 * k); for a tied
                // pair taken by itself they balance at about 1.26 k.
                shift[v] -= d * (len / k) * 0.5;  // each tie is seen from both ends
            }
        }
        // The longest move allowed in a round falls evenly from 0.102 to about 0.003: early rounds
        // untangle, late ones settle instead of swinging back and forth.
        const double step = 0.1 * (1.0 - static_cast<double>(round) / kRounds) + 0.002;
        for (int v = 0; v < n; ++v) {
            const double len = std::sqrt(QPointF::dotProduct(shift[v], shift[v]));
            if (len > 0) at[v] += shift[v] * (std::min(len, step) / len);
        }
    }
    // Nothing held the nodes inside the unit square during the rounds.
    fit_into_square(at);
    return positions_of(at);
}

// Real places win, even if only one node has one. Otherwise up to 24 nodes go on the circle, and
// larger networks, where the ties would cross too densely, get the spring layout.
TNodePositions default_positions(const TNetwork& network) {
    if (std::optional<TNodePositions> placed = place_positions(network)) return std::move(*placed);
    constexpr int kMostOnCircle = 24;
    if (network.n() <= kMostOnCircle) return circle_positions(network.n());
    return force_positions(network);
}

// Runs from pale blue at 0 to red at 1; 0.5 gives (210, 110, 128).
QColor default_colour_scale(double value) {
    const double share = std::clamp(value, 0.0, 1.0);
    return QColor(blend(200, 220, share), blend(220, 0, share), blend(255, 0, share));
}

// index maps a node's number to its slot in nodes, with -1 for a node that is not drawn. The
// pointer goes into nodes, so it lasts only while that vector is unchanged.
const TDiagramNode* TDiagram::find_node(int node) const {
    if (node < 0 || node >= static_cast<int>(index.size()) || index[node] < 0) return nullptr;
    return &nodes[static_cast<std::size_t>(index[node])];
}

// Matches the pair in either order, whatever way the arrow points.
const TDiagramTie* TDiagram::find_tie(int u, int v) const {
    const auto found = std::find_if(ties.begin(), ties.end(), [u, v](const TDiagramTie& t) {
        return (t.from == u && t.to == v) || (t.from == v && t.to == u);
    });
    return found == ties.end() ? nullptr : &*found;
}

// Each pair of nodes gives at most one tie, formed from its two cells. positions must have an
// entry for every node drawn, up to kNodes; the size is not checked here.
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
            // For nodes 2 and 5: the upper cell alone gives a dashed arrow from 2 to 5, the lower
            // alone a solid arrow from 5 to 2, and both together a solid line without an arrow.
            tie.from = down ? low : high;
            tie.to = down ? high : low;
            tie.arrow = down != up;
            tie.dashed = !up;
            tie.colour = colour_of(values, scale, TDiagramElement::tie(low, high));
            diagram.ties.push_back(tie);
            shown[low] = shown[high] = true;
        }
    }
    // A marked start or end is drawn even without ties; numbers outside the matrix are ignored.
    for (const std::optional<int>& end_node : {start, end}) {
        if (end_node && *end_node >= 0 && *end_node < kNodes) shown[*end_node] = true;
    }
    diagram.index.assign(kNodes, -1);
    for (int n = 0; n < kNodes; ++n) {
        if (!shown[n]) continue;
        diagram.index[n] = static_cast<int>(diagram.nodes.size());
        diagram.nodes.push_back(
            {n, {}, point_of(positions[n]), start == n, end == n, colour_of(values, scale, TDiagramElement::node(n))});
    }
    return diagram;
}

TDiagram network_diagram(const TNetwork& network, const TNodePositions& positions, std::optional<int> start,
                         std::optional<int> end, const TElementValues& values, const TColourScale& scale) {
    const int n = network.n();
    // Positions that do not match the node count give way to the circle. The conditional yields a
    // temporary in both cases, a copy of positions included, and the reference keeps it alive to
    // the end of the function.
    const TNodePositions& at = static_cast<int>(positions.size()) == n ? positions : circle_positions(n);
    TDiagram diagram;
    // The same test as in TNetworkView::set_network; the two have to agree, or a network would be
    // drawn by other rules than the view holds it by.
    if (n == kNodes && !network.has_names()) {
        if (const std::optional<TConnMatrix> matrix = network.matrix()) {
            diagram = network_diagram(*matrix, at, start, end, values, scale);
            return diagram;
        }
    }
    diagram.nodes.reserve(static_cast<std::size_t>(n));
    diagram.index.resize(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) {
        // Here every node is drawn, tied or not, so slot and number are the same.
        diagram.index[v] = v;
        diagram.nodes.push_back({v, QString::fromStdString(network.nodes[v].name), point_of(at[v]), start == v, end == v,
                                 colour_of(values, scale, TDiagramElement::node(v))});
    }
    diagram.ties.reserve(network.ties.size());
    for (const TTie& tie : network.ties) {
        TDiagramTie drawn;
        drawn.from = tie.a;
        drawn.to = tie.b;
        drawn.arrow = tie.one_way;
        drawn.colour = colour_of(values, scale, TDiagramElement::tie(tie.a, tie.b));
        diagram.ties.push_back(drawn);
    }
    return diagram;
}

TNetworkView::TNetworkView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(false);
    // paintEvent paints no background of its own; the white comes from this fill and the palette
    // below.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    auto* reset = new QAction(QStringLiteral("Исходный масштаб"), this);
    reset->setObjectName(QStringLiteral("reset_view"));
    connect(reset, &QAction::triggered, this, [this] { reset_view(); });
    addAction(reset);
    // Makes the widget's own actions, such as the one just added, its context menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    rebuild();
}

void TNetworkView::set_matrix(const TConnMatrix& matrix) {
    // Only a change from a network to a matrix resets the layout, so the flag has to be tested
    // before it is set.
    if (!matrix_rules_) layout_ = circle_positions();
    matrix_rules_ = true;
    matrix_ = matrix;
    rebuild();
}

void TNetworkView::set_network(const TNetwork& network, const std::optional<TNodePositions>& positions) {
    // Has to be worked out before network_ is overwritten below.
    const bool same_nodes = !matrix_rules_ && network.n() == network_.n() && network.nodes == network_.nodes &&
                            network.ties == network_.ties;
    if (network.n() == kNodes && !network.has_names()) {
        if (const std::optional<TConnMatrix> matrix = network.matrix()) {
            network_ = network;
            set_matrix(*matrix);
            return;
        }
    }
    matrix_rules_ = false;
    const bool placed = positions && static_cast<int>(positions->size()) == network.n();
    if (placed) {
        layout_ = *positions;
        positions_ = positions;
    } else if (!same_nodes || static_cast<int>(layout_.size()) != network.n()) {
        // Reached when no fitting positions are given and the nodes or ties have changed. Setting
        // the same network again keeps its layout and skips the costly spring rounds.
        layout_ = default_positions(network);
    }
    network_ = network;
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

// An empty map switches value colouring off: paintEvent then uses the plain colours rather than
// the greys for missing values.
void TNetworkView::set_element_values(TElementValues values, TColourScale scale) {
    values_ = std::move(values);
    scale_ = std::move(scale);
    rebuild();
}

void TNetworkView::rebuild() {
    // Positions kept for another network do not fit this one.
    const int n = matrix_rules_ ? kNodes : network_.n();
    // mouseMoveEvent indexes positions by node number, so a list of another length must not
    // survive.
    if (positions_ && static_cast<int>(positions_->size()) != n) positions_.reset();
    diagram_ = matrix_rules_ ? network_diagram(matrix_, shown_positions(), start_, end_, values_, scale_)
                            : network_diagram(network_, shown_positions(), start_, end_, values_, scale_);
    update();
}

// Goes by the size of the whole network, not by how many nodes are drawn. Above 12 nodes the
// radius is below kNodeRadius, which also turns off the numbers and thins the lines.
double TNetworkView::node_radius() const {
    const int n = matrix_rules_ ? kNodes : network_.n();
    if (n <= 12) return kNodeRadius;
    if (n <= 40) return 7;
    if (n <= 150) return 4;
    if (n <= 400) return 3;
    return 2.2;
}

// The unit square fills the widget's shorter side, with room for the
// nodes and their marks at its edges; zoomed about the widget's centre and
// moved by the pan.
QPointF TNetworkView::to_widget(QPointF unit) const {
    // The inset is 9 + 3 + 2 = 14 pixels, so a widget of 428 by 328 has a side of 300 and, before
    // zoom and pan, its origin at (64, 14).
    const double inset = kNodeRadius + kMarkGap + 2;
    // The lower bound keeps the side positive in a tiny widget; to_unit divides by it.
    const double side = std::max(1.0, std::min(width(), height()) - 2 * inset);
    const QPointF origin((width() - side) / 2, (height() - side) / 2);
    const QPointF centre(width() / 2.0, height() / 2.0);
    return centre + (origin + unit * side - centre) * zoom_ + pan_;
}

// Inverts to_widget by measuring where it sends two corners, so the formula is not repeated. This
// holds as long as to_widget scales both axes alike and does not rotate.
QPointF TNetworkView::to_unit(QPointF point) const {
    const QPointF origin = to_widget(QPointF(0, 0));
    const double side = to_widget(QPointF(1, 0)).x() - origin.x();
    return (point - origin) / side;
}

// Only the view goes back; nodes that were dragged stay where they were put.
void TNetworkView::reset_view() {
    zoom_ = 1;
    pan_ = QPointF();
    update();
}

// The point under the cursor stays where it is.
void TNetworkView::wheelEvent(QWheelEvent* event) {
    // An ordinary wheel reports 120 per notch; finer devices give fractions, and half a notch
    // zooms by about 1.12.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return QWidget::wheelEvent(event);
    const double zoom = std::clamp(zoom_ * std::pow(kZoomStep, steps), kLeastZoom, kMostZoom);
    const QPointF cursor = event->position();
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Solves to_widget for the pan that leaves the point under the cursor in place. It needs the
    // old zoom_, so it comes before the assignment. With no pan and the cursor 100 pixels right of
    // the centre, going from 1 to 1.25 gives a pan of 100 - 125 = -25. At a zoom limit the ratio
    // is 1 and the pan does not change.
    pan_ = cursor - centre - (cursor - centre - pan_) * (zoom / zoom_);
    zoom_ = zoom;
    update();
    event->accept();
}

void TNetworkView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !node_at(event->position())) return reset_view();
    // The base handler calls mousePressEvent, so the second press on a node can still begin a
    // drag.
    QWidget::mouseDoubleClickEvent(event);
}

std::optional<int> TNetworkView::node_at(QPointF point) const {
    // Small nodes can still be caught a little outside their rim.
    const double reach = std::max(node_radius(), 4.0);
    // The last drawn is on top.
    for (auto n = diagram_.nodes.rbegin(); n != diagram_.nodes.rend(); ++n) {
        // Measured in widget pixels, so the reach stays the same at every zoom, as the drawn
        // radius does.
        if (QLineF(point, to_widget(n->position)).length() <= reach) return n->node;
    }
    return std::nullopt;
}

bool TNetworkView::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const std::optional<int> node = node_at(help->pos());
    const TDiagramNode* shown = node ? diagram_.find_node(*node) : nullptr;
    if (shown == nullptr) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    const QString number = QStringLiteral("вершина %1").arg(shown->node);
    QToolTip::showText(help->globalPos(), shown->name.isEmpty() ? number : shown->name + QStringLiteral(" (") + number + ')',
                       this);
    return true;
}

// Ties come first so that the nodes cover them; nodes are drawn in the order of diagram_.nodes,
// which node_at walks backwards.
void TNetworkView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing);

    const double radius = node_radius();
    const bool small = radius < kNodeRadius;
    const double arrow_length = small ? kArrowLength * 0.6 : kArrowLength;
    const double arrow_half_width = small ? kArrowHalfWidth * 0.6 : kArrowHalfWidth;
    for (const TDiagramTie& tie : diagram_.ties) {
        const TDiagramNode* a = diagram_.find_node(tie.from);
        const TDiagramNode* b = diagram_.find_node(tie.to);
        if (a == nullptr || b == nullptr) continue;
        const QPointF from = to_widget(a->position);
        const QPointF to = to_widget(b->position);
        QLineF line(from, to);
        // Circles that touch or overlap leave no line to draw between their rims. The check also
        // keeps the divisions by the length below away from zero.
        if (line.length() <= 2 * radius) continue;
        // From rim to rim, so that an arrow's head touches its node.
        const QPointF step = (to - from) * (radius / line.length());
        line = QLineF(from + step, to - step);
        // Dark when nothing is coloured by value; grey when other elements have values and this
        // one has none.
        const QColor colour = tie.colour.value_or(values_.empty() ? kTieColour : kNoValueTie);
        QPen pen(colour, tie.colour ? (small ? 1.8 : 2.5) : (small ? 0.8 : 1.2),
                 tie.dashed ? Qt::DashLine : Qt::SolidLine);
        painter.setPen(pen);
        painter.drawLine(line);
        if (tie.arrow) {
            const QPointF along = (line.p2() - line.p1()) / line.length();
            const QPointF across(-along.y(), along.x());
            // The head is a triangle with its tip on the target's rim, 8 pixels long and 7 wide,
            // or 4.8 by 4.2 among small nodes.
            const QPointF base = line.p2() - along * arrow_length;
            painter.setPen(QPen(colour, 1));
            painter.setBrush(colour);
            painter.drawPolygon(QPolygonF{line.p2(), base + across * arrow_half_width, base - across * arrow_half_width});
            painter.setBrush(Qt::NoBrush);
        }
    }

    QFont numbers = font();
    // Fixed in pixels so that the digits fit the 18-pixel node whatever the widget's font size.
    numbers.setPixelSize(11);
    numbers.setBold(true);
    painter.setFont(numbers);
    for (const TDiagramNode& node : diagram_.nodes) {
        const QPointF centre = to_widget(node.position);
        // Both rings have the same radius, so on a node that is start and end at once the end's
        // colour covers the start's.
        for (const auto& [marked, colour] : {std::pair{node.start, kStartColour}, std::pair{node.end, kEndColour}}) {
            if (!marked) continue;
            painter.setPen(QPen(colour, 2));
            painter.setBrush(Qt::NoBrush);
            const double ring = small ? radius + 2.5 : radius + kMarkGap;
            painter.drawEllipse(centre, ring, ring);
        }
        painter.setPen(QPen(Qt::black, small ? 0.6 : 1));
        // In order: the node's own value colour, grey if only others have values, dark grey for
        // small nodes, white for full-sized ones.
        painter.setBrush(node.colour.value_or(!values_.empty() ? kNoValueNode : small ? QColor(90, 90, 90) : kNodeFill));
        painter.drawEllipse(centre, radius, radius);
        // Numbers fit only in full-sized nodes; names are in the tooltips.
        if (small) continue;
        const QRectF box(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
        painter.drawText(box, Qt::AlignCenter, QString::number(node.node));
    }
}

void TNetworkView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragged_ = node_at(event->position());
    // Stays false through a plain click, so mouseReleaseEvent reports no drag for it.
    moved_ = false;
    // Off the nodes a drag moves the whole view.
    if (!dragged_) panned_from_ = event->position();
}

void TNetworkView::mouseMoveEvent(QMouseEvent* event) {
    if (panned_from_) {
        // Adds only the step since the last event; the start point then moves along.
        pan_ += event->position() - *panned_from_;
        panned_from_ = event->position();
        update();
        return;
    }
    if (!dragged_) return QWidget::mouseMoveEvent(event);
    TNodePositions moved = shown_positions();
    const QPointF unit = to_unit(event->position());
    // The node stops at the edge of the unit square even when the cursor goes beyond it.
    moved[*dragged_] = {std::clamp(unit.x(), 0.0, 1.0), std::clamp(unit.y(), 0.0, 1.0)};
    set_positions(moved);
    moved_ = true;
}

void TNetworkView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Read before the state is cleared below.
        const bool moved = dragged_ && moved_;
        dragged_.reset();
        panned_from_.reset();
        moved_ = false;
        // Called once per drag, on release, with the positions of all nodes. positions_ can be
        // empty here if a setter dropped it while the button was down.
        if (moved && on_dragged && positions_) on_dragged(*positions_);
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace netrel::ui
