// mfUnit, the main window: the tabs "Графики", "Параметры" and "Анализ",
// the menu, the window's network and run settings, and the run in the
// background (its file commands are in mf_files.cpp, its exports in
// mf_exports.cpp).
#include "mfUnit.h"
#include "mf_shared.h"

#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QCompleter>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>
#include <tuple>
#include <vector>

#include "abfUnit.h"
#include "help_window.h"
#include "analysis_tab.h"
#include "afUnit.h"
#include "error_box.h"
#include "chart_view.h"
#include "form_style.h"
#include "model_error.h"
#include "network_file.h"
#include "number_text.h"
#include "random.h"
#include "report.h"
#include "thread_pool.h"
#include "trials.h"

namespace netrel::ui {

namespace {

// The window's inner size: a 601-pixel-wide page control above a two-pixel
// rule, below the menu; with a common frame the outer size is 609 × 428.
constexpr int kClientWidth = 601;
constexpr int kClientHeight = 382;

const QColor kLineColour(128, 0, 255);
// As on the tab "Анализ".
const QColor kExactColour(0, 0, 160);
const QColor kTrialsColour(200, 0, 0);

// Each run draws a seed of its own from the program's generator and runs on
// that seed alone, so that a report's seed repeats the run elsewhere.
std::uint32_t draw_run_seed() { return static_cast<std::uint32_t>(program_random().next64() >> 32); }

// The results' boxes: their smallest size, which a value of six
// significant digits fills.
constexpr int kResultWidth = 122;
constexpr int kResultHeight = 18;

// How often the progress of a run is shown.
constexpr int kProgressEveryMs = 100;

const QString kExactPhaseText = QStringLiteral("Точный анализ…");

// How long the status line says that a run ended well.
constexpr int kStatusShownMs = 10000;

// A dialog accepted by Enter while its name completion list is open leaves
// that list on screen, where it takes the next click and the keys.
void close_completion_lists(QWidget& dialog) {
    for (QCompleter* completer : dialog.findChildren<QCompleter*>()) {
        if (QAbstractItemView* list = completer->popup(); list != nullptr && list->isVisible()) list->hide();
    }
}

}  // namespace

QString TForm1::run_file_dialog(QFileDialog& dialog) {
    const int result = dialog.exec();
    close_completion_lists(dialog);
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

namespace {

QFileDialog* make_matrix_dialog(QWidget* parent, const char* name, const QString& title,
                                QFileDialog::AcceptMode mode) {
    auto* dialog = new QFileDialog(parent, title, QStringLiteral("."), QStringLiteral("Файлы nmx (*.nmx)"));
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setAcceptMode(mode);
    // The user may name any file; one that cannot be read is reported when read.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    return dialog;
}

QLineEdit* make_node_edit(QWidget* parent, const char* name, int left, int top) {
    auto* edit = place(new QLineEdit(parent), name, left, top, 17, 21);
    edit->setFixedSize(17, 21);
    edit->setMaxLength(1);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), edit));
    overwrite_when_full(edit);
    return edit;
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), choose_file(run_file_dialog), model_(std::make_unique<TNetModel>()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kCaption);
    setFont(form_font());

    create_menu();

    auto* client = new QWidget(this);
    auto* client_layout = new QVBoxLayout(client);
    client_layout->setContentsMargins(0, 0, 0, 0);
    client_layout->setSpacing(0);
    PageControl1 = new QTabWidget(client);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    GroupBox2 = new QGroupBox(client);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setFixedHeight(2);
    client_layout->addWidget(PageControl1, 1);
    client_layout->addWidget(GroupBox2);
    setCentralWidget(client);

    create_chart_tab();
    create_parameters_tab();
    TabSheet3 = new TAnalysisTab();
    PageControl1->addTab(TabSheet3, QStringLiteral("Анализ"));
    TabSheet3->analysisDiagram->on_dragged = [this](const TNodePositions& positions) {
        run_guarded([&] { take_dragged_positions(positions); });
    };
    PageControl1->setCurrentWidget(TabSheet1);

    // The status line, for what a command did in the background: a run or
    // an open that was cancelled.
    statusBar()->setObjectName(QStringLiteral("status_line"));
    statusBar()->setSizeGripEnabled(true);
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    centre_frame();

    seed_random_from_clock();
    model_->with_repair = false;
    // A run waits for its trials on this thread, as the one-thread run did.
    model_->threads = hardware_threads();
    show_model();

    for (QLineEdit* field : {edit_jstart, edit_jend, edit_ntests, edit_nbars, edit_repair_speed})
        connect(field, &QLineEdit::textChanged, this, [this] { update_caption(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { update_caption(); });
    mark_network_saved();

    form_about = new Tform_about(this);
    help_window = new THelpWindow(this);
    show_edit_commands();
    form_add_prop = new Tform_add_prop(settings_source(), this);
}

// A run still going is cancelled, and waited for, before the window goes,
// and so are the files still being read.
TForm1::~TForm1() {
    job_.reset();
    open_job_.reset();
    abandoned_opens_.clear();
}

void TForm1::centre_frame() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

// The window manager adds the frame only once the window is on screen, so
// the window is centred again when its frame is known.
void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (centred_with_frame_ || event->spontaneous()) return;
    centred_with_frame_ = true;
    centre_frame();
    QTimer::singleShot(0, this, [this] { centre_frame(); });
}

// Menu commands and their keys do nothing while a modal dialog is open.
std::function<void()> TForm1::command(void (TForm1::*handler)()) {
    return [this, handler] {
        if (QApplication::activeModalWidget() != nullptr || opening()) return;
        run_guarded([&] { (this->*handler)(); });
    };
}

QAction* TForm1::add_command(QMenu* menu, const char* name, const QString& caption, void (TForm1::*handler)(),
                             const QKeySequence& key) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) item->setShortcut(key);
    connect(item, &QAction::triggered, this, command(handler));
    return item;
}

void TForm1::create_menu() {
    N1 = menuBar()->addMenu(QStringLiteral("&Файл"));
    N1->setObjectName(QStringLiteral("N1"));
    N5 = add_command(N1, "N5", QStringLiteral("Сохранить матрицу соединений"), &TForm1::N5Click);
    N6 = add_command(N1, "N6", QStringLiteral("Загрузить матрицу соединений"), &TForm1::N6Click);
    N7 = N1->addSeparator();
    N7->setObjectName(QStringLiteral("N7"));
    open_network = add_command(N1, "open_network", QStringLiteral("Открыть сеть…"), &TForm1::open_networkClick,
                               QKeySequence(Qt::CTRL | Qt::Key_O));
    save_network = add_command(N1, "save_network", QStringLiteral("Сохранить сеть…"), &TForm1::save_networkClick,
                               QKeySequence(Qt::CTRL | Qt::Key_S));
    recent_menu = N1->addMenu(QStringLiteral("&Недавние сети"));
    recent_menu->setObjectName(QStringLiteral("recent_menu"));
    fill_recent_menu();
    N1->addSeparator()->setObjectName(QStringLiteral("network_separator"));
    export_chart = add_command(N1, "export_chart", QStringLiteral("Экспорт графика…"), &TForm1::export_chartClick,
                               QKeySequence(Qt::CTRL | Qt::Key_E));
    export_data = add_command(N1, "export_data", QStringLiteral("Экспорт данных…"), &TForm1::export_dataClick,
                              QKeySequence(Qt::CTRL | Qt::Key_D));
    export_report = add_command(N1, "export_report", QStringLiteral("Экспорт отчёта…"), &TForm1::export_reportClick,
                                QKeySequence(Qt::CTRL | Qt::Key_R));
    N8 = N1->addSeparator();
    N8->setObjectName(QStringLiteral("N8"));
    N3 = add_command(N1, "N3", QStringLiteral("В&ыход"), &TForm1::N3Click, QKeySequence(Qt::ALT | Qt::Key_X));
    edit_menu = menuBar()->addMenu(QStringLiteral("&Правка"));
    edit_menu->setObjectName(QStringLiteral("edit_menu"));
    undo_action = add_command(edit_menu, "undo_action", QStringLiteral("&Отменить"), &TForm1::undoClick,
                              QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo_action = add_command(edit_menu, "redo_action", QStringLiteral("&Повторить"), &TForm1::redoClick,
                              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    redo_action->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    N2 = menuBar()->addMenu(QStringLiteral("&?"));
    N2->setObjectName(QStringLiteral("N2"));
    help_action = add_command(N2, "help_action", QStringLiteral("&Справка"), &TForm1::helpClick,
                              QKeySequence(Qt::Key_F1));
    N4 = add_command(N2, "N4", QStringLiteral("О &программе"), &TForm1::N4Click);

    // The matrix commands are hidden from the menu and reached by their keys
    // alone; a hidden item takes no keys, so the window holds them itself.
    for (QAction* hidden : {N5, N6, N7}) hidden->setVisible(false);
    // "&Файл" opens with Alt+Ф; on a Latin layout the same key gives Alt+F.
    file_menu_shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F), this);
    connect(file_menu_shortcut, &QShortcut::activated, this, [this] {
        if (QApplication::activeModalWidget() != nullptr || opening()) return;
        menuBar()->setActiveAction(N1->menuAction());
    });
    N5_shortcut = new QShortcut(QKeySequence(Qt::Key_F2), this);
    N6_shortcut = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(N5_shortcut, &QShortcut::activated, this, command(&TForm1::N5Click));
    connect(N6_shortcut, &QShortcut::activated, this, command(&TForm1::N6Click));

    SaveDialog1 = make_matrix_dialog(this, "SaveDialog1", QStringLiteral("Сохранить"), QFileDialog::AcceptSave);
    SaveDialog1->setDefaultSuffix(QStringLiteral("nmx"));
    OpenDialog1 = make_matrix_dialog(this, "OpenDialog1", QStringLiteral("Открыть"), QFileDialog::AcceptOpen);
}

// "Недавние сети", from the memory of the window; empty, the item is grey.
void TForm1::fill_recent_menu() {
    recent_menu->clear();
    const QStringList files = memory_.recent_files();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& file = files[i];
        QAction* item = recent_menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(file).fileName()));
        item->setToolTip(file);
        item->setStatusTip(file);
        item->setData(file);
        connect(item, &QAction::triggered, this, [this, file] {
            if (QApplication::activeModalWidget() != nullptr || opening()) return;
            run_guarded([&] { open_recent(file); });
        });
    }
    recent_menu->addSeparator();
    QAction* clear = recent_menu->addAction(QStringLiteral("Очистить список"));
    clear->setObjectName(QStringLiteral("clear_recent"));
    connect(clear, &QAction::triggered, this, [this] {
        memory_.clear_recent_files();
        fill_recent_menu();
    });
    recent_menu->setToolTipsVisible(true);
    recent_menu->setEnabled(!files.isEmpty());
}

void TForm1::open_recent(const QString& file) {
    if (!may_replace_network()) return;
    open_file(file);
}

QString TForm1::choose_file_in(QFileDialog& dialog, const QString& kind, const QString& offered) {
    // A dialog that offers a file is in that file's folder.
    dialog.setDirectory(memory_.folder(kind));
    if (!offered.isEmpty()) dialog.selectFile(offered);
    const QString name = choose_file(dialog);
    if (!name.isEmpty()) memory_.remember_folder(kind, name);
    return name;
}

void TForm1::create_chart_tab() {
    TabSheet1 = new QWidget();
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Графики"));

    btnModeling = place(new QPushButton(QStringLiteral("Моделирование"), TabSheet1), "btnModeling", 232, 8, 105, 25);
    btnModeling->setFixedSize(105, 25);
    btnModeling->setToolTip(QStringLiteral("Запустить опыты с параметрами вкладки «Параметры» (Enter)"));
    connect(btnModeling, &QPushButton::clicked, this, guarded(this, &TForm1::btnModelingClick));
    press_on_enter(btnModeling);
    btnCancel = place(new QPushButton(QStringLiteral("Отмена"), TabSheet1), "btnCancel", 345, 8, 75, 25);
    btnCancel->setFixedSize(75, 25);
    btnCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    btnCancel->setToolTip(QStringLiteral("Прервать расчёт; останутся результаты предыдущего (Escape)"));
    connect(btnCancel, &QPushButton::clicked, this, guarded(this, &TForm1::btnCancelClick));
    progressRun = new QProgressBar(TabSheet1);
    progressRun->setObjectName(QStringLiteral("progressRun"));
    progressRun->setFormat(QStringLiteral("%v из %m"));
    progressRun->setFixedHeight(21);
    progressRun->setMinimumWidth(120);
    progressRun->setMaximumWidth(220);
    btnCancel->hide();
    progressRun->hide();

    // The button stays in the middle of the tab; the run's cancel button and
    // progress appear to its right, in a box as wide as the room to its left.
    auto* top = new QHBoxLayout;
    top->setContentsMargins(4, 8, 4, 7);
    top->setSpacing(8);
    auto* progress_box = new QWidget(TabSheet1);
    auto* progress = new QHBoxLayout(progress_box);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    progress->addWidget(btnCancel);
    progress->addWidget(progressRun, 1);
    progress->addStretch(0);
    top->addStretch(1);
    top->addWidget(btnModeling);
    top->addWidget(progress_box, 1);

    // The chart's group takes the rest of the tab, below the button.
    GroupBox3 = new QGroupBox(TabSheet1);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    GroupBox3->setMinimumHeight(150);
    auto* tab_layout = new QVBoxLayout(TabSheet1);
    tab_layout->setContentsMargins(0, 0, 0, 0);
    tab_layout->setSpacing(0);
    tab_layout->addLayout(top);
    tab_layout->addWidget(GroupBox3, 1);

    create_chart();
    auto* group_layout = new QVBoxLayout(GroupBox3);
    group_layout->setContentsMargins(2, 2, 2, 2);
    group_layout->addWidget(bgChart);

    // Once the box is shown, its seconds are counted twice a second.
    open_timer_ = new QTimer(this);
    connect(open_timer_, &QTimer::timeout, this, [this] {
        open_timer_->setInterval(kProgressEveryMs * 5);
        show_open_progress();
    });

    progress_timer_ = new QTimer(this);
    progress_timer_->setInterval(kProgressEveryMs);
    connect(progress_timer_, &QTimer::timeout, this, [this] { show_progress(); });
}

void TForm1::create_chart() {
    bgChart = new TChartView(GroupBox3);
    bgChart->setObjectName(QStringLiteral("bgChart"));
    Series1 = bgChart->add_bars(QStringLiteral("BarChart"));
    Series2 = bgChart->add_line(QStringLiteral("Graph"), QPen(kLineColour, 2));
    // Where a run has no curve of independent paths, the chart shows the
    // trials' survival curve and the exact one instead, with a legend.
    survival_series = bgChart->add_line(QStringLiteral("Опыты"), QPen(kTrialsColour, 1));
    survival_series->setLineStyle(QCPGraph::lsStepLeft);
    exact_series = bgChart->add_line(QStringLiteral("Точная P(t)"), QPen(kExactColour, 2));
    Series1->removeFromLegend();
    Series2->removeFromLegend();
    bgChart->legend->setBrush(QColor(255, 255, 255, 200));
    // At the bottom left, under the curves' start, where they leave room.
    bgChart->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignLeft);
}

void TForm1::create_parameters_tab() {
    TabSheet2 = new QWidget();
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Параметры"));
    GroupBox1 = new QGroupBox(TabSheet2);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* tab_layout = new QVBoxLayout(TabSheet2);
    tab_layout->setContentsMargins(0, 0, 0, 0);
    tab_layout->addWidget(GroupBox1);
    QWidget* g = GroupBox1;

    Label1 = make_label(g, "Label1", QStringLiteral("Начальная вершина:"), 0, 0);
    edit_jstart = make_node_edit(g, "edit_jstart", 0, 0);
    Label2 = make_label(g, "Label2", QStringLiteral("Конечная вершина:"), 0, 0);
    edit_jend = make_node_edit(g, "edit_jend", 0, 0);
    Label3 = make_label(g, "Label3", QStringLiteral("Количество опытов:"), 0, 0);
    edit_ntests = new QLineEdit(g);
    edit_ntests->setObjectName(QStringLiteral("edit_ntests"));
    Label4 = make_label(g, "Label4", QStringLiteral("Количество интервалов:"), 0, 0);
    edit_nbars = new QLineEdit(g);
    edit_nbars->setObjectName(QStringLiteral("edit_nbars"));
    CheckBox1 = new QCheckBox(QStringLiteral("с восстановлением"), g);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Label13 = make_label(g, "Label13", QStringLiteral("Интенсивность восстановления:"), 0, 0);
    edit_repair_speed = new QLineEdit(g);
    edit_repair_speed->setObjectName(QStringLiteral("edit_repair_speed"));
    add_prop = new QPushButton(QStringLiteral("Доп. настройки"), g);
    add_prop->setObjectName(QStringLiteral("add_prop"));
    press_on_enter(add_prop);
    // The counts' narrow fields hold seven digits, a million trials.
    for (QLineEdit* count : {edit_ntests, edit_nbars}) {
        use_narrow_margins(count);
        count->setFixedSize(45, 21);
    }
    edit_repair_speed->setFixedSize(81, 21);

    const QString design_text = QStringLiteral("text_Tc");
    Label5 = make_label(g, "Label5", QStringLiteral("Tc:"), 0, 0);
    text_Tc = make_static_text(g, "text_Tc", design_text, 0, 0, kResultWidth, kResultHeight);
    Label7 = make_label(g, "Label7", QStringLiteral("Tmin:"), 0, 0);
    text_Tmin = make_static_text(g, "text_Tmin", design_text, 0, 0, kResultWidth, kResultHeight);
    Label8 = make_label(g, "Label8", QStringLiteral("Tmax:"), 0, 0);
    text_Tmax = make_static_text(g, "text_Tmax", design_text, 0, 0, kResultWidth, kResultHeight);
    Label9 = make_label(g, "Label9", QStringLiteral("Trep:"), 0, 0);
    text_Trep = make_static_text(g, "text_Trep", design_text, 0, 0, kResultWidth, kResultHeight);
    Label10 = make_label(g, "Label10", QStringLiteral("Kr:"), 0, 0);
    text_Kr = make_static_text(g, "text_Kr", design_text, 0, 0, kResultWidth, kResultHeight);
    // The results grow with the window, up to twice their width.
    for (QLabel* result : {text_Tc, text_Tmin, text_Tmax, text_Trep, text_Kr}) {
        result->setMinimumWidth(kResultWidth);
        result->setMaximumWidth(2 * kResultWidth);
    }

    // Fields the window keeps but never shows.
    Label12 = make_label(g, "Label12", QStringLiteral("Путей:"), 0, 0);
    text_nPathes = make_static_text(g, "text_nPathes", design_text, 0, 0, kResultWidth, kResultHeight);
    Label6 = make_label(g, "Label6", QStringLiteral("Pc:"), 0, 0);
    text_Pc = make_static_text(g, "text_Pc", design_text, 0, 0, kResultWidth, kResultHeight);
    Label11 = make_label(g, "Label11", QStringLiteral("t:"), 0, 0);
    edit_t = new QLineEdit(QStringLiteral("20"), g);
    edit_t->setObjectName(QStringLiteral("edit_t"));
    for (QWidget* hidden : std::initializer_list<QWidget*>{Label12, text_nPathes, Label6, text_Pc, Label11, edit_t})
        hidden->hide();

    text_jstart_name = new TElidedLabel(g);
    text_jstart_name->setObjectName(QStringLiteral("text_jstart_name"));
    text_jend_name = new TElidedLabel(g);
    text_jend_name->setObjectName(QStringLiteral("text_jend_name"));
    text_network_note = new QLabel(g);
    text_network_note->setObjectName(QStringLiteral("text_network_note"));
    text_network_note->setWordWrap(true);
    text_network_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_network_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_network_note->hide();
    connect(edit_jstart, &QLineEdit::textChanged, this, [this] { show_node_name(edit_jstart, text_jstart_name); });
    connect(edit_jend, &QLineEdit::textChanged, this, [this] { show_node_name(edit_jend, text_jend_name); });

    // The run's fields at the left, the results at the right, what the
    // opened file said below both; the columns of names and results take
    // the room the window gives.
    auto* grid = new QGridLayout(g);
    grid->setContentsMargins(8, 10, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    const std::pair<QLabel*, QWidget*> fields[] = {
        {Label1, edit_jstart}, {Label2, edit_jend}, {Label3, edit_ntests}, {Label4, edit_nbars}};
    int row = 0;
    for (const auto& [label, field] : fields) {
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1, Qt::AlignLeft);
        ++row;
    }
    grid->addWidget(text_jstart_name, 0, 2);
    grid->addWidget(text_jend_name, 1, 2);
    grid->addWidget(CheckBox1, row++, 0, 1, 3, Qt::AlignLeft);
    grid->addWidget(Label13, row, 0);
    grid->addWidget(edit_repair_speed, row++, 1, Qt::AlignLeft);
    grid->addWidget(add_prop, row++, 0, Qt::AlignLeft);
    grid->addWidget(text_network_note, row, 0, 1, 6);
    grid->setRowStretch(row, 1);
    const std::pair<QLabel*, QLabel*> results[] = {
        {Label5, text_Tc}, {Label7, text_Tmin}, {Label8, text_Tmax}, {Label9, text_Trep}, {Label10, text_Kr}};
    int result_row = 0;
    for (const auto& [label, text] : results) {
        grid->addWidget(label, result_row, 4, Qt::AlignRight);
        grid->addWidget(text, result_row++, 5);
    }
    // A wide window widens the names and the results a little and leaves
    // the rest at the right, so that a field stays near its caption.
    grid->setColumnMinimumWidth(2, 60);
    grid->setColumnMinimumWidth(3, 16);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(5, 1);
    grid->setColumnStretch(6, 3);
    for (TElidedLabel* name : {text_jstart_name, text_jend_name}) name->setMaximumWidth(260);

    const std::pair<QWidget*, const char*> tips[] = {
        {edit_jstart, "Номер вершины, от которой ищутся пути; рядом — её название"},
        {edit_jend, "Номер вершины, до которой ищутся пути; рядом — её название"},
        {edit_ntests, "Число опытов, до 1 000 000: чем их больше, тем точнее Tc"},
        {edit_nbars, "Число интервалов времени на графике, до 499"},
        {CheckBox1, "Опыты с восстановлением элементов: отказ задерживается, пока идёт восстановление"},
        {edit_repair_speed, "Интенсивность восстановления в опытах, от 0,0001 до 0,005"},
        {add_prop, "Связи сети и интенсивности отказов её вершин и связей"},
    };
    for (const auto& [widget, tip] : tips) widget->setToolTip(QString::fromUtf8(tip));

    setTabOrder(edit_jstart, edit_jend);
    setTabOrder(edit_jend, edit_ntests);
    setTabOrder(edit_ntests, edit_nbars);
    setTabOrder(edit_nbars, add_prop);
    setTabOrder(add_prop, CheckBox1);
    setTabOrder(CheckBox1, edit_repair_speed);

    connect(CheckBox1, &QCheckBox::clicked, this, guarded(this, &TForm1::CheckBox1Click));
    connect(add_prop, &QPushButton::clicked, this, guarded(this, &TForm1::add_propClick));
}

TRunSettings TForm1::settings_from_fields() const {
    TRunSettings settings;
    settings.start = integer_of(edit_jstart->text());
    settings.end = integer_of(edit_jend->text());
    settings.trials = integer_of(edit_ntests->text());
    settings.intervals = integer_of(edit_nbars->text());
    settings.repair_speed = clamp_repair_speed(real_of(edit_repair_speed->text()));
    settings.repair = CheckBox1->isChecked();
    settings.threads = model_->threads;
    return settings;
}

void TForm1::show_settings(const TRunSettings& settings) {
    edit_jstart->setText(integer_text(settings.start));
    edit_jend->setText(integer_text(settings.end));
    edit_ntests->setText(integer_text(settings.trials));
    edit_nbars->setText(integer_text(settings.intervals));
    edit_repair_speed->setText(real_text(settings.repair_speed));
    CheckBox1->setChecked(settings.repair);
}

void TForm1::show_results() {
    TNetModel& m = *model_;
    const auto show = [](QLabel* text, double value) { show_value(text, brief_text(value), real_text(value)); };
    show(text_Tc, m.Tc);
    if (m.Tmin < 0) m.Tmin = 0;
    show(text_Tmin, m.Tmin);
    show(text_Tmax, m.Tmax);
    // Without repair the repair figures mean nothing and show as 0.
    show(text_Trep, m.with_repair ? m.Trep : 0.0);
    show(text_Kr, m.with_repair ? m.Kr : 0.0);
}

void TForm1::show_model() {
    show_settings(model_->settings());
    show_results();
}

void TForm1::btnModelingClick() {
    if (job_) return;
    // A field that is not a number leaves the model as it was.
    model_->set_settings(settings_from_fields());
    const TNetModel& m = *model_;
    const TNetwork& network = network_;
    // What the run would refuse is refused here, before it starts.
    check_run_settings(network, m.settings());
    job_ = std::make_unique<TModelingJob>(this, std::make_unique<TNetModel>(m), network, draw_run_seed(),
                                          [this] { run_guarded([this] { run_finished(); }); });
    set_running(true);
}

void TForm1::btnCancelClick() {
    if (!job_) return;
    job_->cancel();
    // The disabled button gives its focus away; it comes back to
    // "Моделирование" when the run has stopped, so that Enter runs again.
    if (btnCancel->hasFocus()) refocus_modeling_ = true;
    btnCancel->setEnabled(false);
    progressRun->setFormat(QStringLiteral("Отмена…"));
}

void TForm1::set_running(bool on) {
    const QList<QWidget*> inputs{btnModeling, edit_jstart,       edit_jend, edit_ntests,
                                 edit_nbars,  edit_repair_speed, CheckBox1, add_prop};
    if (on) {
        progressRun->setRange(0, std::max(job_->trials_asked(), 1));
        progressRun->setValue(0);
        progressRun->setFormat(QStringLiteral("%v из %m"));
        btnCancel->setEnabled(true);
        btnCancel->show();
        progressRun->show();
        // Enter pressed again does not cancel the run: the focus goes to
        // the cancel button, which takes Space, a click or Escape.
        if (btnModeling->hasFocus()) btnCancel->setFocus();
        refocus_modeling_ = false;
        run_clock_.start();
        progress_timer_->start();
    } else {
        progress_timer_->stop();
    }
    for (QWidget* input : inputs) input->setEnabled(!on);
    for (QAction* command : {open_network, N6}) command->setEnabled(!on);
    N6_shortcut->setEnabled(!on);
    show_edit_commands();
    if (!on) {
        if (btnCancel->hasFocus() || refocus_modeling_) btnModeling->setFocus();
        btnCancel->hide();
        progressRun->hide();
    }
}

void TForm1::show_progress() {
    if (!job_) return;
    progressRun->setValue(job_->trials_done());
    if (job_->cancel_asked()) return;
    // The trials are done; the exact analysis of a large network may take
    // seconds more, and the bar says so rather than standing full.
    QString format = job_->exact_phase() ? kExactPhaseText : QStringLiteral("%v из %m");
    // A long run counts its seconds, so that it shows itself alive from the
    // first second, also while its first trials have not reported.
    if (const qint64 seconds = run_clock_.elapsed() / 1000; seconds > 0) format += QStringLiteral(", %1 с").arg(seconds);
    if (progressRun->format() != format) progressRun->setFormat(format);
}

void TForm1::run_finished() {
    const std::unique_ptr<TModelingJob> job = std::move(job_);
    set_running(false);
    if (close_after_run_) {
        close();
        return;
    }
    if (job->error) std::rethrow_exception(job->error);
    if (!job->result) {
        // Cancelled: everything stays as it was, and the status line says so.
        statusBar()->showMessage(kept_run_ ? QStringLiteral("Моделирование отменено; показаны результаты предыдущего "
                                                            "расчёта.")
                                           : QStringLiteral("Моделирование отменено."));
        return;
    }
    statusBar()->showMessage(QStringLiteral("Моделирование: %1 опытов за %2 с.")
                                 .arg(integer_text(job->result->model->ntests),
                                      brief_text(static_cast<double>(run_clock_.elapsed()) / 1000)),
                             kStatusShownMs);

    TRunResult& run = *job->result;
    *model_ = *run.model;
    TAnalysisCurves curves;
    curves.trials = model_->survival;
    if (run.analysis.exact) {
        for (const TReliabilityPoint& p : run.analysis.exact->curve) {
            curves.exact_times.push_back(p.t);
            curves.exact.push_back(p.R);
        }
    }
    show_chart(run.chart, std::move(curves));
    TabSheet3->show_run(*model_, run.network, run.chart, node_positions, std::move(run.analysis));
    kept_run_ = TKeptRun{run.seed, run.network, std::shared_ptr<const TNetModel>(std::move(run.model)),
                         std::move(run.outcome)};
    show_model();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!close_after_run_) {
        bool may_close = false;
        run_guarded([&] { may_close = may_replace_network(); });
        if (!may_close) {
            event->ignore();
            return;
        }
    }
    if (job_) {
        close_after_run_ = true;
        btnCancelClick();
        event->ignore();
        return;
    }
    cancel_open();
    TabSheet3->cancel_analysis();
    QMainWindow::closeEvent(event);
}

void TForm1::show_chart(const TChartData& chart, TAnalysisCurves curves) {
    bgChart->clear_series();
    bgChart->set_home(chart.axis_max);
    TChartView::set_line(Series2, chart.line_points);
    bgChart->set_bars(Series1, chart.bar_points, chart.axis_max);
    const bool instead = chart.line_points.empty();
    if (instead) {
        TChartView::set_survival_line(survival_series, curves.trials);
        TChartView::set_line(exact_series, curves.exact_times, curves.exact);
    }
    if (!chart.paths_complete) {
        bgChart->show_note(QStringLiteral("Кривая независимых путей не построена: путей\nот начальной до конечной "
                                          "вершины больше,\nчем можно перечислить. Показаны доля опытов,\n"
                                          "проработавших дольше t, и точная P(t)"));
    }
    bgChart->legend->setVisible(instead);
    exact_series->setVisible(!curves.exact.empty());
    if (curves.exact.empty()) exact_series->removeFromLegend();
    else exact_series->addToLegend();
    bgChart->replot();
    shown_chart_ = chart;
    shown_curves_ = instead ? std::move(curves) : TAnalysisCurves{};
}

void TForm1::CheckBox1Click() { model_->with_repair = CheckBox1->isChecked(); }

void TForm1::add_propClick() {
    form_add_prop->exec();
    update_caption();
}

void TForm1::set_network(const TNetwork& network) {
    check_network(network);
    const int before = network_.n();
    // One that a connection matrix describes whole is held as the matrix
    // gives it, with the ties in the matrix's order, however it came.
    network_ = fits_version1(network) ? TNetwork(*network.matrix_network()) : network;
    if (network_.n() != before) node_positions.reset();
    fit_node_fields();
}

namespace {

std::optional<int> node_in(const QLineEdit* edit, int nodes) {
    bool ok = false;
    const int node = edit->text().toInt(&ok);
    if (!ok || node < 0 || node >= nodes) return std::nullopt;
    return node;
}

}  // namespace

TSettingsSource TForm1::settings_source() {
    TSettingsSource source;
    source.network = [this] { return network_; };
    source.start = [this] { return node_in(edit_jstart, network_.n()); };
    source.end = [this] { return node_in(edit_jend, network_.n()); };
    source.positions = [this] { return node_positions; };
    source.apply = [this](const TNetwork& edited, const std::optional<TNodePositions>& positions) {
        const TNetworkState before = network_state();
        set_network(edited);
        node_positions = positions;
        record_edit(QStringLiteral("изменение сети"), before);
    };
    return source;
}

// Ten nodes take one digit, as the fields always did; larger networks as
// many digits as their last node's number.
void TForm1::fit_node_fields() {
    const int nodes = network_.n();
    const int digits = static_cast<int>(integer_text(std::max(nodes - 1, 0)).size());
    const int width = 17 + 7 * (digits - 1);
    for (auto [edit, name] : {std::pair{edit_jstart, text_jstart_name}, std::pair{edit_jend, text_jend_name}}) {
        edit->setMaxLength(digits);
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), edit));
        edit->setFixedSize(width, 21);
        show_node_name(edit, name);
    }
}

void TForm1::show_node_name(QLineEdit* edit, TElidedLabel* name) {
    const TNetwork& shown = network_;
    QString text;
    if (const std::optional<int> node = node_in(edit, shown.n())) {
        text = QString::fromStdString(shown.nodes[*node].name);
    } else if (!edit->text().isEmpty()) {
        text = QStringLiteral("нет такой вершины");
    }
    name->set_full_text(text);
}

// A node dragged on the diagram of "Анализ" stands there in the window's
// network too, when the run shown is of that network, which it changes.
void TForm1::take_dragged_positions(const TNodePositions& positions) {
    if (TabSheet3->shown_network() != network_ || static_cast<int>(positions.size()) != network_.n()) return;
    const TNetworkState before = network_state();
    node_positions = positions;
    record_edit(QStringLiteral("перемещение вершины"), before);
    update_caption();
}

void TForm1::clear_results() {
    bgChart->clear_series();
    bgChart->set_home(TChartView::kInitialTimeMax);
    bgChart->replot();
    shown_chart_.reset();
    shown_curves_ = {};
    bgChart->legend->setVisible(false);
    kept_run_.reset();
    TabSheet3->clear();
    TNetModel& m = *model_;
    m.Tc = m.Tmin = m.Tmax = m.Trep = m.Kr = 0;
    m.hist.fill(0);
    m.hist_count.fill(0);
    m.curve_samples.fill(0);
    m.n_events = 0;
    m.Tc_sd.reset();
    m.Tc_se.reset();
    m.Tc_ci95.reset();
    m.survival.clear();
    for (QLabel* text : {text_Tc, text_Tmin, text_Tmax, text_Trep, text_Kr}) show_value(text, brief_text(0.0), real_text(0.0));
}

void TForm1::N3Click() { close(); }

void TForm1::N4Click() { form_about->exec(); }

void TForm1::helpClick() {
    help_window->show();
    help_window->raise();
    help_window->activateWindow();
}

void TForm1::record_edit(const QString& what, const TNetworkState& before) {
    if (before == network_state()) return;
    undo_.push_back({what, before});
    redo_.clear();
    show_edit_commands();
    update_caption();
}

void TForm1::restore(const TNetworkState& state) {
    set_network(state.network);
    node_positions = state.positions;
    update_caption();
}

void TForm1::undoClick() {
    if (undo_.empty() || job_) return;
    TEdit edit = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back({edit.what, network_state()});
    restore(edit.before);
    show_edit_commands();
}

void TForm1::redoClick() {
    if (redo_.empty() || job_) return;
    TEdit edit = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back({edit.what, network_state()});
    restore(edit.before);
    show_edit_commands();
}

// The commands name the edit they would take back or make again, and wait
// while a run goes, as every other command that changes its inputs.
void TForm1::show_edit_commands() {
    undo_action->setText(undo_.empty() ? QStringLiteral("&Отменить")
                                       : QStringLiteral("&Отменить: %1").arg(undo_.back().what));
    redo_action->setText(redo_.empty() ? QStringLiteral("&Повторить")
                                       : QStringLiteral("&Повторить: %1").arg(redo_.back().what));
    undo_action->setEnabled(!undo_.empty() && !job_);
    redo_action->setEnabled(!redo_.empty() && !job_);
}

}  // namespace netrel::ui
