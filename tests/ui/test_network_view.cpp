/*
 * Checks how a network becomes a picture: which nodes and ties are drawn, where the nodes stand,
 * how outside values colour them, and what the mouse changes. Some tests call network_diagram,
 * place_positions or default_positions directly; others feed a TNetworkView and send it mouse or
 * tooltip events. Positions lie in the unit square with y growing downward; point_of turns one
 * into a QPointF, and the view's to_widget maps that to pixels.
 */
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "network_file.h"
#include "network_view.h"
#include "ui_test.h"

namespace netrel::ui::test {

namespace {

// Each entry is {row, column, value}, and cells not listed stay 0. The mirrored cell is not filled
// in, so a tie in both directions takes two entries; a cell listed twice keeps the last value.
TConnMatrix matrix_with(std::initializer_list<std::array<int, 3>> cells) {
    TConnMatrix matrix{};
    for (const auto& [r, c, value] : cells) matrix[cell(r, c)] = value;
    return matrix;
}

// NETREL_TEST_DATA must be a string literal, since it is joined to the next literal at compile
// time. Anything the file holds besides the network is dropped.
TNetwork zoo_network(const char* file) {
    return load_any_network_file(std::string(NETREL_TEST_DATA "/networks/") + file).file.network;
}

// Builds a network without places by tying node v to v+7, v+14 and so on, modulo the node count.
// With 5 nodes and one tie each, the ties are 0-2, 1-3, 2-4, 3-0 and 4-1.
TNetwork unplaced(int nodes, int ties_per_node) {
    TNetwork network;
    network.nodes.resize(static_cast<std::size_t>(nodes));
    for (int v = 0; v < nodes; ++v) {
        for (int step = 1; step <= ties_per_node; ++step) {
            const int u = (v + step * 7) % nodes;
            // A step that is a multiple of the node count leads back to v, as 7 does with 7 nodes.
            if (u == v) continue;
            // The same pair can come up from its other end: with 14 nodes, 0 reaches 7 and later 7
            // reaches 0. Looking for both orders keeps one tie per pair.
            const bool seen = std::any_of(network.ties.begin(), network.ties.end(), [&](const TTie& t) {
                return (t.a == v && t.b == u) || (t.a == u && t.b == v);
            });
            if (!seen) network.ties.push_back({v, u, false, std::nullopt});
        }
    }
    return network;
}

// Positions as points, to measure distances between them.
std::vector<QPointF> points(const TNodePositions& positions) {
    std::vector<QPointF> result;
    for (const TNodePosition& p : positions) result.push_back(point_of(p));
    return result;
}

// The edges count as inside, because a node dragged past the border is held at exactly 0 or 1. An
// empty list passes, so the number of points needs a check of its own.
bool in_square(const std::vector<QPointF>& points) {
    return std::all_of(points.begin(), points.end(),
                       [](QPointF p) { return p.x() >= 0 && p.x() <= 1 && p.y() >= 0 && p.y() <= 1; });
}

}  // namespace

// The diagram's model: which nodes and ties it draws, and how; dragging.
class TestNetworkView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A tie is drawn when at least one of the two cells is exactly 1; 2 and -1 count as no tie. It
    // starts at the row of the cell holding 1, has an arrow when just one cell does, and is dashed
    // when the lower cell does not. So upper 1 with lower 2 gives a dashed arrow from 2 to 6. In
    // the last row, the values after "drawn" are placeholders.
    void ties_take_their_kind_from_the_two_cells_data() {
        QTest::addColumn<int>("upper");  // cell (2, 6)
        QTest::addColumn<int>("lower");  // cell (6, 2), the one that fails
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("arrow");
        QTest::addColumn<bool>("dashed");
        QTest::newRow("both cells") << 1 << 1 << true << 2 << false << false;
        QTest::newRow("upper cell only") << 1 << 0 << true << 2 << true << true;
        QTest::newRow("lower cell only") << 0 << 1 << true << 6 << true << false;
        QTest::newRow("upper 1, lower 2") << 1 << 2 << true << 2 << true << true;
        QTest::newRow("lower 1, upper -1") << -1 << 1 << true << 6 << true << false;
        QTest::newRow("no 1 in either") << 2 << -1 << false << 0 << false << false;
    }
    void ties_take_their_kind_from_the_two_cells() {
        QFETCH(int, upper);
        QFETCH(int, lower);
        QFETCH(bool, drawn);
        QFETCH(int, from);
        QFETCH(bool, arrow);
        QFETCH(bool, dashed);
        // No start or end is given, so a node can appear through its tie alone: two nodes with a
        // tie, none without.
        const TDiagram diagram = network_diagram(matrix_with({{2, 6, upper}, {6, 2, lower}}), circle_positions(),
                                                 std::nullopt, std::nullopt);
        QCOMPARE(diagram.ties.size(), drawn ? 1u : 0u);
        QCOMPARE(diagram.nodes.size(), drawn ? 2u : 0u);
        // There is no ties[0] to look at when nothing is drawn.
        if (!drawn) return;
        const TDiagramTie& tie = diagram.ties[0];
        QCOMPARE(tie.from, from);
        QCOMPARE(tie.to, from == 2 ? 6 : 2);
        QCOMPARE(tie.arrow, arrow);
        QCOMPARE(tie.dashed, dashed);
    }

    // Only the tied nodes and the two ends show, at the positions given;
    // a cell on the diagonal joins nothing.
    void nodes_are_the_tied_ones_and_the_ends() {
        // 0 → 1 → 2 → 9, each tie in its upper cell only, and a loop on 5.
        const TConnMatrix upper = matrix_with({{0, 1, 1}, {1, 2, 1}, {2, 9, 1}, {5, 5, 1}});
        TNodePositions positions = circle_positions();
        // Moved off the circle, so the check below can tell that the given position is used and
        // not a computed one.
        positions[9] = {0.25, 1};
        const TDiagram diagram = network_diagram(upper, positions, 7, 9);
        QList<int> shown;
        for (const TDiagramNode& node : diagram.nodes) shown << node.node;
        // Node 7 has no tie and shows because it is the start; node 5 has just its loop and is
        // left out. The list also fixes the order, ascending by number.
        QCOMPARE(shown, (QList<int>{0, 1, 2, 7, 9}));
        QCOMPARE(diagram.find_node(9)->position, QPointF(0.25, 1));
        QVERIFY(diagram.find_node(7)->start && !diagram.find_node(7)->end);
        QVERIFY(diagram.find_node(9)->end && !diagram.find_node(9)->start);
        QVERIFY(!diagram.find_node(0)->start && !diagram.find_node(0)->end);
        QCOMPARE(diagram.ties.size(), 3u);
        for (const TDiagramTie& tie : diagram.ties) QVERIFY(tie.arrow && tie.dashed && tie.from < tie.to);
        // find_tie takes the two nodes in either order, but wants a direct tie: 0 reaches 2
        // through 1, which does not count.
        QVERIFY(diagram.find_tie(9, 2) != nullptr && diagram.find_tie(0, 2) == nullptr);
    }

    void the_circle_fits_the_unit_square() {
        const std::vector<QPointF> circle = points(circle_positions());
        QCOMPARE(circle[0].x(), 0.5);
        QVERIFY(circle[0].y() < 0.1);
        for (int n = 0; n < kNodes; ++n) {
            QVERIFY(circle[n].x() >= 0 && circle[n].x() <= 1 && circle[n].y() >= 0 && circle[n].y() <= 1);
            // Ten nodes evenly spaced on a circle of radius r have neighbours 2r·sin(18°), about
            // 0.62r, apart, so the bound holds for a radius above roughly 0.32.
            for (int m = 0; m < n; ++m) QVERIFY(QLineF(circle[n], circle[m]).length() > 0.2);
        }
        // At 36 degrees a node, node 2 stands at 72 degrees, right of the centre, and node 7 at
        // 252 degrees, left of it.
        QVERIFY(circle[2].x() > 0.5 && circle[7].x() < 0.5);  // clockwise from the top
    }

    // Values given from outside colour their elements through the scale;
    // the rest keep the plain colours.
    void element_values_colour_through_the_scale() {
        // A scale whose result is easy to predict: the value itself becomes the red, green and
        // blue share. QColor takes shares from 0 to 1, so a value such as 3.0 has to be held to 1
        // before it gets here.
        const TColourScale grey = [](double v) { return QColor::fromRgbF(v, v, v); };
        // The tie is named as (2, 1) and looked up below as (1, 2): the order of its nodes must
        // not matter. Node 3 and tie 1-3 get no value, to show that they stay without a colour.
        const TElementValues values{{TDiagramElement::node(1), 0.25},
                                    {TDiagramElement::node(2), 3.0},
                                    {TDiagramElement::tie(2, 1), 0.5},
                                    {TDiagramElement::node(4), 1.0}};
        const TDiagram diagram = network_diagram(default_conn_matrix(), circle_positions(), 0, 9, values, grey);
        QCOMPARE(diagram.find_node(1)->colour, std::optional(grey(0.25)));
        QCOMPARE(diagram.find_node(2)->colour, std::optional(grey(1.0)));  // held to the scale's end
        QCOMPARE(diagram.find_node(4)->colour, std::optional(grey(1.0)));
        QCOMPARE(diagram.find_node(3)->colour, std::nullopt);
        QCOMPARE(diagram.find_tie(1, 2)->colour, std::optional(grey(0.5)));
        QCOMPARE(diagram.find_tie(1, 3)->colour, std::nullopt);

        TNetworkView view;
        view.set_matrix(default_conn_matrix());
        view.set_element_values(values, grey);
        QCOMPARE(view.diagram().find_node(1)->colour, std::optional(grey(0.25)));
        // An empty set takes away the colours given before, rather than adding nothing to them.
        view.set_element_values({});
        QCOMPARE(view.diagram().find_node(1)->colour, std::nullopt);
        QVERIFY(default_colour_scale(0) != default_colour_scale(1));
    }

    // Dragging moves one node and nothing else; a click on a tie or on the
    // background changes nothing.
    void dragging_moves_a_node() {
        TNetworkView view;
        view.resize(252, 252);
        view.set_matrix(default_conn_matrix());
        view.show();
        // The widget has to be on screen at its final size before to_widget is used to work out
        // where to click.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const TDiagram before = view.diagram();

        const QPoint on_tie =
            ((view.to_widget(point_of(circle_positions()[1])) + view.to_widget(point_of(circle_positions()[4]))) / 2).toPoint();
        QTest::mouseClick(&view, Qt::LeftButton, {}, on_tie);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(126, 126));
        // No value here means that no node has been moved; clicks that miss the nodes must not
        // turn the default circle into stored positions.
        QCOMPARE(view.positions(), std::nullopt);

        const QPoint node4 = view.to_widget(point_of(circle_positions()[4])).toPoint();
        const QPoint target = view.to_widget(QPointF(0.5, 0.5)).toPoint();
        QTest::mousePress(&view, Qt::LeftButton, {}, node4);
        // Built by hand so that it reports the left button as held, which marks the move as part
        // of a drag. The button that caused the event is NoButton, as for any move.
        QMouseEvent move(QEvent::MouseMove, target, view.mapToGlobal(target), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &move);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, target);

        QVERIFY(view.positions().has_value());
        const TNodePositions& moved = *view.positions();
        // The target was rounded to whole pixels, and one pixel of a 252-pixel widget is about
        // 0.004 of its width, so an exact match cannot be asked for.
        QVERIFY(QLineF(point_of(moved[4]), QPointF(0.5, 0.5)).length() < 0.01);
        for (int n = 0; n < kNodes; ++n) {
            // The other nodes are compared exactly: once positions are stored, they must hold the
            // circle's own values, not ones converted to pixels and back.
            if (n != 4) QCOMPARE(moved[n], circle_positions()[n]);
        }
        QCOMPARE(view.diagram().ties.size(), before.ties.size());
        QCOMPARE(view.diagram().find_node(4)->position, point_of(moved[4]));

        // Dragged past the edge, a node stays on the square.
        QTest::mousePress(&view, Qt::LeftButton, {}, target);
        // Left of the widget and below it. Each coordinate is held to the square separately, so
        // -40 becomes x = 0 and 400 becomes y = 1. The press before it starts at the old target,
        // where node 4 now stands.
        const QPoint outside(-40, 400);
        QMouseEvent away(QEvent::MouseMove, outside, view.mapToGlobal(outside), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &away);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, outside);
        QCOMPARE(point_of((*view.positions())[4]), QPointF(0, 1));
    }

    // Nodes stand by their places: east to the right, north up, one degree
    // of longitude shrunk by the cosine of the mean latitude.
    void nodes_stand_at_their_places() {
        TNetwork network;
        // TPlace holds latitude first, then longitude: {0, 10} lies ten degrees east and {60, 0}
        // sixty degrees north.
        network.nodes = {{0, "Экватор", TPlace{0, 0}}, {0, "Восток", TPlace{0, 10}}, {0, "Север", TPlace{60, 0}}};
        network.ties = {{0, 1, false, std::nullopt}, {0, 2, false, std::nullopt}};
        const std::vector<QPointF> at = points(*place_positions(network));
        QVERIFY(in_square(at));
        QVERIFY(at[1].x() > at[0].x());
        QVERIFY(at[2].y() < at[0].y());
        QVERIFY(std::abs(at[1].y() - at[0].y()) < 1e-9);
        // cos(20°) of ten degrees east against sixty degrees north.
        const double ratio = (at[1].x() - at[0].x()) / (at[0].y() - at[2].y());
        // The mean latitude is (0 + 0 + 60) / 3 = 20 degrees, so the ratio is 10 · 0.940 / 60,
        // about 0.157. It comes out only if both axes share one scale; stretching each to fill the
        // square would give 1.
        QVERIFY2(std::abs(ratio - 10 * std::cos(20 * std::numbers::pi / 180) / 60) < 1e-9, qPrintable(QString::number(ratio)));

        const TNetwork abilene = zoo_network("Abilene.graphml");
        const std::vector<QPointF> us = points(*place_positions(abilene));
        const auto node = [&](const char* name) {
            // The name must occur in the file: the result is used as an index without a check for
            // the end.
            const auto found = std::find_if(abilene.nodes.begin(), abilene.nodes.end(),
                                            [&](const TNode& n) { return n.name == name; });
            return us[static_cast<std::size_t>(found - abilene.nodes.begin())];
        };
        QVERIFY(node("Seattle").x() < node("Denver").x() && node("Denver").x() < node("New York").x());
        QVERIFY(node("Seattle").y() < node("Houston").y());
        // With no place at all there is nothing to scale by, so the answer is empty. The calls
        // above may dereference theirs because their networks have places.
        QCOMPARE(place_positions(unplaced(5, 1)), std::nullopt);
    }

    // A node without a place stands by its placed neighbours; one with no
    // way to any stands apart, in the square all the same.
    void unplaced_nodes_stand_by_their_neighbours() {
        TNetwork network;
        network.nodes = {{0, "a", TPlace{10, 10}}, {0, "b", TPlace{20, 30}}, {0, "c", TPlace{40, 20}},
                         {0, "d", std::nullopt},   {0, "e", std::nullopt},   {0, "f", std::nullopt}};
        // d is tied to the placed a and b, e to the unplaced d alone, and f to nothing. So d
        // belongs near the middle of a and b, and e, which has no placed neighbour of its own,
        // must follow d.
        network.ties = {{3, 0, false, std::nullopt}, {1, 3, false, std::nullopt}, {4, 3, false, std::nullopt},
                        {0, 2, false, std::nullopt}};
        const std::vector<QPointF> at = points(*place_positions(network));
        QVERIFY(in_square(at));
        QVERIFY(QLineF(at[3], (at[0] + at[1]) / 2).length() < 0.03);
        QVERIFY(QLineF(at[4], at[3]).length() < 0.03);
        QVERIFY(QLineF(at[5], at[0]).length() > 0.05 && QLineF(at[5], at[2]).length() > 0.05);
        // The placed nodes alone set the scale: latitude 10 to 40 spans the square.
        QVERIFY2(std::abs(at[0].y() - at[2].y()) > 0.9, qPrintable(QString::number(at[0].y() - at[2].y())));

        // Interoute: fourteen of its 110 nodes have no place.
        const TNetwork interoute = zoo_network("Interoute.graphml");
        const TNodePositions europe = default_positions(interoute);
        // One position for each node, with or without a place, so that node numbers can be used as
        // indexes.
        QCOMPARE(static_cast<int>(europe.size()), interoute.n());
        QVERIFY(in_square(points(europe)));
    }

    // Without places: a circle for a few nodes, else springs that keep the
    // nodes apart; the same network always the same picture.
    void networks_without_places_are_laid_out() {
        QCOMPARE(default_positions(unplaced(12, 2)), circle_positions(12));
        const TNetwork large = unplaced(120, 2);
        const TNodePositions laid_out = default_positions(large);
        // Laid out a second time and compared exactly, so the layout may not depend on chance or
        // on an earlier call.
        QCOMPARE(default_positions(large), laid_out);
        const std::vector<QPointF> at = points(laid_out);
        QCOMPARE(at.size(), std::size_t{120});
        QVERIFY(in_square(at));
        // Goes over all 7140 pairs of the 120 nodes. The bound is loose: it catches nodes lying on
        // top of each other and does not judge how evenly they are spread.
        double closest = 1;
        for (std::size_t i = 0; i < at.size(); ++i)
            for (std::size_t j = i + 1; j < at.size(); ++j) closest = std::min(closest, QLineF(at[i], at[j]).length());
        QVERIFY2(closest > 0.005, qPrintable(QString::number(closest)));
    }

    // A network of any size: every node and tie drawn, one-way ties as
    // arrows, names in the tooltips, small nodes when there are many, and
    // a node still dragged alone.
    void a_large_network_is_drawn_whole() {
        const TNetwork kdl = zoo_network("Kdl.graphml");
        TNetworkView view;
        view.resize(500, 500);
        view.set_network(kdl);
        view.set_ends(0, 5);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.diagram().nodes.size(), static_cast<std::size_t>(kdl.n()));
        QCOMPARE(view.diagram().ties.size(), kdl.ties.size());
        // The same view must give at least 4 for the smaller network below, so the radius has to
        // be worked out again when the network changes.
        QVERIFY(view.node_radius() < 3);
        QVERIFY(view.diagram().find_node(0)->start && view.diagram().find_node(5)->end);
        // Grabbing renders the widget into a pixmap, which makes the painting code run on the
        // large network.
        QVERIFY(!view.grab().isNull());

        TNetwork small = zoo_network("Abilene.graphml");
        // Set on the local copy before it is handed to the view. Tie 1 is left as it was and
        // serves as the contrast in the arrow checks.
        small.ties[0].one_way = true;
        view.set_network(small);
        QVERIFY(view.node_radius() >= 4);
        QVERIFY(view.diagram().find_tie(small.ties[0].a, small.ties[0].b)->arrow);
        QVERIFY(!view.diagram().find_tie(small.ties[1].a, small.ties[1].b)->arrow);
        const QPointF at = view.diagram().find_node(3)->position;
        const QPoint point = view.to_widget(at).toPoint();
        QCOMPARE(view.node_at(point), std::optional(3));
        // Sent directly, so the test need not hover and wait for the tooltip delay. The text is
        // the node's name followed by its number, counted from 0.
        QHelpEvent help(QEvent::ToolTip, point, view.mapToGlobal(point));
        QApplication::sendEvent(&view, &help);
        QCOMPARE(QToolTip::text(), QString::fromStdString(small.nodes[3].name) + QStringLiteral(" (вершина 3)"));

        // Nothing has been dragged since the network was set, so the view still shows the default
        // layout; computing it again gives the same positions to compare with.
        const TNodePositions before = view.diagram().nodes.empty() ? TNodePositions{} : default_positions(small);
        const QPoint target = view.to_widget(QPointF(0.5, 0.02)).toPoint();
        QTest::mousePress(&view, Qt::LeftButton, {}, point);
        QMouseEvent move(QEvent::MouseMove, target, view.mapToGlobal(target), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &move);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, target);
        const TNodePositions& moved = *view.positions();
        for (int v = 0; v < small.n(); ++v) {
            if (v != 3) QCOMPARE(moved[static_cast<std::size_t>(v)], before[static_cast<std::size_t>(v)]);
        }
        QVERIFY(QLineF(point_of(moved[3]), QPointF(0.5, 0.02)).length() < 0.01);
    }
};

}  // namespace netrel::ui::test

NETREL_UI_TEST_MAIN(netrel::ui::test::TestNetworkView)
#include "test_network_view.moc"
