#pragma once

#include <QString>

#include "fail_elements.h"
#include "network.h"

namespace netrel::ui {

// A failure element as the window names it: "вершина 4", "связь 1–0".
QString element_text(const TFailElement& element);

// The same with the nodes' names where the network has them, each with its
// number, since names repeat: "вершина Seattle (3)", "связь Seattle (3) –
// Denver (5)", a tie's ends in the order the network lists them; a node
// without a name is its number alone.
QString element_text(const TFailElement& element, const TNetwork& network);

// A node as those names give it: "Seattle (3)", or "3" without a name.
QString node_text(const TNetwork& network, int node);
// Two nodes, as a tie between them would be named without "связь":
// "Seattle (3) – Denver (5)", "1 – 4".
QString node_pair_text(const TNetwork& network, int u, int v);

}  // namespace netrel::ui
