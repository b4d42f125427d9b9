// The desktop program: the application object, its three forms and the
// message loop.
#include "application.h"
#include "error_box.h"
#include "forms.h"
#include "mfUnit.h"

int main(int argc, char** argv) {
    using namespace netrel::ui;
    TApplication application(argc, argv);

    bool created = false;
    run_guarded([&] {
        create_forms();
        created = true;
    });
    if (created) {
        Form1->show();
        TApplication::exec();
    }
    destroy_forms();
    return 0;
}
