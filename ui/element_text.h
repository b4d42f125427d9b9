#pragma once

#include <QString>

#include "fail_elements.h"

namespace netrel::ui {

// A failure element as the window names it: "вершина 4", "связь 1–0".
QString element_text(const TFailElement& element);

}  // namespace netrel::ui
