// The widget side of the unhandled-error handler: the modal box with the notice and the report. The box
// is shown through a replaceable presenter, so tests can take the text instead of a blocking dialog.
#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace mirelo {

using ErrorPresenter = std::function<void(const QString& text)>;

// Sets what shows the notice and report and returns the presenter it replaces; an empty one restores
// the default, `show_error_box`.
ErrorPresenter set_error_presenter(ErrorPresenter presenter);

// The default presenter: a modal box whose text can be selected, and scrolls where the screen is too small.
void show_error_box(const QString& text);

// The handler: writes the exception log and presents notice and report. On a thread other than the
// GUI thread the text goes to standard error and the box is queued to the GUI thread.
void excepthook(const std::exception_ptr& error);

// Makes `excepthook` the handler of every error nothing else handles, std::terminate included.
void install_excepthook();

} // namespace mirelo
