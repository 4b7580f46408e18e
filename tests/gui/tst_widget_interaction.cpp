// The windows' side of Interaction: the boxes and dialogs it opens, their texts, buttons and defaults,
// the progress boxes it hands out and the status-bar text. Modal boxes are answered from a timer that
// finds them as the active modal widget.
#include "support/modal_widget.h"
#include "support/test_support.h"
#include "utils/message_boxes.h"
#include "widget_interaction.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace mirelo;
using namespace mirelo::test;

namespace {

// Tests WidgetInteraction against a real QMainWindow that init() creates and shows before each
// test and cleanup() deletes after it. Each blocking call is answered from a when_modal callback.
// The callback copies the open box's state into a SeenBox with look_at, then answers or closes the
// box so the call under test returns, and the copied values are checked afterwards. Progress boxes
// are found as QMessageBox children of the window and driven through the handle open_progress
// returns. File dialogs are filled in through their name field, and the status-bar sink is checked
// with and without a live bar.
constexpr int GENEROUS_MSECS = 30000;

// A snapshot taken inside the callback while the box is still open. found stays false when the
// modal widget is not a QMessageBox.
struct SeenBox {
    bool found = false;
    QString title;
    QString text;
    QString informative;
    QString detailed;
    QString style_sheet;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextInteractionFlags flags;
    QWidget* parent = nullptr;
    QStringList buttons;
    QString default_button;
};

SeenBox look_at(QWidget* modal) {
    SeenBox seen;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) {
        return seen;
    }
    seen.found = true;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.informative = box->informativeText();
    seen.detailed = box->detailedText();
    seen.style_sheet = box->styleSheet();
    seen.icon = box->icon();
    seen.flags = box->textInteractionFlags();
    seen.parent = box->parentWidget();
    // The & mnemonic markers are removed and the texts sorted, so comparisons do not depend on
    // platform button order. default_button stays empty when the box has none.
    for (QAbstractButton* button : box->buttons()) {
        seen.buttons << button->text().remove('&');
    }
    seen.buttons.sort();
    if (box->defaultButton()) {
        seen.default_button = box->defaultButton()->text().remove('&');
    }
    return seen;
}

} // namespace

class TestWidgetInteraction : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void alert_is_a_warning_box();
    void question_answers_data();
    void question_answers();
    void failure_box_shows_the_report();
    void progress_boxes_are_handed_out();
    void cancel_of_a_handed_out_box_reaches_the_callback();
    void file_choice_data();
    void file_choice();
    void status_bar_text_is_shown_and_cleared();

private:
    QMainWindow* window_ = nullptr;
};

// A fresh window for each test keeps boxes left over by one test out of the next test's
// findChildren counts.
void TestWidgetInteraction::init() {
    window_ = new QMainWindow;
    window_->show();
}

void TestWidgetInteraction::cleanup() {
    delete window_;
    window_ = nullptr;
}

void TestWidgetInteraction::alert_is_a_warning_box() {
    WidgetInteraction user(window_);
    SeenBox seen;
    when_modal([&seen](QWidget* modal) {
        seen = look_at(modal);
        QTest::keyClick(modal, Qt::Key_Return);
        // Closed explicitly as well, so the call returns even if Return did nothing.
        close_modal(modal);
    });
    user.show_alert("[00] Error: no such port");
    QVERIFY(seen.found);
    QCOMPARE(seen.title, QString("Warning"));
    QCOMPARE(seen.text, QString("[00] Error: no such port"));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.parent, window_);
}

void TestWidgetInteraction::question_answers_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("answer");
    // Return and Enter answer No because No is the default button.
    QTest::newRow("Return answers No") << "Return" << false;
    QTest::newRow("Enter answers No") << "Enter" << false;
    QTest::newRow("Yes clicked") << "Yes" << true;
    QTest::newRow("No clicked") << "No" << false;
}

void TestWidgetInteraction::question_answers() {
    QFETCH(QString, action);
    QFETCH(bool, answer);
    WidgetInteraction user(window_);
    SeenBox seen;
    when_modal([&seen, action](QWidget* modal) {
        seen = look_at(modal);
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (action == "Return") {
            QTest::keyClick(modal, Qt::Key_Return);
        } else if (action == "Enter") {
            QTest::keyClick(modal, Qt::Key_Enter);
        } else if (box) {
            box->button(action == "Yes" ? QMessageBox::Yes : QMessageBox::No)->click();
        }
        if (modal->isVisible()) {
            close_modal(modal); // the key did nothing: a fault the checks below report
        }
    });
    QCOMPARE(user.ask_yes_no_question("Write all settings to the device?"), answer);
    QVERIFY(seen.found);
    QCOMPARE(seen.title, QString());
    QCOMPARE(seen.text, QString("Write all settings to the device?"));
    QCOMPARE(seen.buttons, (QStringList{"No", "Yes"}));
    QCOMPARE(seen.default_button, QString("No"));
}

void TestWidgetInteraction::failure_box_shows_the_report() {
    WidgetInteraction user(window_);
    FailureReport report;
    report.operation = "read";
    report.group_name = "Transmitter";
    report.rows = {{"TXF?\r", 1, "ERR\r"}, {"TXF?\r", 3, ""}};
    SeenBox seen;
    when_modal([&seen](QWidget* modal) {
        seen = look_at(modal);
        close_modal(modal);
    });
    user.show_failure(report);
    QVERIFY(seen.found);
    QCOMPARE(seen.text, "Failed to read all items in tab Transmitter" + QString(80, ' '));
    QCOMPARE(seen.informative, QString("Please correct invalid configuration"));
    // Same layout as TextTable: "'TXF?\r'" is 8 characters, which sets the Command column width.
    QCOMPARE(seen.detailed, QString("Command   Index  Response\n"
                                    "--------  -----  --------\n"
                                    "'TXF?\\r'      1  'ERR\\r'\n"
                                    "'TXF?\\r'      3  ''"));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    // The detailed text uses a fixed-width font, so the table's columns stay aligned.
    QCOMPARE(seen.style_sheet,
             QString("QMessageBox QTextEdit { font-family: Lucida Console; font-size: 7pt; }"));
    QVERIFY(seen.flags.testFlag(Qt::TextSelectableByMouse));
    QCOMPARE(seen.parent, window_);
}

void TestWidgetInteraction::progress_boxes_are_handed_out() {
    WidgetInteraction user(window_);
    ProgressOptions options;
    options.minimum_time = 0.2;
    // open_progress returns a handle. The QMessageBox it creates is a child of the window, which
    // is why findChildren can find it.
    auto box = user.open_progress("Reading file, please wait...", options);
    QTRY_COMPARE_WITH_TIMEOUT(window_->findChildren<QMessageBox*>().size(), 1, GENEROUS_MSECS);
    QPointer<QMessageBox> shown = window_->findChildren<QMessageBox*>().first();
    QTRY_VERIFY_WITH_TIMEOUT(shown->isVisible(), GENEROUS_MSECS);
    QVERIFY(shown->buttons().isEmpty());
    QCOMPARE(shown->text(), QString("Reading file, please wait..."));
    box->set_text("Read data from file a.mrc successfully");
    QCOMPARE(shown->text(), QString("Read data from file a.mrc successfully"));
    box->add_progress_bar(4);
    QCOMPARE(shown->findChildren<QProgressBar*>().size(), 1);
    box->set_progress_bar(3);
    QCOMPARE(shown->findChildren<QProgressBar*>().first()->value(), 3);
    QVERIFY(box->is_running());

    // A second box while the first one is still up.
    auto second = user.open_progress("second", options);
    // Both boxes are up together as children of the same window.
    QTRY_COMPARE_WITH_TIMEOUT(window_->findChildren<QMessageBox*>().size(), 2, GENEROUS_MSECS);
    second->set_running(false);
    QTRY_VERIFY_WITH_TIMEOUT(!second->is_running(), GENEROUS_MSECS);

    // Dropping the handle stops the box; it goes away by itself once its time is up.
    box.reset();
    QVERIFY(shown);
    QTRY_VERIFY_WITH_TIMEOUT(shown.isNull(), GENEROUS_MSECS);
    second.reset();
    // Once both handles are dropped and their times are up, no box remains under the window.
    QTRY_COMPARE_WITH_TIMEOUT(window_->findChildren<QMessageBox*>().size(), 0, GENEROUS_MSECS);
}

void TestWidgetInteraction::cancel_of_a_handed_out_box_reaches_the_callback() {
    WidgetInteraction user(window_);
    int cancels = 0;
    ProgressOptions options;
    options.minimum_time = 0.2;
    options.cancel = true;
    options.on_cancel = [&cancels] {
        ++cancels;
    };
    auto box = user.open_progress("Connecting to device, please wait...", options);
    QTRY_COMPARE_WITH_TIMEOUT(window_->findChildren<QMessageBox*>().size(), 1, GENEROUS_MSECS);
    QMessageBox* shown = window_->findChildren<QMessageBox*>().first();
    QTRY_VERIFY_WITH_TIMEOUT(shown->isVisible(), GENEROUS_MSECS);
    QAbstractButton* cancel = shown->button(QMessageBox::Cancel);
    QVERIFY(cancel);
    // The click is queued with the button as its context, so it is dropped if the button is
    // deleted. It arrives only when set_text processes pending events, and the loop is bounded at
    // 500 steps.
    QTimer::singleShot(0, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
    for (int step = 0; step < 500 && cancels == 0; ++step) {
        box->set_text(QString("step %1").arg(step));
    }
    QCOMPARE(cancels, 1);
    // Cancel also stops the box.
    QTRY_VERIFY_WITH_TIMEOUT(!box->is_running(), GENEROUS_MSECS);
}

void TestWidgetInteraction::file_choice_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("file"); // empty: the dialog is cancelled

    const QString open_filter = "Config Files (*.mrc *.mrl);;New Config Files Only (*.mrc);;Old Config Files "
                                "Only (*.mrl);;All Files (*.*)";
    QTest::newRow("open a file") << false << "Select File to Open" << open_filter << "saved.mrc";
    QTest::newRow("open cancelled") << false << "Select File to Open" << open_filter << "";
    QTest::newRow("save a file") << true << "Write Data to File"
                                 << "Config Files (*.mrc)"
                                 << "new.mrc";
    QTest::newRow("save cancelled") << true << "Write Data to File"
                                    << "Config Files (*.mrc)"
                                    << "";
}

void TestWidgetInteraction::file_choice() {
    QFETCH(bool, save);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QFETCH(QString, file);

    // saved.mrc must exist in the folder so that the open dialog can accept it.
    const QString folder = test::scratch_dir() + "/choice";
    QVERIFY(QDir().mkpath(folder));
    QFile existing(folder + "/saved.mrc");
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();

    WidgetInteraction user(window_);
    QString seen_title;
    QStringList seen_filters;
    QString seen_folder;
    bool found = false;
    // file is captured by value. Any other modal widget is closed so the call still returns, and
    // found then stays false.
    when_modal([&, file](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            close_modal(modal);
            return;
        }
        found = true;
        seen_title = dialog->windowTitle();
        seen_filters = dialog->nameFilters();
        seen_folder = dialog->directory().absolutePath();
        if (file.isEmpty()) {
            dialog->reject();
        } else {
            // selectFile leaves the name field alone while it has the focus, which a shown save dialog
            // gets sooner or later; type into the field, as a user would.
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) {
                name->setText(file);
            } else {
                dialog->selectFile(file);
            }
            static_cast<QDialog*>(dialog)->accept(); // public as a QDialog
        }
        // If accept did not close the dialog, it is rejected so the call returns; the checks below
        // then report the wrong result.
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
    const std::optional<QString> chosen =
        save ? user.choose_save_file(title, folder, filter) : user.choose_open_file(title, folder, filter);
    QVERIFY(found);
    QCOMPARE(seen_title, title);
    // The ;;-separated filter string must become the dialog's list of name filters.
    QCOMPARE(seen_filters, filter.split(";;"));
    QCOMPARE(seen_folder, QDir(folder).absolutePath());
    if (file.isEmpty()) {
        QVERIFY(!chosen);
    } else {
        QVERIFY(chosen);
        // Absolute paths are compared, so the form of the returned path does not matter.
        QCOMPARE(QFileInfo(*chosen).absoluteFilePath(), QFileInfo(folder + "/" + file).absoluteFilePath());
    }
}

void TestWidgetInteraction::status_bar_text_is_shown_and_cleared() {
    // The sink writes into this window's status bar.
    WidgetInteraction user(window_, WidgetInteraction::status_bar_sink(window_->statusBar()));
    bool delivered = false;
    QMetaObject::invokeMethod(
        qApp, [&delivered] { delivered = true; }, Qt::QueuedConnection);
    user.set_status_bar_text(QString("Reading tab General"));
    QCOMPARE(window_->statusBar()->currentMessage(), QString("Reading tab General"));
    QVERIFY(delivered); // painted at once, even while a session blocks the GUI thread
    // nullopt clears the message.
    user.set_status_bar_text(std::nullopt);
    QCOMPARE(window_->statusBar()->currentMessage(), QString());

    // A window whose status bar is gone: texts are dropped, nothing breaks.
    WidgetInteraction unbound(nullptr);
    unbound.set_status_bar_text(QString("nowhere"));
    // The sink is made while the bar exists and called after the bar is deleted.
    QStatusBar* bar = new QStatusBar;
    auto sink = WidgetInteraction::status_bar_sink(bar);
    delete bar;
    sink(QString("after"));
}

QTEST_MAIN(TestWidgetInteraction)
#include "tst_widget_interaction.moc"
