#include "forms.h"

#include "mfUnit.h"

namespace netrel::ui {

TForm1* Form1 = nullptr;

void create_forms() { Form1 = new TForm1(); }

// The dialogs are the main window's children and go with it.
void destroy_forms() {
    delete Form1;
    Form1 = nullptr;
}

}  // namespace netrel::ui
