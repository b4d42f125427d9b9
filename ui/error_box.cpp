#include "error_box.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <new>
#include <utility>

#include "memory_reserve.h"

namespace netrel::ui {

namespace {

void show_in_message_box(TMessageKind kind, const QString& caption, const QString& text) {
    QMessageBox box(kind == TMessageKind::Error ? QMessageBox::Critical : QMessageBox::Information, caption, text,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

ErrorDisplay& error_display() {
    static ErrorDisplay display = show_in_message_box;
    return display;
}

// The reserve set aside for this has been given back by the failed
// allocation; the box has memory to be shown, and the reserve is set aside
// again for the next time.
void show_out_of_memory() {
    show_application_error(QString::fromUtf8(kOutOfMemoryMessage));
    reserve_memory_for_errors();
}

}  // namespace

QString with_full_stop(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar(u'.')) return message + u'.';
    return message;
}

ErrorDisplay set_error_display(ErrorDisplay display) { return std::exchange(error_display(), std::move(display)); }

QString caption_of(TMessageKind kind) {
    return kind == TMessageKind::Error ? QStringLiteral("Ошибка") : QStringLiteral("Сообщение");
}

void show_application_error(const QString& message) {
    error_display()(TMessageKind::Error, caption_of(TMessageKind::Error), with_full_stop(message));
}

void show_information(const QString& message) {
    error_display()(TMessageKind::Information, caption_of(TMessageKind::Information), with_full_stop(message));
}

void show_caught_error() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        show_out_of_memory();
    } catch (const TNotice& notice) {
        show_information(QString::fromUtf8(notice.what()));
    } catch (const std::exception& e) {
        show_application_error(QString::fromUtf8(e.what()));
    } catch (...) {
        // An error of no known kind is shown with an empty message.
        show_application_error(QString());
    }
}

void run_guarded(const std::function<void()>& command) {
    try {
        command();
    } catch (...) {
        show_caught_error();
    }
}

}  // namespace netrel::ui
