// The widget side of start-up: the application object (identity, splash, main window, errors escaping
// event handlers, a failed start), the unhandled-error box, and the action helpers of the windows.
#include "app/build_config.h"
#include "app/error_report_dialog.h"
#include "app/errors.h"
#include "app/excepthook.h"
#include "app/logging.h"
#include "app/mirelo_application.h"
#include "app/unhandled_error.h"
#include "mainwindow.h"
#include "support/test_support.h"
#include "utils.h"

#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplashScreen>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <memory>
#include <vector>

using namespace mirelo;

namespace {

// Start-up is observed from main, before the test functions run the event loop.
struct StartObserved {
    // Exit status caught from the start with a rejected log level; it stays -1 if that start never
    // threw ApplicationExit.
    int failed_status = -1;
    // The texts the presenter received during the failing start, moved out of presented before the
    // working application is built.
    QStringList failed_presented;
    // The splash fields are read in main right after construction, because once QTest::qExec runs
    // the event loop the splash's timer may already have closed it.
    bool splash_visible = false;
    bool splash_on_top = false;
    QString splash_message;
    // The folder passed as --module-dir, so arguments_reach_the_application can compare it with
    // what the application parsed.
    QString module_dir;
};
// Filled by main and only read by the test slots; its values exist because main runs before
// QTest::qExec.
StartObserved observed;

// What the handler showed, instead of a box nobody would close.
QStringList presented;

// Installed in main and again before each test, so error texts are collected instead of shown in a
// modal box that would block the run.
void record_presented(const QString& text) {
    presented << text;
}

// Throws out of event() for QEvent::User and counts QEvent::User + 1, so one test can check both
// that the error is caught and that delivery goes on afterwards.
class ThrowingObject : public QObject {
public:
    int handled = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            // The exception leaves event() itself; the test expects the application to catch it
            // and pass its text to the presenter.
            throw ValueError("thrown from an event handler");
        }
        if (event->type() == QEvent::User + 1) {
            ++handled;
            return true;
        }
        // Every other event goes to the base class, so the object otherwise behaves as a plain
        // QObject.
        return QObject::event(event);
    }
};

// Keeps argument texts alive as long as the application that refers to them.
struct Argv {
    // Two passes: every QByteArray is stored before any pointer is taken, because pushing into
    // storage after taking pointers could reallocate the vector and leave them dangling.
    explicit Argv(const QStringList& arguments) {
        for (const QString& argument : arguments) {
            storage.push_back(argument.toLocal8Bit());
        }
        for (QByteArray& text : storage) {
            pointers.push_back(text.data());
        }
        // The array ends with a null pointer, as C's argv does; argc counts only the real
        // arguments, so {program, "--loglevel=verbose"} gives argc 2 and three pointers.
        pointers.push_back(nullptr);
        argc = int(storage.size());
    }
    // Owns the bytes that pointers points into; an Argv must outlive the MireloApplication built
    // from it, since Qt keeps referring to argc and argv.
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;
    int argc = 0;
};

} // namespace

// The application is built in main and passed in by pointer; the slots check the state it reached
// during start-up.
class TestAppGui : public QObject {
    Q_OBJECT
public:
    explicit TestAppGui(MireloApplication* app) : app_(app) {}

private Q_SLOTS:
    void init();
    void failed_start_goes_through_the_handler();
    void identity_is_set();
    void arguments_reach_the_application();
    void main_window_title_and_minimum_size();
    void splash_shows_name_and_version_then_closes();
    void errors_escaping_event_handlers_are_handled();
    void default_box_shows_selectable_plain_text();
    void create_action_data();
    void create_action();
    void action_slot_errors_reach_the_handler();
    void add_actions_with_separators_data();
    void add_actions_with_separators();
    void opengl_is_skipped_unless_chosen_data();
    void opengl_is_skipped_unless_chosen();

private:
    MireloApplication* app_;
};

// Runs before each test function: it empties the collected texts and reinstalls the recording
// presenter, which default_box_shows_selectable_plain_text replaces.
void TestAppGui::init() {
    presented.clear();
    set_error_presenter(record_presented);
}

// Checks the failing start made in main: status 1 and exactly one report that names ValueError and
// the rejected level as it was typed.
void TestAppGui::failed_start_goes_through_the_handler() {
    QCOMPARE(observed.failed_status, 1);
    QCOMPARE(observed.failed_presented.size(), 1);
    const QString text = observed.failed_presented.first();
    QVERIFY(text.startsWith("An unhandled exception occurred.\n"));
    QVERIFY2(text.contains("\nValueError: \nInvalid log level: verbose\n"), qPrintable(text));
}

void TestAppGui::identity_is_set() {
    QCOMPARE(QCoreApplication::organizationName(), QString("Quarlen Ltd"));
    QCOMPARE(QCoreApplication::organizationDomain(), QString(build::ORGANIZATION_DOMAIN));
    QCOMPARE(QCoreApplication::applicationName(), QString("Quarlen Configuration Tool"));
    // A null 32x32 pixmap would mean no window icon was loaded from the resources.
    QVERIFY(!QApplication::windowIcon().pixmap(32, 32).isNull());
    // The installed menu entry is resources/desktop/<this>.desktop.
    const QString desktop = QGuiApplication::desktopFileName();
    QCOMPARE(desktop, QString("example.quarlen.mirelo"));
    // The desktop file name must match a file in the source tree, resolved through source_path.
    QVERIFY(QFile::exists(mirelo::test::source_path("resources/desktop/" + desktop + ".desktop")));
}

void TestAppGui::arguments_reach_the_application() {
    // Only --module-dir was given, so the log level stays at "info", settings are not cleared and
    // no log file is set.
    QCOMPARE(app_->args.module_dir, observed.module_dir);
    QCOMPARE(app_->args.loglevel, QString("info"));
    QVERIFY(!app_->args.clear_settings);
    QVERIFY(!app_->args.logfile);
}

void TestAppGui::main_window_title_and_minimum_size() {
    QVERIFY(app_->window);
    Window* window = app_->window.get();
    QCOMPARE(window->windowTitle(), QString("Quarlen Configuration Tool (%1)").arg(build::VERSION_TEXT));
    // The minimum size must be exactly 600x200.
    QCOMPARE(window->minimumSize(), QSize(600, 200));
    QVERIFY(window->isVisible());
    // A resize below the minimum is clamped; the check uses >= because the window system may make
    // the window larger than asked.
    window->resize(100, 50);
    QVERIFY(window->width() >= 600 && window->height() >= 200);
}

void TestAppGui::splash_shows_name_and_version_then_closes() {
    // These values were captured in main, before the event loop could let the splash timer close
    // the splash.
    QVERIFY(observed.splash_visible);
    QVERIFY(observed.splash_on_top);
    QCOMPARE(observed.splash_message,
             QString("Quarlen Configuration Tool\nversion %1").arg(build::VERSION_TEXT));
    QVERIFY(!app_->splash->pixmap().isNull());
    // Closed by its timer once the event loop runs; the bound is generous on purpose.
    QTRY_VERIFY_WITH_TIMEOUT(!app_->splash->isVisible(), 60000);
    QVERIFY(app_->window->isVisible());
}

void TestAppGui::errors_escaping_event_handlers_are_handled() {
    ThrowingObject target;
    QEvent failing(QEvent::User);
    // The test expects sendEvent to return false once the error from event() has been caught, and
    // exactly one report to have been presented.
    QVERIFY(!QCoreApplication::sendEvent(&target, &failing));
    QCOMPARE(presented.size(), 1);
    QVERIFY2(presented.first().contains("\nValueError: \nthrown from an event handler\n"),
             qPrintable(presented.first()));
    // The loop goes on delivering.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::Type(QEvent::User + 1)));
    // A posted event needs the event loop; QTRY_COMPARE_WITH_TIMEOUT processes events until
    // handled reaches 1.
    QTRY_COMPARE_WITH_TIMEOUT(target.handled, 1, 60000);
}

void TestAppGui::default_box_shows_selectable_plain_text() {
    // An empty ErrorPresenter makes errors go to the default box, an ErrorReportDialog.
    set_error_presenter(ErrorPresenter());
    QString text;
    Qt::TextInteractionFlags flags;
    bool modal = false;
    bool read_only = false;
    // Plays the user: reads the box and closes it with its OK button.
    std::function<void()> close_box = [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<ErrorReportDialog*>(widget);
            if (box != nullptr && box->isVisible()) {
                text = box->text_view()->toPlainText();
                flags = box->text_view()->textInteractionFlags();
                read_only = box->text_view()->isReadOnly();
                modal = box->isModal();
                // Clicking OK ends the modal box, so guarded can return.
                QTest::mouseClick(box->ok_button(), Qt::LeftButton);
                return;
            }
        }
        QTimer::singleShot(10, close_box);
    };
    // The timer is armed before guarded is called, because the modal box blocks the call; the
    // timer then fires inside the box's own event loop.
    QTimer::singleShot(0, close_box);
    // guarded returns false when its callable threw.
    QVERIFY(!guarded([] { throw KeyError("missing <entry>"); }));
    // Plain text: the brackets of the message are no markup.
    QVERIFY(text.contains("\nKeyError: \nmissing <entry>\n"));
    QVERIFY(text.startsWith("An unhandled exception occurred.\n"));
    QVERIFY(flags.testFlag(Qt::TextSelectableByMouse));
    QVERIFY(read_only);
    QVERIFY(modal);
}

// Three rows: no icon, shortcut or tip; every option set and checkable; an icon and a tip without
// a shortcut.
void TestAppGui::create_action_data() {
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<bool>("checkable");
    QTest::newRow("text only") << ""
                               << ""
                               << "" << false;
    QTest::newRow("everything") << "icon"
                                << "Ctrl+R"
                                << "Read the device" << true;
    QTest::newRow("icon and tip") << "splash"
                                  << ""
                                  << "Shows it" << false;
}

void TestAppGui::create_action() {
    QFETCH(QString, icon);
    QFETCH(QString, shortcut);
    QFETCH(QString, tip);
    QFETCH(bool, checkable);
    QWidget window;
    QList<bool> calls;
    QAction* action = mirelo::create_action(
        &window, "&Read device", [&](bool checked) { calls << checked; }, QKeySequence(shortcut), icon, tip,
        checkable);
    QCOMPARE(action->parent(), &window);
    QCOMPARE(action->text(), QString("&Read device"));
    // An empty icon name gives a null icon; a named icon must load from the resources.
    QCOMPARE(action->icon().isNull(), icon.isEmpty());
    if (!icon.isEmpty()) {
        QVERIFY2(!action->icon().pixmap(16, 16).isNull(), "the icon comes from the resources");
    }
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    // Without a tip, the tool tip is the text without its ampersand ("&Read device" gives "Read
    // device"); the status tip is the given tip, even when it is empty.
    QCOMPARE(action->toolTip(), tip.isEmpty() ? QString("Read device") : tip);
    QCOMPARE(action->statusTip(), tip);
    QCOMPARE(action->isCheckable(), checkable);
    action->trigger();
    action->trigger();
    // A checkable action toggles on two triggers and passes true, then false; a plain action
    // passes false both times.
    QCOMPARE(calls, checkable ? QList<bool>({true, false}) : QList<bool>({false, false}));

    // Without a slot nothing is connected, so this trigger adds nothing and calls keeps its two
    // entries.
    QAction* without_slot = mirelo::create_action(&window, "Plain");
    without_slot->trigger();
    QCOMPARE(calls.size(), 2);
}

// The exception from the slot is caught and presented, and trigger() returns normally.
void TestAppGui::action_slot_errors_reach_the_handler() {
    QWidget window;
    QAction* action = mirelo::create_action(
        &window, "Fails", [](bool) { throw ModuleFileError("Could not find conf file x"); });
    action->trigger();
    QCOMPARE(presented.size(), 1);
    QVERIFY(presented.first().contains("\nModuleFileError: \nCould not find conf file x\n"));
}

// Four targets: a QMenu and a QToolBar through their own overloads, a QMenu passed as a plain
// QWidget, and a plain QWidget.
void TestAppGui::add_actions_with_separators_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("menu") << "menu";
    QTest::newRow("tool bar") << "toolbar";
    QTest::newRow("menu as widget") << "menu-widget";
    QTest::newRow("other widget") << "widget";
}

void TestAppGui::add_actions_with_separators() {
    QFETCH(QString, target);
    QWidget window;
    QAction* first = mirelo::create_action(&window, "First");
    QAction* second = mirelo::create_action(&window, "Second");
    QAction* third = mirelo::create_action(&window, "Third");
    // Each nullptr stands for a separator, including the trailing one.
    const QList<QAction*> actions = {first, nullptr, second, third, nullptr};
    QWidget* widget = nullptr;
    if (target == "menu") {
        auto* menu = new QMenu(&window);
        mirelo::add_actions(menu, actions);
        widget = menu;
    } else if (target == "toolbar") {
        auto* bar = new QToolBar(&window);
        mirelo::add_actions(bar, actions);
        widget = bar;
    } else {
        // static_cast gives both branches the type QWidget*, so the QWidget overload is chosen
        // even for the menu.
        widget = target == "menu-widget" ? static_cast<QWidget*>(new QMenu(&window)) : new QWidget(&window);
        mirelo::add_actions(widget, actions);
    }
    const QList<QAction*> added = widget->actions();
    // Five entries: the three actions in order, with a separator action wherever a nullptr stood.
    QCOMPARE(added.size(), 5);
    QCOMPARE(added[0], first);
    QVERIFY(added[1]->isSeparator());
    QCOMPARE(added[2], second);
    QCOMPARE(added[3], third);
    QVERIFY(added[4]->isSeparator());
}

void TestAppGui::opengl_is_skipped_unless_chosen_data() {
    // An empty choice: the variable is not set.
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<QByteArray>("expected");
    // With nothing set the variable becomes "none"; a value the user chose stays unchanged.
    QTest::newRow("nothing chosen") << QByteArray() << QByteArray("none");
    QTest::newRow("the user's choice") << QByteArray("xcb_egl") << QByteArray("xcb_egl");
}

void TestAppGui::opengl_is_skipped_unless_chosen() {
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, expected);
    const char* name = "QT_XCB_GL_INTEGRATION";
    // The previous state is saved with unset told apart from set-to-empty, so the process
    // environment can be restored exactly.
    const std::optional<QByteArray> before =
        qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    if (!chosen.isEmpty()) {
        qputenv(name, chosen);
    } else {
        qunsetenv(name);
    }
    // The expected values show that it writes "none" only when the variable is unset.
    skip_opengl_at_start();
    const QByteArray after = qgetenv(name);
    if (before) {
        qputenv(name, *before);
    } else {
        qunsetenv(name);
    }
    // The comparison comes after the restore, so a failing row leaves the environment as it found
    // it.
    QCOMPARE(after, expected);
}

// main builds the applications itself, instead of using a QTest macro, so start-up can be observed
// before QTest::qExec runs the event loop.
int main(int argc, char** argv) {
    LogFacility::instance().register_standard_levels();
    init_resources();
    // Errors escaping event handlers go to excepthook, which passes the text to record_presented.
    set_unhandled_error_handler(excepthook);
    set_error_presenter(record_presented);
    const QString program = QString::fromLocal8Bit(argv[0]);
    {
        // An unknown log level makes construction throw ApplicationExit; the block closes before
        // the second application is built, as Qt allows only one application object at a time.
        Argv failing({program, "--loglevel=verbose"});
        try {
            MireloApplication app(failing.argc, failing.pointers.data(), false);
        } catch (const ApplicationExit& exit) {
            observed.failed_status = exit.status;
        }
        observed.failed_presented = presented;
        presented.clear();
    }
    // The modules folder of the source tree, so the application starts with real definitions.
    observed.module_dir = test::source_path("modules");
    Argv arguments({program, "--module-dir", observed.module_dir});
    MireloApplication app(arguments.argc, arguments.pointers.data(), false);
    // Captured now, because the splash's timer closes it once the event loop runs.
    observed.splash_visible = app.splash->isVisible();
    observed.splash_on_top = app.splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    observed.splash_message = app.splash->message();
    TestAppGui test(&app);
    // qExec gets the process's own argc and argv, so test options reach QtTest and not the
    // application.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_gui.moc"
