#include <QMouseEvent>
#include <QTest>

#include "network_view.h"
#include "ui_test.h"

namespace netrel::ui::test {

namespace {

TConnMatrix matrix_with(std::initializer_list<std::array<int, 3>> cells) {
    TConnMatrix matrix{};
    for (const auto& [r, c, value] : cells) matrix[cell(r, c)] = value;
    return matrix;
}

}  // namespace

// The diagram's model: which nodes and ties it draws, and how; dragging.
class TestNetworkView : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        const TDiagram diagram = network_diagram(matrix_with({{2, 6, upper}, {6, 2, lower}}), circle_positions(),
                                                 std::nullopt, std::nullopt);
        QCOMPARE(diagram.ties.size(), drawn ? 1u : 0u);
        QCOMPARE(diagram.nodes.size(), drawn ? 2u : 0u);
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
        positions[9] = QPointF(0.25, 1);
        const TDiagram diagram = network_diagram(upper, positions, 7, 9);
        QList<int> shown;
        for (const TDiagramNode& node : diagram.nodes) shown << node.node;
        QCOMPARE(shown, (QList<int>{0, 1, 2, 7, 9}));
        QCOMPARE(diagram.find_node(9)->position, QPointF(0.25, 1));
        QVERIFY(diagram.find_node(7)->start && !diagram.find_node(7)->end);
        QVERIFY(diagram.find_node(9)->end && !diagram.find_node(9)->start);
        QVERIFY(!diagram.find_node(0)->start && !diagram.find_node(0)->end);
        QCOMPARE(diagram.ties.size(), 3u);
        for (const TDiagramTie& tie : diagram.ties) QVERIFY(tie.arrow && tie.dashed && tie.from < tie.to);
        QVERIFY(diagram.find_tie(9, 2) != nullptr && diagram.find_tie(0, 2) == nullptr);
    }

    void the_circle_fits_the_unit_square() {
        const TNodePositions circle = circle_positions();
        QCOMPARE(circle[0].x(), 0.5);
        QVERIFY(circle[0].y() < 0.1);
        for (int n = 0; n < kNodes; ++n) {
            QVERIFY(circle[n].x() >= 0 && circle[n].x() <= 1 && circle[n].y() >= 0 && circle[n].y() <= 1);
            for (int m = 0; m < n; ++m) QVERIFY(QLineF(circle[n], circle[m]).length() > 0.2);
        }
        QVERIFY(circle[2].x() > 0.5 && circle[7].x() < 0.5);  // clockwise from the top
    }

    // Values given from outside colour their elements through the scale;
    // the rest keep the plain colours.
    void element_values_colour_through_the_scale() {
        const TColourScale grey = [](double v) { return QColor::fromRgbF(v, v, v); };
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
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const TDiagram before = view.diagram();

        const QPoint on_tie =
            ((view.to_widget(circle_positions()[1]) + view.to_widget(circle_positions()[4])) / 2).toPoint();
        QTest::mouseClick(&view, Qt::LeftButton, {}, on_tie);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(126, 126));
        QCOMPARE(view.positions(), std::nullopt);

        const QPoint node4 = view.to_widget(circle_positions()[4]).toPoint();
        const QPoint target = view.to_widget(QPointF(0.5, 0.5)).toPoint();
        QTest::mousePress(&view, Qt::LeftButton, {}, node4);
        QMouseEvent move(QEvent::MouseMove, target, view.mapToGlobal(target), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &move);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, target);

        QVERIFY(view.positions().has_value());
        const TNodePositions& moved = *view.positions();
        QVERIFY(QLineF(moved[4], QPointF(0.5, 0.5)).length() < 0.01);
        for (int n = 0; n < kNodes; ++n) {
            if (n != 4) QCOMPARE(moved[n], circle_positions()[n]);
        }
        QCOMPARE(view.diagram().ties.size(), before.ties.size());
        QCOMPARE(view.diagram().find_node(4)->position, moved[4]);

        // Dragged past the edge, a node stays on the square.
        QTest::mousePress(&view, Qt::LeftButton, {}, target);
        const QPoint outside(-40, 400);
        QMouseEvent away(QEvent::MouseMove, outside, view.mapToGlobal(outside), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &away);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, outside);
        QCOMPARE((*view.positions())[4], QPointF(0, 1));
    }
};

}  // namespace netrel::ui::test

NETREL_UI_TEST_MAIN(netrel::ui::test::TestNetworkView)
#include "test_network_view.moc"
