#include "element_text.h"

namespace netrel::ui {

QString element_text(const TFailElement& element) {
    if (element.kind == kNodeElement) return QStringLiteral("вершина %1").arg(element.j);
    return QStringLiteral("связь %1–%2").arg(element.j).arg(element.k);
}

}  // namespace netrel::ui
