#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>

#include <cmath>

#include "analysis_tab.h"
#include "chart_view.h"
#include "network_view.h"
#include "ui_test.h"

namespace netrel::ui::test {

// Every tab at the start-up size, larger and at the smallest size the
// window takes; and the keys of the menu.
class TestLayoutAndKeys : public QObject {
    Q_OBJECT

    QSize start_size;

    static void show_tab(QWidget* tab) {
        Form1->PageControl1->setCurrentWidget(tab);
        QCoreApplication::processEvents();
    }
    // The window at a size, laid out and the charts drawn anew.
    static void resize_to(const QSize& size) {
        Form1->resize(size);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Whether the widget lies wholly inside the visible part of `area`.
    static bool inside(const QWidget* widget, const QWidget* area) {
        const QRect rect(widget->mapTo(area, QPoint(0, 0)), widget->size());
        return area->rect().contains(rect);
    }
    static TConnMatrix fully_tied() {
        TConnMatrix m{};
        for (int r = 0; r < kNodes; ++r)
            for (int c = 0; c < kNodes; ++c) m[cell(r, c)] = r == c ? 0 : 1;
        return m;
    }

private Q_SLOTS:
    void init() {
        start_forms();
        start_size = Form1->size();
    }
    void cleanup() { stop_forms(); }

    void every_tab_follows_resizing_both_ways() {
        run_and_wait();
        const QSize larger = start_size + QSize(400, 300);
        for (QWidget* tab : {Form1->TabSheet1, Form1->TabSheet2, static_cast<QWidget*>(Form1->TabSheet3)}) {
            show_tab(tab);
            resize_to(start_size);
            const QSize tab_at_start = tab->size();
            resize_to(larger);
            QCOMPARE(tab->size(), tab_at_start + QSize(400, 300));
        }
        // The chart grows in both directions; the button stays whole in the
        // middle of its tab.
        show_tab(Form1->TabSheet1);
        for (const QSize& size : {start_size, larger, QSize(1, 1)}) {
            resize_to(size);
            QVERIFY(inside(Form1->btnModeling, Form1->TabSheet1));
            const int middle = Form1->btnModeling->geometry().center().x();
            QVERIFY2(std::abs(middle - Form1->TabSheet1->width() / 2) <= 5, qPrintable(QString::number(middle)));
            QVERIFY(inside(Form1->bgChart, Form1->TabSheet1));
        }
        resize_to(start_size);
        const QSize chart_at_start = Form1->bgChart->size();
        resize_to(larger);
        QCOMPARE(Form1->bgChart->size(), chart_at_start + QSize(400, 300));
        resize_to(start_size);
        QCOMPARE(Form1->bgChart->size(), chart_at_start);

        // At the smallest size every field of "Параметры" is whole.
        resize_to(QSize(1, 1));
        QVERIFY(Form1->width() <= start_size.width());
        show_tab(Form1->TabSheet2);
        for (QWidget* child : Form1->GroupBox1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible()) QVERIFY2(inside(child, Form1->GroupBox1), qPrintable(child->objectName()));
        }
    }

    // Every tab at the start-up size and at 1600 × 1000, after a run on a
    // real network of 149 named nodes: every widget shown lies inside its
    // tab, no two fields of "Параметры" overlap and every caption shows
    // whole; on "Анализ" the chart and the pane below each keep a fair share
    // of the height, and both grow with the window.
    void every_tab_is_readable_at_two_sizes() {
        FileDialogs files;
        files.answer = QStringLiteral(NETREL_TEST_DATA "/networks/GtsCe.graphml");
        Form1->open_network->trigger();
        wait_for_open();
        QCOMPARE(Form1->network().n(), 149);
        Form1->edit_ntests->setText(QStringLiteral("500"));
        ErrorRecorder errors;
        run_and_wait();
        QCOMPARE(errors.texts(), QStringList());
        TAnalysisTab* analysis = Form1->TabSheet3;
        auto* splitter = analysis->findChild<QSplitter*>(QStringLiteral("analysisSplitter"));
        QVERIFY(splitter);
        QList<int> shares;
        for (const QSize& size : {start_size, QSize(1600, 1000)}) {
            resize_to(size);
            for (QWidget* tab : {Form1->TabSheet1, Form1->TabSheet2, static_cast<QWidget*>(analysis)}) {
                show_tab(tab);
                for (const QWidget* child : tab->findChildren<QWidget*>()) {
                    // What scrolls inside a view or a scroll area may lie beyond it.
                    if (!child->isVisible() || child->parentWidget() == nullptr ||
                        child->parentWidget()->objectName() == QStringLiteral("qt_scrollarea_viewport"))
                        continue;
                    QVERIFY2(inside(child, child->parentWidget()) && inside(child, tab),
                             qPrintable(child->objectName() + QStringLiteral(" at %1").arg(size.width())));
                }
            }
            show_tab(Form1->TabSheet2);
            const QList<QWidget*> fields = Form1->GroupBox1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            for (const QWidget* a : fields) {
                if (!a->isVisible()) continue;
                if (const auto* label = qobject_cast<const QLabel*>(a); label && dynamic_cast<const TElidedLabel*>(a) == nullptr)
                    QVERIFY2(label->width() >= label->sizeHint().width() || label->wordWrap(),
                             qPrintable(label->objectName()));
                for (const QWidget* b : fields) {
                    if (a != b && b->isVisible())
                        QVERIFY2(!a->geometry().intersects(b->geometry()),
                                 qPrintable(a->objectName() + QStringLiteral(" and ") + b->objectName()));
                }
            }
            show_tab(analysis);
            const int page = splitter->height();
            const int chart = analysis->analysisChart->height();
            const int pane = splitter->widget(1)->height();
            QVERIFY2(chart >= 0.45 * page && pane >= 0.3 * page,
                     qPrintable(QStringLiteral("%1 and %2 of %3").arg(chart).arg(pane).arg(page)));
            shares << chart << pane;
        }
        QVERIFY(shares[2] > shares[0] && shares[3] > shares[1]);
    }

    // At the start-up size: the legend beside the curves, labels that do not
    // run into each other, every column of the table and the diagram's nodes
    // clear of each other.
    void the_analysis_tab_is_usable_at_the_start_up_size() {
        set_window_matrix(fully_tied());
        run_and_wait();
        TAnalysisTab* tab = Form1->TabSheet3;
        show_tab(tab);
        resize_to(start_size);
        TChartView* chart = tab->analysisChart;
        chart->replot();
        QCoreApplication::processEvents();

        QVERIFY(chart->legend->visible());
        QVERIFY(!chart->legend->outerRect().intersects(chart->axisRect()->rect()));
        QVERIFY(chart->rect().contains(chart->legend->outerRect()));
        const auto apart = [](QCPAxis* axis, bool across) {
            const QVector<double> ticks = axis->tickVector();
            const QVector<QString> labels = axis->tickVectorLabels();
            const QFontMetrics metrics(axis->tickLabelFont());
            for (qsizetype i = 1; i < ticks.size(); ++i) {
                const double gap = std::abs(axis->coordToPixel(ticks[i]) - axis->coordToPixel(ticks[i - 1]));
                const double room = across ? (metrics.horizontalAdvance(labels[i]) +
                                              metrics.horizontalAdvance(labels[i - 1])) / 2.0
                                           : metrics.height();
                if (!(gap > room)) return false;
            }
            return ticks.size() >= 2;
        };
        QVERIFY(apart(chart->xAxis, true));
        QVERIFY(apart(chart->yAxis, false));

        auto* sides = tab->findChild<QTabWidget*>(QStringLiteral("analysisSides"));
        QVERIFY(sides);
        sides->setCurrentWidget(tab->importanceTable);
        QCoreApplication::processEvents();
        QTableWidget* table = tab->importanceTable;
        QCOMPARE(table->columnCount(), 7);
        QVERIFY(table->isVisible());
        for (int column = 0; column < table->columnCount(); ++column) {
            table->scrollTo(table->model()->index(0, column));
            QCoreApplication::processEvents();
            const int left = table->columnViewportPosition(column);
            QVERIFY2(left >= 0 && left < table->viewport()->width(), qPrintable(QString::number(column)));
        }
        QVERIFY(table->viewport()->height() >= 3 * table->verticalHeader()->defaultSectionSize());

        sides->setCurrentIndex(sides->count() - 1);
        QCoreApplication::processEvents();
        TNetworkView* diagram = tab->analysisDiagram;
        QVERIFY(diagram->isVisible());
        const auto& nodes = diagram->diagram().nodes;
        QCOMPARE(nodes.size(), static_cast<std::size_t>(kNodes));
        double closest = 1e9;
        for (std::size_t a = 0; a < nodes.size(); ++a)
            for (std::size_t b = a + 1; b < nodes.size(); ++b)
                closest = std::min(closest, QLineF(diagram->to_widget(nodes[a].position),
                                                   diagram->to_widget(nodes[b].position)).length());
        // Two nodes of radius 9 with the rings of the ends around them.
        QVERIFY2(closest >= 2 * (9 + 3), qPrintable(QString::number(closest)));
    }

    // "Файл" by its Cyrillic access key, and by the same key on a Latin
    // layout.
    void the_file_menu_opens_with_alt_ef_and_alt_f_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("Alt+Ф") << 0x0424 << QStringLiteral("ф");
        QTest::newRow("Alt+F") << int(Qt::Key_F) << QStringLiteral("f");
    }
    void the_file_menu_opens_with_alt_ef_and_alt_f() {
        QFETCH(int, key);
        QFETCH(QString, text);
        QVERIFY(!Form1->N1->isVisible());
        QTest::sendKeyEvent(QTest::Press, Form1, Qt::Key(key), text, Qt::AltModifier);
        QTest::sendKeyEvent(QTest::Release, Form1, Qt::Key(key), text, Qt::AltModifier);
        QTRY_VERIFY(Form1->N1->isVisible());
        Form1->N1->hide();
    }

    // The exports are reached by keys that the menu shows beside them.
    void the_exports_have_shortcuts_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("chart") << "export_chart" << QKeySequence(Qt::CTRL | Qt::Key_E);
        QTest::newRow("data") << "export_data" << QKeySequence(Qt::CTRL | Qt::Key_D);
        QTest::newRow("report") << "export_report" << QKeySequence(Qt::CTRL | Qt::Key_R);
    }
    void the_exports_have_shortcuts() {
        QFETCH(QString, action);
        QFETCH(QKeySequence, keys);
        auto* command = Form1->findChild<QAction*>(action);
        QVERIFY(command);
        QCOMPARE(command->shortcut(), keys);
        // An item of "Файл", which shows an item's keys beside its caption.
        QVERIFY(command->isVisible());
        QVERIFY(Form1->N1->actions().contains(command));
        // The key runs the command: before a run it is refused.
        ErrorRecorder errors;
        QTest::keyClick(Form1, Qt::Key(keys[0].key()), keys[0].keyboardModifiers());
        QCOMPARE(errors.texts(), QStringList{"Экспортировать нечего: сначала выполните моделирование."});
    }
};

}  // namespace netrel::ui::test

NETREL_UI_TEST_MAIN(netrel::ui::test::TestLayoutAndKeys)
#include "test_layout_and_keys.moc"
