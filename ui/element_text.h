#pragma once

#include <QString>

#include "fail_elements.h"
#include "network.h"

namespace netrel::ui {

// A failure element as the window names it: "вершина 4", "связь 1–0".
QString element_text(const TFailElement& element);

// The same with the nodes' names where the network has them: "вершина
// Seattle", "связь Seattle – Denver", a tie's ends in the order the network
// lists them; a node without a name keeps its number.
QString element_text(const TFailElement& element, const TNetwork& network);

}  // namespace netrel::ui
