#include "application.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "error_box.h"
#include "form_style.h"
#include "memory_reserve.h"

namespace netrel::ui {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    reserve_memory_for_errors();
    // The message and file boxes in the forms' font too.
    setFont(form_font());
    // Qt's own texts (file dialogs, buttons) in the user's language, where
    // the system has them.
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    // The handlers are connected through run_guarded; this catches what an
    // event handler of a widget itself may throw.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        show_caught_error();
    }
    return false;
}

}  // namespace netrel::ui
