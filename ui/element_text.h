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

}  // namespace netrel::ui
