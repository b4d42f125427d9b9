// The user's guide, "Справка" (F1).
#include "help_window.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "form_style.h"

namespace netrel::ui {

// The window flags give the dialog a frame with minimise and maximise buttons, while the parent
// still owns it.
THelpWindow::THelpWindow(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint) {
    setObjectName(QStringLiteral("help_window"));
    setWindowTitle(QStringLiteral("Справка"));
    setFont(form_font());
    text = new QTextBrowser(this);
    text->setObjectName(QStringLiteral("help_text"));
    // Links to outside addresses are not handed to the system's browser.
    text->setOpenExternalLinks(false);
    QFile guide(QStringLiteral(":/netrel/guide.html"));
    // The guide is read from the program's Qt resources as UTF-8; if it cannot be opened, the
    // window still appears, with an empty text.
    if (guide.open(QIODevice::ReadOnly)) text->setHtml(QString::fromUtf8(guide.readAll()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text);
    resize(640, 560);
}

}  // namespace netrel::ui
