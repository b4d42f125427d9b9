#pragma once

// Figures as the tables and labels of "Анализ" show them: at most six
// significant digits, the whole value in the tooltip, "∞" and "—".
#include <QString>
#include <QTableWidgetItem>

#include <optional>

class QLabel;

namespace netrel::ui {

// A figure in the given format of finite numbers; infinite ones as "∞".
QString figure_text(double value, QString (*format)(double) = nullptr);
// The same, and "—" for a figure that is undefined.
QString figure_text(const std::optional<double>& value, QString (*format)(double) = nullptr);

// A figure in short in the label, whole in its tooltip.
void show_figure(QLabel* label, const std::optional<double>& value);

// A table cell that shows its number in short and sorts by it rather than
// by its text; the whole number is in its tooltip. An undefined figure
// sorts below every number.
class TNumberItem : public QTableWidgetItem {
public:
    explicit TNumberItem(const std::optional<double>& value);
    bool operator<(const QTableWidgetItem& other) const override;
    double key() const { return key_; }

private:
    double key_;
};

// A cell of text that the user cannot edit.
QTableWidgetItem* text_item(const QString& text);

}  // namespace netrel::ui
