/*
 * Answers two questions about a network at a time t: which new tie would help most, and how
 * reliably each pair of nodes is joined. A click builds a TDesignQuestion, start() hands it to a
 * TDesignJob, a timer polls the job for the progress bar, and finished() fills the table or the
 * list. One job runs at a time, and a filled job_ is what blocks another. show_run() has to come
 * first, as it supplies the network, the ends and the time. A cancelled or failed job leaves the
 * earlier results in place.
 */
#include "whatif_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

#include "element_text.h"
#include "error_box.h"
#include "model_error.h"
#include "network_view.h"
#include "number_item.h"
#include "number_text.h"
#include "table_copy.h"
#include "thread_pool.h"

namespace netrel::ui {

namespace {

constexpr int kProgressEveryMs = 100;

const QString kDefaultHops = QStringLiteral("2");

// The columns of tiesTable, in the order of its header labels, which must change together with
// them. kTieColumns is not a column but their count, 5, so it stays last.
enum TTieColumn { kTieEnds, kTieMttf, kTieR, kTieMttfGain, kTieRGain, kTieColumns };

}  // namespace

// Ends with clear(), which brings the texts and buttons into the state of a page without a run.
// The diagram may be null; show_candidates_on_diagram() then does nothing.
TWhatIfPage::TWhatIfPage(TNetworkView* diagram, QWidget* parent) : QWidget(parent), diagram_(diagram) {
    setObjectName(QStringLiteral("whatIfPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);

    auto* options = new QGridLayout;
    options->setVerticalSpacing(3);
    combo_candidates = new QComboBox(this);
    combo_candidates->setObjectName(QStringLiteral("combo_candidates"));
    combo_candidates->addItems({QStringLiteral("не дальше, связей:"), QStringLiteral("не дальше, км:")});
    combo_candidates->setToolTip(QStringLiteral(
        "Какие пары вершин без связи рассматриваются: не дальше заданного числа связей друг от друга или не дальше "
        "заданного расстояния по дуге большого круга (только вершины с координатами)"));
    edit_candidate_bound = new QLineEdit(kDefaultHops, this);
    edit_candidate_bound->setObjectName(QStringLiteral("edit_candidate_bound"));
    edit_candidate_bound->setToolTip(QStringLiteral("Число связей H (целое) или расстояние D в км"));
    edit_candidate_bound->setMaximumWidth(90);
    edit_candidate_rate = new QLineEdit(this);
    edit_candidate_rate->setObjectName(QStringLiteral("edit_candidate_rate"));
    edit_candidate_rate->setToolTip(
        QStringLiteral("Интенсивность отказов каждой новой связи; пусто — интенсивность отказов связей сети"));
    edit_candidate_rate->setMaximumWidth(110);
    btn_rank_ties = new QPushButton(QStringLiteral("Ранжировать"), this);
    btn_rank_ties->setObjectName(QStringLiteral("btn_rank_ties"));
    btn_rank_ties->setToolTip(QStringLiteral(
        "Точно оценить сеть с каждой связью-кандидатом при t и упорядочить их по приросту среднего времени до отказа"));
    options->addWidget(new QLabel(QStringLiteral("Кандидаты:"), this), 0, 0);
    options->addWidget(combo_candidates, 0, 1);
    options->addWidget(edit_candidate_bound, 0, 2);
    options->addWidget(new QLabel(QStringLiteral("Интенсивность новой связи:"), this), 0, 3);
    options->addWidget(edit_candidate_rate, 0, 4);
    options->addWidget(btn_rank_ties, 0, 5);
    options->setColumnStretch(6, 1);
    layout->addLayout(options);

    auto* progress_row = new QHBoxLayout;
    progress_design = new QProgressBar(this);
    progress_design->setObjectName(QStringLiteral("progress_design"));
    progress_design->setFormat(QStringLiteral("%v из %m"));
    progress_design->setMaximumWidth(220);
    progress_design->setFixedHeight(18);
    btn_design_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    btn_design_cancel->setObjectName(QStringLiteral("btn_design_cancel"));
    btn_design_cancel->setToolTip(QStringLiteral("Прервать расчёт; останутся прежние результаты"));
    label_design_state = new QLabel(this);
    label_design_state->setObjectName(QStringLiteral("label_design_state"));
    label_design_state->setWordWrap(true);
    label_design_state->setStyleSheet(QStringLiteral("color: #b00000"));
    progress_row->addWidget(progress_design);
    progress_row->addWidget(btn_design_cancel);
    progress_row->addWidget(label_design_state, 1);
    layout->addLayout(progress_row);
    progress_design->hide();
    btn_design_cancel->hide();

    // The ties above the pairs; the user moves the line between them.
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("whatIfSplitter"));
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);

    auto* ties_part = new QWidget(splitter);
    auto* ties_layout = new QVBoxLayout(ties_part);
    ties_layout->setContentsMargins(0, 0, 0, 0);
    ties_layout->setSpacing(3);
    tiesTable = new QTableWidget(0, kTieColumns, ties_part);
    tiesTable->setObjectName(QStringLiteral("tiesTable"));
    tiesTable->setHorizontalHeaderLabels({QStringLiteral("Связь"), QStringLiteral("Среднее время"),
                                          QStringLiteral("P(t)"), QStringLiteral("Прирост среднего"),
                                          QStringLiteral("Прирост P(t)")});
    tiesTable->verticalHeader()->hide();
    tiesTable->verticalHeader()->setDefaultSectionSize(18);
    tiesTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tiesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    tiesTable->setSelectionMode(QAbstractItemView::SingleSelection);
    tiesTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tiesTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tiesTable->setSortingEnabled(true);
    tiesTable->sortByColumn(kTieMttfGain, Qt::DescendingOrder);
    // The vertical header is hidden, so copied rows carry no number column. Figures are copied
    // whole, as TNumberItem keeps them in its tooltip.
    copy_rows_on_ctrl_c(tiesTable);
    ties_layout->addWidget(tiesTable, 1);
    auto* add_row = new QHBoxLayout;
    label_ties = new QLabel(ties_part);
    label_ties->setObjectName(QStringLiteral("label_ties"));
    label_ties->setWordWrap(true);
    btn_add_tie = new QPushButton(QStringLiteral("Добавить в сеть"), ties_part);
    btn_add_tie->setObjectName(QStringLiteral("btn_add_tie"));
    btn_add_tie->setToolTip(
        QStringLiteral("Добавить выбранную связь в сеть окна (Ctrl+Z отменяет); её влияние покажет новый расчёт"));
    add_row->addWidget(label_ties, 1);
    add_row->addWidget(btn_add_tie);
    ties_layout->addLayout(add_row);

    auto* pairs_part = new QWidget(splitter);
    auto* pairs_layout = new QVBoxLayout(pairs_part);
    pairs_layout->setContentsMargins(0, 0, 0, 0);
    pairs_layout->setSpacing(3);
    auto* pairs_row = new QHBoxLayout;
    btn_all_pairs = new QPushButton(QStringLiteral("Все пары"), pairs_part);
    btn_all_pairs->setObjectName(QStringLiteral("btn_all_pairs"));
    btn_all_pairs->setToolTip(QStringLiteral(
        "Точная P(t) и среднее время до отказа для каждой пары вершин; на «Схеме» вершины окрашиваются по средней "
        "P(t) до остальных"));
    text_attr = new QLabel(pairs_part);
    text_attr->setObjectName(QStringLiteral("text_attr"));
    text_attr->setWordWrap(true);
    pairs_row->addWidget(btn_all_pairs);
    pairs_row->addWidget(text_attr, 1);
    pairs_layout->addLayout(pairs_row);
    weakPairsList = new QListWidget(pairs_part);
    weakPairsList->setObjectName(QStringLiteral("weakPairsList"));
    weakPairsList->setToolTip(QStringLiteral("Наименее надёжно связанные пары вершин, по P(t)"));
    pairs_layout->addWidget(weakPairsList, 1);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    progress_timer_ = new QTimer(this);
    progress_timer_->setInterval(kProgressEveryMs);
    connect(progress_timer_, &QTimer::timeout, this, [this] { show_progress(); });
    connect(combo_candidates, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Each rule starts from a bound of its own kind.
        edit_candidate_bound->setText(index == 0 ? kDefaultHops : QStringLiteral("100"));
    });
    connect(btn_rank_ties, &QPushButton::clicked, this, guarded(this, &TWhatIfPage::btn_rank_tiesClick));
    connect(edit_candidate_bound, &QLineEdit::returnPressed, this, guarded(this, &TWhatIfPage::btn_rank_tiesClick));
    connect(edit_candidate_rate, &QLineEdit::returnPressed, this, guarded(this, &TWhatIfPage::btn_rank_tiesClick));
    connect(btn_all_pairs, &QPushButton::clicked, this, guarded(this, &TWhatIfPage::btn_all_pairsClick));
    connect(btn_add_tie, &QPushButton::clicked, this, guarded(this, &TWhatIfPage::btn_add_tieClick));
    connect(btn_design_cancel, &QPushButton::clicked, this, [this] {
        // cancel() sets no message because clear() uses it too, so the message is set here.
        cancel();
        label_design_state->setText(QStringLiteral("Расчёт отменён; показаны прежние результаты."));
    });
    connect(tiesTable, &QTableWidget::itemSelectionChanged, this, [this] {
        update_add_button();
        show_candidates_on_diagram();
    });
    clear();
}

// The job is dropped while the other members still exist, because its callback captures the page
// and reads job_serial_.
TWhatIfPage::~TWhatIfPage() { job_.reset(); }

// clear() comes first because it empties at_; set_time() then stores the new time and enables the
// buttons. Old figures have to go as well, since their node numbers would be read against the new
// network.
void TWhatIfPage::show_run(const TNetwork& network, int start, int end, std::optional<double> at) {
    clear();
    network_ = network;
    start_ = start;
    end_ = end;
    set_time(at);
}

// Stores the time and sets the buttons, leaving shown results alone. While a job runs both buttons
// stay disabled; set_busy(false) later enables them according to at_.
void TWhatIfPage::set_time(std::optional<double> at) {
    at_ = at;
    const bool asked = at.has_value();
    btn_rank_ties->setEnabled(asked && !job_);
    btn_all_pairs->setEnabled(asked && !job_);
    if (!asked && !job_)
        label_design_state->setText(QStringLiteral("Варианты оцениваются точным анализом, а он для этого расчёта не "
                                                   "выполнен."));
}

// The order matters. cancel() may enable the buttons while at_ still holds a time, so they are
// disabled after it. ranking_ is emptied before the rows, so that a selection change caused by
// removing them finds no ranking to draw or add from. The listener is told last, when pairs_ and
// node_means_ are both empty.
void TWhatIfPage::clear() {
    cancel();
    label_design_state->clear();
    ranking_.reset();
    pairs_.reset();
    node_means_.clear();
    tiesTable->setRowCount(0);
    weakPairsList->clear();
    label_ties->setText(QStringLiteral("Связи-кандидаты ещё не оценены."));
    text_attr->setText(QStringLiteral("Пары вершин ещё не оценены."));
    text_attr->setToolTip({});
    at_.reset();
    btn_rank_ties->setEnabled(false);
    btn_all_pairs->setEnabled(false);
    show_candidates_on_diagram();
    update_add_button();
    if (on_pairs_changed) on_pairs_changed();
}

void TWhatIfPage::reset_options() {
    combo_candidates->setCurrentIndex(0);
    // setCurrentIndex(0) signals only when the index changes, so the bound is also set outright:
    // with the first rule already chosen and 5 typed, only this line brings back 2.
    edit_candidate_bound->setText(kDefaultHops);
    edit_candidate_rate->clear();
}

// Drops the job and leaves the results and the state label as they are. Its end may already be
// queued, which start() and finished() both allow for. Without a job it does nothing, so callers
// need not check.
void TWhatIfPage::cancel() {
    if (!job_) return;
    job_.reset();
    set_busy(false);
}

void TWhatIfPage::set_edits_enabled(bool on) {
    edits_enabled_ = on;
    update_add_button();
}

void TWhatIfPage::btn_rank_tiesClick() {
    // Return in a field can get here while the button is disabled, so its conditions are checked
    // again.
    if (job_ || !at_) return;
    TDesignQuestion question;
    question.kind = TDesignQuestion::TKind::ties;
    // Bad text changes nothing: the figures shown stay.
    if (combo_candidates->currentIndex() == 0) {
        question.rule = {TCandidateRule::TKind::hops, static_cast<double>(integer_of(edit_candidate_bound->text()))};
    } else {
        question.rule = {TCandidateRule::TKind::km, real_of(edit_candidate_bound->text())};
    }
    // A field that is empty or holds only spaces leaves the rate unset, which is not the same as a
    // rate of 0.
    if (const QString rate = edit_candidate_rate->text().trimmed(); !rate.isEmpty()) question.rate = real_of(rate);
    start(std::move(question));
}

void TWhatIfPage::btn_all_pairsClick() {
    if (job_ || !at_) return;
    TDesignQuestion question;
    question.kind = TDesignQuestion::TKind::pairs;
    start(std::move(question));
}

// Adds what both questions share and starts the job. Callers must first check that at_ holds a
// value and that no job runs, since at_ is dereferenced and job_ replaced here.
void TWhatIfPage::start(TDesignQuestion question) {
    question.network = network_;
    question.start = start_;
    question.end = end_;
    question.at = *at_;
    question.threads = hardware_threads();
    // The end of a job cancelled since may still be queued: it is not this one's.
    const std::uint64_t serial = ++job_serial_;
    job_ = std::make_unique<TDesignJob>(this, std::move(question), [this, serial] {
        // If job 4 was cancelled and job 5 started, a late end of job 4 compares 4 with 5 and is
        // dropped.
        if (serial == job_serial_) run_guarded([this] { finished(); });
    });
    label_design_state->clear();
    set_busy(true);
}

void TWhatIfPage::set_busy(bool on) {
    btn_rank_ties->setEnabled(!on && at_.has_value());
    btn_all_pairs->setEnabled(!on && at_.has_value());
    // The list type is spelled out because the three pointers have different classes, from which a
    // bare braced list could not deduce one type.
    for (QWidget* input : std::initializer_list<QWidget*>{combo_candidates, edit_candidate_bound, edit_candidate_rate})
        input->setEnabled(!on);
    progress_design->setVisible(on);
    btn_design_cancel->setVisible(on);
    if (on) {
        progress_design->setRange(0, 0);  // busy until the count is known
        progress_design->setValue(0);
        progress_timer_->start();
    } else {
        progress_timer_->stop();
    }
}

void TWhatIfPage::show_progress() {
    if (!job_) return;
    // While asked() is 0 the bar keeps its range of 0 to 0, which Qt shows as a busy bar. Once it
    // is, say, 40, the first tick sets the range to 0 to 40 and later ticks with the same count
    // move only the value.
    if (const int asked = job_->asked(); asked > 0) {
        if (progress_design->maximum() != asked) progress_design->setRange(0, asked);
        progress_design->setValue(job_->done());
    }
}

void TWhatIfPage::finished() {
    // The queued end of a cancelled job still has the latest serial when no new job was started;
    // the empty job_ stops it here.
    if (!job_) return;
    // Moving the job out empties job_ before any listener is called, so one that calls back into
    // the page finds no job running. The results stay alive in the local until this method
    // returns.
    const std::unique_ptr<TDesignJob> job = std::move(job_);
    set_busy(false);
    if (!job->error.empty()) {
        // What the model refused is said here; the figures shown stay.
        label_design_state->setText(with_full_stop(QString::fromStdString(job->error)));
        return;
    }
    if (job->ranking) {
        // Kept for btn_add_tieClick(), as the field may be edited later: a tie ranked at 0.001 is
        // still added at 0.001 when the field has come to say 0.002.
        ranking_rate_ = job->question().rate;
        show_ranking(*job->ranking, job->question());
        ranking_ = std::move(job->ranking);
        // Selection signals raised while the table was refilled saw the old ranking_, so the
        // diagram and the button are brought up to date once more.
        show_candidates_on_diagram();
        update_add_button();
    } else if (job->pairs) {
        show_pairs(*job->pairs);
        pairs_ = std::move(job->pairs);
        if (on_pairs_changed) on_pairs_changed();
    } else {
        label_design_state->setText(QStringLiteral("Расчёт отменён; показаны прежние результаты."));
    }
}

void TWhatIfPage::show_ranking(const TTieRanking& ranking, const TDesignQuestion& question) {
    // With sorting on, setting the gain that the table is sorted by could move the row at once,
    // and the next setItem() would put its P(t) gain into another tie's row.
    tiesTable->setSortingEnabled(false);
    tiesTable->clearContents();
    tiesTable->setRowCount(static_cast<int>(ranking.added.size()));
    for (int row = 0; row < tiesTable->rowCount(); ++row) {
        const TAddedTie& tie = ranking.added[static_cast<std::size_t>(row)];
        QTableWidgetItem* ends = text_item(node_pair_text(network_, tie.ends.first, tie.ends.second));
        // Sorting moves the rows, so a row number is no index into ranking.added. The two nodes
        // travel with the cell instead, the first as x and the second as y.
        ends->setData(Qt::UserRole, QVariant::fromValue(QPoint(tie.ends.first, tie.ends.second)));
        tiesTable->setItem(row, kTieEnds, ends);
        tiesTable->setItem(row, kTieMttf, new TNumberItem(tie.mttf));
        tiesTable->setItem(row, kTieR, new TNumberItem(tie.R_at));
        tiesTable->setItem(row, kTieMttfGain, new TNumberItem(tie.mttf_gain));
        tiesTable->setItem(row, kTieRGain, new TNumberItem(tie.R_gain));
    }
    tiesTable->setSortingEnabled(true);
    tiesTable->sortByColumn(kTieMttfGain, Qt::DescendingOrder);
    const QString rule = question.rule.kind == TCandidateRule::TKind::hops
                             ? QStringLiteral("не дальше %1 связей").arg(brief_text(question.rule.bound))
                             : QStringLiteral("не дальше %1 км").arg(brief_text(question.rule.bound));
    // arg() fills the lowest numbered places left. This call takes %1 to %4 and leaves %5 to %7,
    // so the same text can be completed twice below, in short for the label and whole for the
    // tooltip.
    const QString text = QStringLiteral("Кандидатов: %1 (%2), вершины %3 и %4 при t = %5; сейчас: среднее %6, P(t) %7.")
                             .arg(integer_text(ranking.candidate_count), rule, integer_text(question.start),
                                  integer_text(question.end));
    label_ties->setText(
        text.arg(brief_text(question.at), figure_text(ranking.mttf), figure_text(ranking.R_at)));
    label_ties->setToolTip(text.arg(real_text(question.at), figure_text(ranking.mttf, real_text),
                                    figure_text(ranking.R_at, real_text)));
}

void TWhatIfPage::show_pairs(const TPairStudy& pairs) {
    node_means_ = node_mean_reliability(pairs, network_.n());
    const QString attr = QStringLiteral("Средняя P(t) по парам (ATTR): %1; пар: %2, при t = %3.");
    text_attr->setText(attr.arg(brief_text(pairs.attr), integer_text(pairs.pair_count), brief_text(*at_)));
    text_attr->setToolTip(attr.arg(real_text(pairs.attr), integer_text(pairs.pair_count), real_text(*at_)));
    // Pointers are sorted so that the figures themselves stay in place. Only the first `shown`
    // entries are put in order; with fewer pairs than kWeakestShown that is the whole list.
    std::vector<const TPairFigures*> weakest;
    weakest.reserve(pairs.pairs.size());
    for (const TPairFigures& pair : pairs.pairs) weakest.push_back(&pair);
    const std::size_t shown = std::min<std::size_t>(weakest.size(), kWeakestShown);
    std::partial_sort(weakest.begin(), weakest.begin() + static_cast<std::ptrdiff_t>(shown), weakest.end(),
                      [](const TPairFigures* x, const TPairFigures* y) {
                          // Equal P(t) falls back to the nodes, since partial_sort promises no
                          // order among equals.
                          if (x->R_at != y->R_at) return x->R_at < y->R_at;
                          return x->ends < y->ends;
                      });
    weakPairsList->clear();
    for (std::size_t i = 0; i < shown; ++i) {
        const TPairFigures& pair = *weakest[i];
        const QString ends = node_pair_text(network_, pair.ends.first, pair.ends.second);
        const QString figures = QStringLiteral(": P(t) %1, среднее %2");
        auto* item = new QListWidgetItem(ends + figures.arg(brief_text(pair.R_at), figure_text(pair.mttf)),
                                         weakPairsList);
        item->setToolTip(ends + figures.arg(real_text(pair.R_at), figure_text(pair.mttf, real_text)));
        item->setData(Qt::UserRole, QVariant::fromValue(QPoint(pair.ends.first, pair.ends.second)));
    }
}

// Finds the tie through the first column of the selected row, whatever the sort order. Empty when
// nothing is selected or that cell is missing, as it is between clearContents() and the refill.
std::optional<std::pair<int, int>> TWhatIfPage::selected_tie() const {
    const QList<QTableWidgetItem*> selected = tiesTable->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    const QTableWidgetItem* ends = tiesTable->item(selected.front()->row(), kTieEnds);
    if (ends == nullptr) return std::nullopt;
    const QPoint point = ends->data(Qt::UserRole).toPoint();
    return std::pair{point.x(), point.y()};
}

// All three are needed: edits allowed, a ranking to take the rate from, and a selected row. The
// methods that change one of these call this afterwards.
void TWhatIfPage::update_add_button() {
    btn_add_tie->setEnabled(edits_enabled_ && ranking_.has_value() && selected_tie().has_value());
}

void TWhatIfPage::btn_add_tieClick() {
    const std::optional<std::pair<int, int>> ends = selected_tie();
    if (!ends || !edits_enabled_ || !on_add_tie) return;
    on_add_tie(*ends, ranking_rate_);
}

// Without a ranking an empty list is passed on, which is how clear() withdraws the candidates.
void TWhatIfPage::show_candidates_on_diagram() {
    if (diagram_ == nullptr) return;
    std::vector<std::pair<int, int>> ties;
    if (ranking_) {
        ties.reserve(ranking_->added.size());
        for (const TAddedTie& tie : ranking_->added) ties.push_back(tie.ends);
    }
    diagram_->set_candidates(std::move(ties), selected_tie());
}

}  // namespace netrel::ui
