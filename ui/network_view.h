#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <array>
#include <compare>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "network.h"
#include "network_file.h"

class QMouseEvent;
class QWheelEvent;
class QPaintEvent;

namespace netrel::ui {

// Where the nodes stand is a TNodePosition per node, as the network file
// keeps it: x to the right, y downwards, both from 0 to 1. As a point of the
// unit square:
inline QPointF point_of(const TNodePosition& position) { return {position.x, position.y}; }

// The nodes evenly on a circle, node 0 at the top, going clockwise.
TNodePositions circle_positions(int nodes = kNodes);

// The nodes by their places on the Earth: longitude to the right, latitude
// upwards, the longitudes shrunk by the cosine of the mean latitude so that
// distances keep their proportions, the whole scaled into the square. A
// node without a place stands at the mean of its placed neighbours (found
// outwards over the ties), or, without any, on a small ring in a corner.
// Empty when no node has a place.
std::optional<TNodePositions> place_positions(const TNetwork& network);

// A spring layout for a network without places: tied nodes pull together,
// all nodes push apart; the same network always gives the same layout.
TNodePositions force_positions(const TNetwork& network);

// Where a network's nodes stand when nothing placed them: by their places,
// else on a circle when there are few, else by the spring layout.
TNodePositions default_positions(const TNetwork& network);

// A node or a tie of the network; a tie by its two nodes, lower first.
struct TDiagramElement {
    enum Kind { Node, Tie };
    Kind kind = Node;
    int a = 0;
    int b = 0;

    static TDiagramElement node(int n) { return {Node, n, 0}; }
    static TDiagramElement tie(int u, int v) { return {Tie, std::min(u, v), std::max(u, v)}; }
    auto operator<=>(const TDiagramElement&) const = default;
};

// A value in [0, 1] per element, such as an importance, and the colour
// that each value is shown in.
using TElementValues = std::map<TDiagramElement, double>;
using TColourScale = std::function<QColor(double)>;

// From pale blue at 0 to red at 1.
QColor default_colour_scale(double value);

// What the diagram draws, without the pixels.
struct TDiagramNode {
    int node = 0;
    QString name;      // empty when the node has none
    QPointF position;  // unit square
    bool start = false;
    bool end = false;
    std::optional<QColor> colour;  // from the element values, when given one
};

struct TDiagramTie {
    int from = 0;  // for an arrow, the node it leaves
    int to = 0;
    bool arrow = false;   // one-way, or held in one cell only: drawn from its row to its column
    bool dashed = false;  // its lower cell is not 1, so it never fails
    std::optional<QColor> colour;
};

struct TDiagram {
    std::vector<TDiagramNode> nodes;  // in node order
    std::vector<TDiagramTie> ties;    // by their lower node, then the higher

    // Every node's index in `nodes`, or -1 when it is not drawn.
    std::vector<int> index;

    const TDiagramNode* find_node(int node) const;
    const TDiagramTie* find_tie(int u, int v) const;
};

// The diagram of a matrix: a cell that holds exactly 1 is a tie from its
// row to its column; a pair tied both ways is one line. The nodes are those
// that some tie joins, and the start and end nodes.
TDiagram network_diagram(const TConnMatrix& matrix, const TNodePositions& positions, std::optional<int> start,
                         std::optional<int> end, const TElementValues& values = {},
                         const TColourScale& scale = default_colour_scale);

// The diagram of a network of any size: a ten-node network that a matrix
// describes is drawn as its matrix; any other shows all its nodes, a
// one-way tie as an arrow.
TDiagram network_diagram(const TNetwork& network, const TNodePositions& positions, std::optional<int> start,
                         std::optional<int> end, const TElementValues& values = {},
                         const TColourScale& scale = default_colour_scale);

// Draws the network: numbered nodes (small and unnumbered when there are
// many), lines and arrows, the start and end marked, a node's name in its
// tooltip; with element values, each element in its value's colour and
// those without one grey. A node can be dragged to another place; nothing else is edited.
class TNetworkView : public QWidget {
public:
    explicit TNetworkView(QWidget* parent = nullptr);

    void set_matrix(const TConnMatrix& matrix);
    // With positions for every node, the network's own layout is not worked out.
    void set_network(const TNetwork& network, const std::optional<TNodePositions>& positions = std::nullopt);
    void set_ends(std::optional<int> start, std::optional<int> end);
    // Saved positions, or none for the network's default ones.
    void set_positions(const std::optional<TNodePositions>& positions);
    // The positions once a node has been dragged, otherwise those set.
    const std::optional<TNodePositions>& positions() const { return positions_; }
    void set_element_values(TElementValues values, TColourScale scale = default_colour_scale);

    const TDiagram& diagram() const { return diagram_; }

    // Told the positions once a dragged node has been let go where it was
    // taken to.
    std::function<void(const TNodePositions&)> on_dragged;

    // The radius of a drawn node, smaller as the network grows.
    double node_radius() const;
    // The node under a point of the widget.
    std::optional<int> node_at(QPointF point) const;

    // A point of the unit square on the widget, and back, with the zoom.
    QPointF to_widget(QPointF unit) const;
    QPointF to_unit(QPointF point) const;

    // The wheel zooms about the cursor, a drag off the nodes moves the
    // view; a double click off the nodes, or the context menu, puts it back.
    void reset_view();
    double zoom() const { return zoom_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild();
    const TNodePositions& shown_positions() const { return positions_ ? *positions_ : layout_; }

    TNetwork network_;
    bool matrix_rules_ = true;  // network_ is a matrix's, drawn as that matrix
    TConnMatrix matrix_{};
    TNodePositions layout_ = circle_positions();
    std::optional<int> start_;
    std::optional<int> end_;
    std::optional<TNodePositions> positions_;
    TElementValues values_;
    TColourScale scale_ = default_colour_scale;
    TDiagram diagram_;
    std::optional<int> dragged_;
    bool moved_ = false;  // the node dragged has left its place
    std::optional<QPointF> panned_from_;  // where a drag off the nodes is
    double zoom_ = 1;
    QPointF pan_;  // in pixels
};

}  // namespace netrel::ui
