// The progress box: the timing thread's count of ticks, how long the box stays up, Cancel, the bar, and
// updates that keep a blocked GUI thread live.
#include "utils/show_message_box.h"

#include <QApplication>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace mirelo;

namespace {

// Notes how many ticks the box's thread had counted when its message box was hidden.
class HideWatcher : public QObject {
public:
    // Tests ShowMessageBox, a message box kept up by a timing thread, and ProgressCountdown, the
    // countdown that decides how many ticks that thread counts. Countdown rows drive the countdown
    // directly; box tests build real boxes and wait on them with QTRY macros bounded by
    // GENEROUS_MSECS. HideWatcher filters the Hide event of the box's QMessageBox and records the
    // tick count and must_run at that moment, so a test can check that the box was hidden only
    // after the thread had finished counting. Other tests cover Cancel, the progress bar, updates
    // that flush queued events, parenting, and the ways a box is deleted.
    explicit HideWatcher(ShowMessageBox* box) : box_(box) { box->message_box()->installEventFilter(this); }
    // Stays -1 until the first Hide arrives; the < 0 check in eventFilter also makes the first
    // hide the only one recorded.
    int ticks_at_hide = -1;
    bool must_run_at_hide = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Records the first Hide only, then passes every event on unconsumed through the base
        // filter, so the box behaves as if no filter were installed.
        if (event->type() == QEvent::Hide && ticks_at_hide < 0) {
            ticks_at_hide = box_->ticks();
            must_run_at_hide = box_->must_run();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ShowMessageBox* box_;
};

// Each value selects one ShowMessageBox update call, so a single data-driven test can check that
// all four calls deliver pending events.
enum class Update { Text, Running, AddBar, SetBar };

void apply(ShowMessageBox& box, Update update, int step) {
    switch (update) {
    case Update::Text:
        box.set_text(QString::number(step));
        break;
    case Update::Running:
        box.set_running(true);
        break;
    case Update::AddBar:
        // Odd steps ask for a 10-step bar and even steps pass 0, which removes a bar. With steps
        // 1, 2, 3 and a bar already present, the first call keeps it, the second removes it and
        // the third adds a new one.
        box.add_progress_bar(step % 2 ? 10 : 0);
        break;
    case Update::SetBar:
        // Steps 1 to 3 stay within the 10-step bar added before the loop starts.
        box.set_progress_bar(step);
        break;
    }
}

// Far above the longest box span used here (a 3 s maximum), so a wait fails only when something
// hangs.
constexpr int GENEROUS_MSECS = 30000;

} // namespace

Q_DECLARE_METATYPE(Update)

class TestShowMessageBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countdown_data();
    void countdown();
    void minimum_time_leaves_a_tiny_rest_after_five_ticks();
    void box_stays_up_for_its_ticks_data();
    void box_stays_up_for_its_ticks();
    void later_updates_of_a_closed_box_show_nothing();
    void cancel_calls_the_callback_then_stops();
    void cancel_is_live_while_updates_block_the_gui_thread();
    void box_without_cancel_has_no_button();
    void updates_process_pending_events_data();
    void updates_process_pending_events();
    void progress_bar_is_added_set_and_removed();
    void box_belongs_to_its_parent();
    void deleting_a_running_box_ends_its_thread();
    void a_released_box_deletes_itself_when_done();
    void a_released_box_goes_when_the_program_ends();
};

// In the expected counts, a time t needs t / 0.2 ticks: a 120 s maximum gives 600 and a 3.0 s
// minimum gives 15. A 1.0 s minimum needs a sixth tick for the rounding rest tested below. A
// maximum below the minimum caps the stop time (1.0 and 0.5 give 3). A minimum of zero or less,
// once stopped, and a zero maximum both end with 0 ticks.
void TestShowMessageBox::countdown_data() {
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("ticks");

    QTest::newRow("default times, stopped") << 1.0 << 120.0 << true << 6;
    QTest::newRow("default times, never stopped") << 1.0 << 120.0 << false << 600;
    QTest::newRow("maximum 3.0, stopped") << 1.0 << 3.0 << true << 6;
    QTest::newRow("maximum 3.0, never stopped") << 1.0 << 3.0 << false << 15;
    QTest::newRow("minimum 3.0, stopped") << 3.0 << 120.0 << true << 15;
    QTest::newRow("minimum 0.5, stopped") << 0.5 << 120.0 << true << 3;
    QTest::newRow("minimum one tick") << 0.2 << 120.0 << true << 1;
    QTest::newRow("maximum below minimum") << 1.0 << 0.5 << true << 3;
    QTest::newRow("no minimum") << 0.0 << 120.0 << true << 0;
    QTest::newRow("negative minimum counts as none") << -1.0 << 120.0 << true << 0;
    QTest::newRow("negative minimum, never stopped") << -1.0 << 1.0 << false << 6;
    QTest::newRow("no maximum") << 1.0 << 0.0 << false << 0;
}

void TestShowMessageBox::countdown() {
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(bool, stopped);
    QFETCH(int, ticks);

    ProgressCountdown countdown(minimum, maximum);
    int counted = 0;
    // must_continue takes "still running", hence !stopped. The 100000 cap ends a countdown that
    // never stops, and the count then mismatches every row.
    while (countdown.must_continue(!stopped) && counted <= 100000) {
        countdown.tick();
        ++counted;
    }
    QCOMPARE(counted, ticks);
    QVERIFY(countdown.time_left >= 0.0);
    QVERIFY(countdown.time_stop >= 0.0);
}

// Five 0.2 s ticks leave a floating-point rest of 1.0 that is above 0 but below 1e-9. That rest
// still counts as time left, so a sixth tick is needed to reach exactly 0, which is why the 1.0 s
// rows expect 6.
void TestShowMessageBox::minimum_time_leaves_a_tiny_rest_after_five_ticks() {
    ProgressCountdown countdown(1.0, 120.0);
    for (int i = 0; i < 5; ++i) {
        countdown.tick();
    }
    QVERIFY(countdown.time_left > 0.0);
    QVERIFY(countdown.time_left < 1e-9);
    QVERIFY(countdown.must_continue(false));
    countdown.tick();
    QCOMPARE(countdown.time_left, 0.0);
    QVERIFY(!countdown.must_continue(false));
}

void TestShowMessageBox::box_stays_up_for_its_ticks_data() {
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    // With -1, only the maximum can end the box, and must_run is still true when it hides.
    QTest::addColumn<int>("stop_after_msecs"); // -1: never stopped
    QTest::addColumn<int>("ticks");

    QTest::newRow("default times, stopped after 0.1 s") << 1.0 << 120.0 << 100 << 6;
    QTest::newRow("maximum 3.0, stopped at once") << 1.0 << 3.0 << 0 << 6;
    QTest::newRow("maximum 3.0 ends a box never stopped") << 1.0 << 3.0 << -1 << 15;
}

void TestShowMessageBox::box_stays_up_for_its_ticks() {
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, stop_after_msecs);
    QFETCH(int, ticks);

    ShowMessageBox box("Connecting to device, please wait...", nullptr, minimum, maximum);
    // Installed before the test waits for visibility, so the box's later Hide cannot be missed.
    HideWatcher watcher(&box);
    QTRY_VERIFY_WITH_TIMEOUT(box.message_box()->isVisible(), GENEROUS_MSECS);
    QVERIFY(box.isRunning());
    // Stopping at 100 ms or at once still gives 6 ticks, because the 1.0 s minimum keeps the box
    // up.
    if (stop_after_msecs >= 0) {
        QTest::qWait(stop_after_msecs);
        box.set_running(false);
    }
    QTRY_VERIFY_WITH_TIMEOUT(box.isFinished(), GENEROUS_MSECS);
    QTRY_VERIFY_WITH_TIMEOUT(!box.message_box()->isVisible(), GENEROUS_MSECS);
    QCOMPARE(box.ticks(), ticks);
    // The box was hidden only after the thread had counted all its ticks.
    QCOMPARE(watcher.ticks_at_hide, ticks);
    // must_run is still true at the hide only in the never-stopped row, where the maximum ended
    // the box.
    QCOMPARE(watcher.must_run_at_hide, stop_after_msecs < 0);
}

void TestShowMessageBox::later_updates_of_a_closed_box_show_nothing() {
    // With minimum and maximum both 0.2 s, the box ends after one tick while must_run stays true.
    // The later updates must not show the closed box again.
    ShowMessageBox box("short", nullptr, 0.2, 0.2);
    QTRY_VERIFY_WITH_TIMEOUT(box.isFinished(), GENEROUS_MSECS);
    QTRY_VERIFY_WITH_TIMEOUT(!box.message_box()->isVisible(), GENEROUS_MSECS);
    QVERIFY(box.must_run());
    box.set_text("later");
    box.add_progress_bar(3);
    box.set_progress_bar(1);
    QVERIFY(!box.message_box()->isVisible());
}

void TestShowMessageBox::cancel_calls_the_callback_then_stops() {
    int calls = 0;
    bool running_during_callback = false;
    // Set after construction because the callback captures it by reference. The callback runs only
    // on a click, by which time self is set.
    ShowMessageBox* self = nullptr;
    ShowMessageBox box("Executing commands, please wait...", nullptr, 0.2, 120.0, true, [&] {
        ++calls;
        running_during_callback = self->must_run();
    });
    self = &box;
    QAbstractButton* cancel = box.message_box()->button(QMessageBox::Cancel);
    QVERIFY(cancel);
    // A box with cancel enabled has exactly one button, Cancel.
    QCOMPARE(box.message_box()->buttons().size(), 1);
    QVERIFY(box.must_run());
    cancel->click();
    QCOMPARE(calls, 1);
    // The callback runs while the box is still marked running. The stop happens only after the
    // callback returns.
    QVERIFY(running_during_callback);
    QVERIFY(!box.must_run());
    // Stopped: the thread ends after its minimum although the maximum is far.
    QTRY_VERIFY_WITH_TIMEOUT(box.isFinished(), GENEROUS_MSECS);
    // A 0.2 s minimum is one tick.
    QCOMPARE(box.ticks(), 1);
}

void TestShowMessageBox::cancel_is_live_while_updates_block_the_gui_thread() {
    bool cancelled = false;
    ShowMessageBox box("Executing commands, please wait...", nullptr, 0.2, 120.0, true,
                       [&] { cancelled = true; });
    QTRY_VERIFY_WITH_TIMEOUT(box.message_box()->isVisible(), GENEROUS_MSECS);
    QPointer<QAbstractButton> cancel = box.message_box()->button(QMessageBox::Cancel);
    // The queued click can only arrive if the update calls below process pending events, since the
    // loop never returns to the event loop. QPointer skips the click if the button is already
    // gone.
    QTimer::singleShot(0, [cancel] {
        if (cancel) {
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    // A session's loop: it never returns to the event loop, it only updates the box.
    box.add_progress_bar(1000);
    int steps = 0;
    while (!cancelled && steps < 1000) {
        box.set_progress_bar(++steps);
    }
    QVERIFY(cancelled);
    // Ending before 1000 steps shows the click was handled inside the loop, through
    // set_progress_bar.
    QVERIFY(steps < 1000);
    QVERIFY(!box.must_run());
}

void TestShowMessageBox::box_without_cancel_has_no_button() {
    // The constructor defaults give a modal box with no buttons.
    ShowMessageBox box("Reading file, please wait...");
    QTRY_VERIFY_WITH_TIMEOUT(box.message_box()->isVisible(), GENEROUS_MSECS);
    QVERIFY(box.message_box()->buttons().isEmpty());
    QCOMPARE(box.message_box()->text(), QString("Reading file, please wait..."));
    QVERIFY(box.message_box()->isModal());
    // Stopped so the thread ends once its minimum is over rather than at the maximum.
    box.set_running(false);
}

void TestShowMessageBox::updates_process_pending_events_data() {
    QTest::addColumn<Update>("update");
    QTest::newRow("set_text") << Update::Text;
    QTest::newRow("set_running") << Update::Running;
    QTest::newRow("add_progress_bar") << Update::AddBar;
    QTest::newRow("set_progress_bar") << Update::SetBar;
}

void TestShowMessageBox::updates_process_pending_events() {
    QFETCH(Update, update);
    // A zero minimum lets the box end as soon as it is stopped. The bar is added first so that
    // SetBar has a bar to move.
    ShowMessageBox box("working", nullptr, 0.0, 120.0);
    box.add_progress_bar(10);
    for (int step = 1; step <= 3; ++step) {
        bool delivered = false;
        // Queued, so it runs only when something processes the event queue. apply() must therefore
        // deliver it before returning.
        QMetaObject::invokeMethod(
            qApp, [&delivered] { delivered = true; }, Qt::QueuedConnection);
        apply(box, update, step);
        QVERIFY2(delivered, qPrintable(QString("step %1").arg(step)));
    }
    box.set_running(false);
}

void TestShowMessageBox::progress_bar_is_added_set_and_removed() {
    ShowMessageBox box("working", nullptr, 0.0, 120.0);
    QVERIFY(!box.progress_bar());
    box.set_progress_bar(3); // no bar yet: nothing happens
    // add_progress_bar(0) with no bar present leaves things as they are.
    box.add_progress_bar(0);
    QVERIFY(!box.progress_bar());

    box.add_progress_bar(5);
    QPointer<QProgressBar> bar = box.progress_bar();
    QVERIFY(bar);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 5);
    QCOMPARE(bar->value(), 0);
    // The bar is a child of the message box and sits in its layout, not in a separate window.
    QVERIFY(box.message_box()->isAncestorOf(bar));
    QVERIFY(box.message_box()->layout()->indexOf(bar) >= 0);

    box.add_progress_bar(9); // a bar is there: kept as it is
    QCOMPARE(box.progress_bar(), bar.data());
    QCOMPARE(bar->maximum(), 5);
    box.set_progress_bar(2);
    QCOMPARE(bar->value(), 2);

    // A count of 0 removes the existing bar and deletes it, which the QPointer shows as null.
    // Setting a value with no bar is ignored, and the next add builds a fresh bar with a maximum
    // of 2.
    box.add_progress_bar(0);
    QVERIFY(!box.progress_bar());
    QVERIFY(bar.isNull());
    box.set_progress_bar(4);
    box.add_progress_bar(2);
    QVERIFY(box.progress_bar());
    QCOMPARE(box.progress_bar()->maximum(), 2);
    box.set_running(false);
}

void TestShowMessageBox::box_belongs_to_its_parent() {
    QWidget window;
    window.show();
    ShowMessageBox box("working", &window, 0.0, 120.0);
    // The parent passed to the constructor becomes the QMessageBox's parent widget.
    QCOMPARE(box.message_box()->parentWidget(), &window);
    box.set_running(false);
    QTRY_VERIFY_WITH_TIMEOUT(box.isFinished(), GENEROUS_MSECS);
}

void TestShowMessageBox::deleting_a_running_box_ends_its_thread() {
    auto* box = new ShowMessageBox("working");
    QPointer<QMessageBox> message_box = box->message_box();
    QVERIFY(box->isRunning());
    // The QMessageBox is deleted along with the box.
    delete box; // must not wait out 120 s nor leave a running thread behind
    QVERIFY(message_box.isNull());
}

void TestShowMessageBox::a_released_box_deletes_itself_when_done() {
    // First case: released while its 0.2 s minimum is still running. delete_when_done does not
    // delete at once, and deletion follows later.
    QPointer<ShowMessageBox> running = new ShowMessageBox("running", nullptr, 0.2);
    running->set_running(false);
    running->delete_when_done();
    QVERIFY(running);
    QTRY_VERIFY_WITH_TIMEOUT(running.isNull(), GENEROUS_MSECS);

    // Second case: released only after its thread finished, at the 0.2 s maximum. Deletion must
    // still happen.
    QPointer<ShowMessageBox> finished = new ShowMessageBox("finished", nullptr, 0.0, 0.2);
    QTRY_VERIFY_WITH_TIMEOUT(finished->isFinished(), GENEROUS_MSECS);
    finished->delete_when_done();
    QTRY_VERIFY_WITH_TIMEOUT(finished.isNull(), GENEROUS_MSECS);
}

void TestShowMessageBox::a_released_box_goes_when_the_program_ends() {
    QPointer<ShowMessageBox> box =
        new ShowMessageBox("Wrote data to file a.mrc successfully", nullptr, 1.0, 3.0);
    box->set_running(false);
    box->delete_when_done();
    // The main loop ends long before the box's minimum time is over.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    QVERIFY(box.isNull());
}

QTEST_MAIN(TestShowMessageBox)
#include "tst_show_message_box.moc"
