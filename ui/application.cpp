#include "application.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <exception>
#include <new>

#include "abfUnit.h"
#include "afUnit.h"
#include "form_style.h"
#include "memory_reserve.h"
#include "mfUnit.h"

namespace netrel::ui {

namespace {

void show_in_message_box(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.exec();
}

TSaveChanges ask_in_message_box(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, QStringLiteral("Сохранить изменения?"), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setInformativeText(text);
    QPushButton* save = box.addButton(QStringLiteral("Сохранить"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("Не сохранять"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) return TSaveChanges::Save;
    if (box.clickedButton() == discard) return TSaveChanges::Discard;
    return TSaveChanges::Cancel;
}

SaveQuestion& save_question() {
    static SaveQuestion question = ask_in_message_box;
    return question;
}

ErrorDisplay& error_display() {
    static ErrorDisplay display = show_in_message_box;
    return display;
}

// The reserve set aside for this has been given back by the failed
// allocation; the box has memory to be shown, and the reserve is set aside
// again for the next time.
void show_out_of_memory() {
    show_application_error(QString::fromUtf8(kOutOfMemoryMessage));
    reserve_memory_for_errors();
}

}  // namespace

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
    } catch (const std::bad_alloc&) {
        show_out_of_memory();
    } catch (const std::exception& e) {
        show_application_error(QString::fromUtf8(e.what()));
    } catch (...) {
        show_application_error(QString());
    }
    return false;
}

QString with_full_stop(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar(u'.')) return message + u'.';
    return message;
}

ErrorDisplay set_error_display(ErrorDisplay display) { return std::exchange(error_display(), std::move(display)); }

void show_application_error(const QString& message) {
    error_display()(QCoreApplication::applicationName(), with_full_stop(message));
}

SaveQuestion set_save_question(SaveQuestion question) {
    return std::exchange(save_question(), std::move(question));
}

TSaveChanges ask_save_changes(const QString& text) {
    return save_question()(QCoreApplication::applicationName(), text);
}

void run_guarded(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::bad_alloc&) {
        show_out_of_memory();
    } catch (const std::exception& e) {
        show_application_error(QString::fromUtf8(e.what()));
    } catch (...) {
        // An error of no known kind is shown with an empty message.
        show_application_error(QString());
    }
}

void create_forms() {
    Form1 = new TForm1();
    form_about = new Tform_about(Form1);
    form_add_prop = new Tform_add_prop(Form1);
    form_add_prop->set_source(Form1->settings_source());
}

void destroy_forms() {
    // The dialogs are the main window's children and go with it.
    delete Form1;
    Form1 = nullptr;
    form_about = nullptr;
    form_add_prop = nullptr;
}

}  // namespace netrel::ui
