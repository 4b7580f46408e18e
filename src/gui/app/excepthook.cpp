/*
 * Routes unhandled errors to the user. excepthook records the error's text, then shows it through
 * the installed presenter, or through the default error box when none is set. Off the GUI thread,
 * the text goes to standard error at once and is also queued to the application object's thread.
 */
#include "excepthook.h"

#include "app/error_report_dialog.h"
#include "app/exception_report.h"
#include "app/messages.h"
#include "app/unhandled_error.h"

#include <QApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <cstdio>

namespace mirelo {

namespace {

QMutex& presenter_mutex() {
    static QMutex mutex;
    return mutex;
}

ErrorPresenter& installed_presenter() {
    static ErrorPresenter presenter;
    return presenter;
}

void present(const QString& text) {
    ErrorPresenter presenter;
    {
        QMutexLocker lock(&presenter_mutex());
        // The presenter is copied under the lock and called outside it, so a presenter that itself
        // calls set_error_presenter does not block on the mutex.
        presenter = installed_presenter();
    }
    if (presenter) {
        presenter(text);
    } else {
        show_error_box(text);
    }
}

bool on_gui_thread() {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

ErrorPresenter set_error_presenter(ErrorPresenter presenter) {
    QMutexLocker lock(&presenter_mutex());
    ErrorPresenter previous = std::move(installed_presenter());
    installed_presenter() = std::move(presenter);
    return previous;
}

void show_error_box(const QString& text) {
    // Without a QApplication there are no widgets, so the text goes to standard error instead.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    ErrorReportDialog box(text);
    box.exec();
}

void excepthook(const std::exception_ptr& error) {
    const QString text = record_unhandled_error(error);
    if (on_gui_thread()) {
        present(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (QCoreApplication::instance() != nullptr) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [text] { present(text); }, Qt::QueuedConnection);
    }
}

void install_excepthook() {
    set_unhandled_error_handler(excepthook);
    install_terminate_handler();
}

} // namespace mirelo
