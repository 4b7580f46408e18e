// The scripted stand-in for the user: what it records, how it answers, and when it clicks Cancel.
#include "support/recording_interaction.h"

#include <QtTest>

using namespace mirelo;
using namespace mirelo::test;

namespace {

// A session-like sequence: open a cancellable box, update it `updates` times, stop it. Returns how many
// updates ran before the cancel callback was seen, as a session checking its flag between steps would.
int run_session(Interaction& user, int updates, int* cancels) {
    // Set only by the cancel callback; the loop reads it before each value, as a session checks
    // its flag between steps.
    bool must_cancel = false;
    ProgressOptions options;
    // Only a box opened with a cancel button can be cancelled;
    // cancel_waits_for_a_box_with_a_cancel_button relies on this.
    options.cancel = true;
    options.on_cancel = [&] {
        must_cancel = true;
        ++*cancels;
    };
    auto box = user.open_progress("Connecting", options);
    box->set_text("Executing");
    // Counts updates: set_text is update 1, add_progress_bar update 2, and each set_progress_bar
    // one more, so 5 uncancelled steps give 7; the stop is update 8 and is not counted.
    int done = 1;
    box->add_progress_bar(updates);
    ++done;
    // After a cancel the loop ends before the next value; cancelling at update 3 (value 1) returns
    // 3.
    for (int i = 1; i <= updates && !must_cancel; ++i) {
        box->set_progress_bar(i);
        ++done;
    }
    box->set_running(false);
    return done;
}

} // namespace

// Drives RecordingInteraction as a session would and checks its transcript, scripted answers and
// cancel triggers.
class TestRecordingInteraction : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void records_every_call_in_order();
    void questions_follow_the_script_then_answer_no();
    void file_choices_follow_the_script_then_cancel();
    void cancel_at_update_data();
    void cancel_at_update();
    void cancel_waits_for_a_box_with_a_cancel_button();
    void cancel_at_text_and_progress();
    void boxes_outlive_the_fake();
};

void TestRecordingInteraction::records_every_call_in_order() {
    RecordingInteraction user;
    user.answer_questions({true});
    // Queues one scripted file choice, used later by choose_open_file.
    user.choose_files({QString("/tmp/a.mrc")});

    user.set_status_bar_text(QString("Reading"));
    {
        ProgressOptions options;
        options.maximum_time = 3.0;
        auto box = user.open_progress("Reading file", options);
        box->add_progress_bar(4);
        box->set_progress_bar(2);
        box->set_text("Done");
        QVERIFY(box->is_running());
        box->set_running(false);
        QVERIFY(!box->is_running());
        // The box is still alive here; leaving the scope destroys it, which records "progress 1
        // close" and brings the live count to 0.
        QCOMPARE(user.progress_boxes_alive(), 1);
    }
    QCOMPARE(user.progress_boxes_alive(), 0);
    user.show_alert("[00] Error: gone");
    QVERIFY(user.ask_yes_no_question("Sure?"));
    QCOMPARE(user.choose_open_file("Open", "/tmp", "Config Files (*.mrc)"),
             std::optional<QString>("/tmp/a.mrc"));
    FailureReport report;
    report.operation = "read";
    report.group_name = "General";
    report.rows.push_back({"AT", 1, "ERR"});
    user.show_failure(report);
    user.set_status_bar_text(std::nullopt);

    const QStringList expected{
        "status: Reading",        "progress 1 open: Reading file",
        "progress 1 bar: 4",      "progress 1 value: 2",
        "progress 1 text: Done",  "progress 1 running: false",
        "progress 1 close",       "alert: [00] Error: gone",
        "question: Sure? -> yes", "open file: Open | /tmp | Config Files (*.mrc) -> /tmp/a.mrc",
        "failure: read, General", "status: none",
    };
    QCOMPARE(user.transcript(), expected);
    // Index 1 is the open_progress call, because the status text call is index 0.
    QCOMPARE(user.calls()[1].options.maximum_time, 3.0);
    QCOMPARE(user.alerts(), QStringList{"[00] Error: gone"});
    QCOMPARE(int(user.failures().size()), 1);
    QCOMPARE(user.failures()[0].rows, report.rows);
    // Every answer here came from the scripts, so none fell back to a default.
    QCOMPARE(user.unscripted_answers(), 0);

    user.clear();
    QVERIFY(user.transcript().isEmpty());
    // clear empties the transcript but not the count of boxes opened.
    QCOMPARE(user.progress_boxes_opened(), 1);
}

void TestRecordingInteraction::questions_follow_the_script_then_answer_no() {
    RecordingInteraction user;
    user.answer_questions({false, true});
    QCOMPARE(user.ask_yes_no_question("one"), false);
    QCOMPARE(user.ask_yes_no_question("two"), true);
    // The script of two answers is used up, so the third question gets the default no and counts
    // as unscripted.
    QCOMPARE(user.ask_yes_no_question("three"), false);
    QCOMPARE(user.questions(), (QStringList{"one", "two", "three"}));
    QCOMPARE(user.unscripted_answers(), 1);
    QCOMPARE(user.transcript().last(), QString("question: three -> no"));
}

void TestRecordingInteraction::file_choices_follow_the_script_then_cancel() {
    RecordingInteraction user;
    user.choose_files({std::nullopt, QString("/x/b.mrc")});
    // File choices come from the script in order, and std::nullopt in the script stands for a
    // cancelled dialog.
    QCOMPARE(user.choose_save_file("Write", "/x", "F"), std::optional<QString>());
    QCOMPARE(user.choose_save_file("Write", "/x", "F"), std::optional<QString>("/x/b.mrc"));
    // Save and open dialogs share one script; once it is empty the answer is none, counted as
    // unscripted.
    QCOMPARE(user.choose_open_file("Open", "/x", "F"), std::optional<QString>());
    QCOMPARE(user.unscripted_answers(), 1);
    QCOMPARE(user.transcript(),
             (QStringList{"save file: Write | /x | F -> none", "save file: Write | /x | F -> /x/b.mrc",
                          "open file: Open | /x | F -> none"}));
}

void TestRecordingInteraction::cancel_at_update_data() {
    QTest::addColumn<int>("cancel_at");
    QTest::addColumn<int>("expected_updates");
    QTest::addColumn<int>("expected_cancels");
    // Updates: set_text, add_progress_bar, then one value per step; the session stops after the update
    // during which Cancel was clicked.
    QTest::newRow("never") << 0 << 7 << 0;
    QTest::newRow("first update") << 1 << 2 << 1;
    QTest::newRow("first value") << 3 << 3 << 1;
    QTest::newRow("third value") << 5 << 5 << 1;
    // Update 8 is the stop, which comes after the loop: all 7 updates have run, yet the cancel is
    // still recorded once.
    QTest::newRow("the stop itself") << 8 << 7 << 1;
    // Update 9 never happens in a 5-step session, so no cancel is seen.
    QTest::newRow("after the session") << 9 << 7 << 0;
}

void TestRecordingInteraction::cancel_at_update() {
    QFETCH(int, cancel_at);
    QFETCH(int, expected_updates);
    QFETCH(int, expected_cancels);
    RecordingInteraction user;
    user.cancel_at_update(cancel_at);
    int cancels = 0;
    // 5 steps: 2 updates before the loop, 5 values; the stop is update 8.
    QCOMPARE(run_session(user, 5, &cancels), expected_updates);
    QCOMPARE(cancels, expected_cancels);
    const QStringList lines = user.transcript();
    QCOMPARE(lines.count("progress 1 cancel"), expected_cancels);
    if (expected_cancels) {
        // Recorded right after the update during which it was clicked.
        QCOMPARE(lines.indexOf("progress 1 cancel"), cancel_at + 1);
    }
}

void TestRecordingInteraction::cancel_waits_for_a_box_with_a_cancel_button() {
    RecordingInteraction user;
    user.cancel_at_update(1);
    {
        // This box has no cancel button, so its two text updates do not trigger the cancel
        // scheduled for update 1.
        auto plain = user.open_progress("Reading file", ProgressOptions{});
        plain->set_text("still reading");
        plain->set_text("and more");
        QVERIFY(plain->is_running());
    }
    int cancels = 0;
    run_session(user, 3, &cancels);
    QCOMPARE(cancels, 1);
    QCOMPARE(user.transcript().indexOf("progress 2 cancel"), 6);
    QVERIFY(!user.transcript().contains("progress 1 cancel"));
}

void TestRecordingInteraction::cancel_at_text_and_progress() {
    {
        RecordingInteraction user;
        user.cancel_at_text("Executing");
        int cancels = 0;
        // Cancelled at set_text; add_progress_bar still runs because the flag is only read in the
        // loop, so 2 updates are counted.
        QCOMPARE(run_session(user, 5, &cancels), 2);
        QCOMPARE(cancels, 1);
    }
    {
        RecordingInteraction user;
        // "Connecting" is the title given to open_progress, so the cancel comes right after the
        // open, before any update.
        user.cancel_at_text("Connecting");
        int cancels = 0;
        run_session(user, 5, &cancels);
        QCOMPARE(cancels, 1);
        QCOMPARE(user.transcript().mid(0, 2),
                 (QStringList{"progress 1 open: Connecting", "progress 1 cancel"}));
    }
    {
        RecordingInteraction user;
        user.cancel_at_progress(2);
        int cancels = 0;
        // Cancelled at set_progress_bar(2): updates 1, 2, then values 1 and 2 give 4.
        QCOMPARE(run_session(user, 5, &cancels), 4);
        QCOMPARE(cancels, 1);
        // A box is cancelled once; the stop after it is recorded as the session's own.
        QCOMPARE(user.transcript().mid(4, 3),
                 (QStringList{"progress 1 value: 2", "progress 1 cancel", "progress 1 running: false"}));
        QCOMPARE(user.transcript().count("progress 1 cancel"), 1);
    }
}

void TestRecordingInteraction::boxes_outlive_the_fake() {
    std::unique_ptr<ProgressBox> box;
    {
        RecordingInteraction user;
        // The box is kept past the end of the RecordingInteraction that opened it.
        box = user.open_progress("left over", ProgressOptions{});
    }
    // The box still keeps its own state once the fake that recorded it is gone.
    box->set_text("after the fake");
    QVERIFY(box->is_running());
    box->set_running(false);
    QVERIFY(!box->is_running());
    // Destroying the box after the fake is gone ends the test.
    box.reset();
}

// QTEST_GUILESS_MAIN is enough here: these tests open no widgets.
QTEST_GUILESS_MAIN(TestRecordingInteraction)
#include "tst_recording_interaction.moc"
