#pragma once

#include <qcustomplot.h>

#include <vector>

#include "modeling.h"
#include "trial_statistics.h"

namespace netrel::ui {

class TimeTicker;

// A reliability chart in the program's style: the lime-to-pink gradient,
// the forms' font, a time axis "t" whose labels never overlap (whole numbers
// with their digits grouped, decimals on an axis shorter than a few units,
// a mantissa times a power of ten from a million up) and a P(t) axis from 0 to 1 in tenths,
// or in fifths or halves where the chart is too low for ten labels. It draws the model's plain chart points; it computes nothing.
class TChartView : public QCustomPlot {
public:
    explicit TChartView(QWidget* parent = nullptr);

    QCPGraph* add_line(const QString& name, const QPen& pen);
    QCPBars* add_bars(const QString& name);

    // The points of a line, in their order.
    static void set_line(QCPGraph* line, const std::vector<TChartPoint>& points);
    static void set_line(QCPGraph* line, const std::vector<double>& x, const std::vector<double>& y);
    // The trials' survival curve as steps, or one of its band's limits.
    static void set_survival_line(QCPGraph* line, const std::vector<TSurvivalPoint>& points,
                                  double TSurvivalPoint::*field = &TSurvivalPoint::S);

    // Bars at the points' x, each with its label as a mark above it, 70 % of
    // the space between two bars wide.
    void set_bars(QCPBars* bars, const std::vector<TChartPoint>& points, double axis_max);

    // Empties every series and removes the marks and the note.
    void clear_series();

    // A text at the top right of the plot, such as why a curve is missing;
    // its lines are broken where the text has '\n'.
    void show_note(const QString& text);

    // The ticks of both axes that leave room between their labels, set
    // at every replot once the axes have their sizes.
    void fit_time_ticks();

    // The time axis' maximum before the first run.
    static constexpr double kInitialTimeMax = 50;

    // The whole axes, which a double click goes back to: the time from 0 to
    // time_max, P(t) from 0 to 1; the view is set to them.
    void set_home(double time_max);
    void reset_view();
    // Whether the view has been zoomed or moved from the whole axes.
    bool zoomed() const;

    // The bars' marks, in the bars' order.
    const std::vector<QCPItemText*>& marks() const { return marks_; }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void thin_marks();

    double home_time_ = kInitialTimeMax;

    QSharedPointer<TimeTicker> time_ticker_;
    std::vector<QCPItemText*> marks_;
};

}  // namespace netrel::ui
