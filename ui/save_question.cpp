/*
 * Asks whether to save changes through one replaceable function kept for the whole process:
 * ask_save_changes calls the one installed last, or the message box when none was.
 */
#include "save_question.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace netrel::ui {

namespace {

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
    // Escape and any other way out end here, so Save and Discard each need their own button
    // clicked.
    return TSaveChanges::Cancel;
}

// The static is built on first use, so it is ready even for a call made during static
// initialisation.
SaveQuestion& save_question() {
    static SaveQuestion question = ask_in_message_box;
    return question;
}

}  // namespace

// An empty function installed here makes the next question throw std::bad_function_call.
SaveQuestion set_save_question(SaveQuestion question) { return std::exchange(save_question(), std::move(question)); }

TSaveChanges ask_save_changes(const QString& text) {
    return save_question()(QStringLiteral("Несохранённые изменения"), text);
}

}  // namespace netrel::ui
