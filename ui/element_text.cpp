/*
 * Turns a failure element into the text the window shows: a node, or a tie between two nodes. The
 * overload with a network puts names beside the numbers through node_text, and hands over to the
 * plain overload when the network has no names.
 */
#include "element_text.h"

namespace netrel::ui {

QString element_text(const TFailElement& element) {
    if (element.kind == kNodeElement) return QStringLiteral("вершина %1").arg(element.j);
    return QStringLiteral("связь %1–%2").arg(element.j).arg(element.k);
}

namespace {

// Names repeat in real networks ("None" four times in one of the Zoo's):
// the number beside the name tells the nodes apart.
QString node_text(const TNetwork& network, int node) {
    if (node >= 0 && node < network.n() && !network.nodes[node].name.empty())
        return QStringLiteral("%1 (%2)").arg(QString::fromStdString(network.nodes[node].name)).arg(node);
    return QString::number(node);
}

}  // namespace

QString element_text(const TFailElement& element, const TNetwork& network) {
    if (!network.has_names()) return element_text(element);
    if (element.kind == kNodeElement) return QStringLiteral("вершина ") + node_text(network, element.j);
    int a = element.j;
    int b = element.k;
    // A valid tie index takes the ends from the network's list: an element with j = 5, k = 3 on a
    // tie listed as 3, 5 is shown with 3 first. Otherwise j and k stand as they are.
    if (element.tie >= 0 && element.tie < static_cast<int>(network.ties.size())) {
        a = network.ties[element.tie].a;
        b = network.ties[element.tie].b;
    }
    const QString between = network.ties.empty() || element.tie < 0 || !network.ties[element.tie].one_way
                                ? QStringLiteral(" – ")
                                : QStringLiteral(" → ");
    return QStringLiteral("связь ") + node_text(network, a) + between + node_text(network, b);
}

}  // namespace netrel::ui
