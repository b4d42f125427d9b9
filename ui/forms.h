#pragma once

// The program's forms: the main window, which owns its dialogs, created
// once at start-up and gone at the end.
namespace netrel::ui {

class TForm1;

extern TForm1* Form1;

// Creates Form1 with its dialogs; they live until destroy_forms().
void create_forms();
void destroy_forms();

}  // namespace netrel::ui
