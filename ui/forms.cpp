#include "forms.h"

#include "abfUnit.h"
#include "afUnit.h"
#include "mfUnit.h"

namespace netrel::ui {

TForm1* Form1 = nullptr;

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
