#pragma once

// The question "Сохранить изменения?", asked before a changed network is
// closed or replaced.
#include <QString>

#include <functional>

namespace netrel::ui {

enum class TSaveChanges { Save, Discard, Cancel };

// Asks it: by default a message box captioned with the application's title,
// with the buttons "Сохранить", "Не сохранять" and "Отмена" (Escape). Tests
// answer in its place; the previous asker is returned.
using SaveQuestion = std::function<TSaveChanges(const QString& caption, const QString& text)>;
SaveQuestion set_save_question(SaveQuestion question);
TSaveChanges ask_save_changes(const QString& text);

}  // namespace netrel::ui
