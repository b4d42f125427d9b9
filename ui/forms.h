#pragma once

// The program's forms: the main window and its dialogs, created once at
// start-up and gone at the end.
namespace netrel::ui {

class TForm1;

extern TForm1* Form1;

// Creates Form1, form_about and form_add_prop, in that order; the forms
// live until destroy_forms().
void create_forms();
void destroy_forms();

}  // namespace netrel::ui
