// The safety net around writes in the main window, against the device simulator with real clicks and
// keys: the back-ups a read and a write leave (and a back-up folder that cannot be written), the restore
// of a back-up from the Device menu's list, the review before a write (what it lists is what is then sent;
// Cancel, Escape and Enter send nothing; "Do not ask again"), and the read-back check after a write.
#include "window_rig.h"

#include "app/errors.h"
#include "app/unhandled_error.h"
#include "file/module_codec.h"
#include "model/module_data.h"
#include "safety/backup_list_dialog.h"
#include "safety/backup_store.h"
#include "safety/review_dialog.h"
#include "safety/write_review.h"
#include "setup/menu.h"
#include "statusbar.h"
#include "tabbar/tabbar.h"
#include "tabbar/tabbar_textitems.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTreeWidget>

#include <set>

using namespace mirelo;
using namespace mirelo::test;

namespace {

const QString NAME_LABEL = QStringLiteral("Transmitter name");
// What a write of the 4471 over a network link sends around the values.
const QStringList WRITE_SET_UP = {"+CFGMODE=1", "+NETCFG=1", "+NETCFG=0", "+SAVE", "+CFGMODE=0"};

// The entry of the transmitter name on the first page.
QLineEdit* name_entry(Window& window) {
    for (TextItem* item : window.tabs()->widget(0)->findChildren<TextItem*>()) {
        auto* label = item->findChild<QLabel*>();
        if (label && label->text().startsWith(NAME_LABEL)) {
            return item->findChild<QLineEdit*>();
        }
    }
    return nullptr;
}

void type_name(Window& window, const QString& name) {
    QLineEdit* edit = name_entry(window);
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClicks(edit, name);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(window.tabs()->state().state(), TabBarState::State::changed);
}

// The transmitter name a saved configuration holds.
QString saved_name(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("<unreadable>");
    }
    const RestoredModuleData restored = decode_module_data(file.readAll());
    for (const auto& group : restored.data->get_groups()) {
        for (const auto& item : group->config_items) {
            for (const auto& widget : item->widgets) {
                if (widget->label == NAME_LABEL && !widget->value_current->empty()) {
                    return widget->value_current->front().value_or(QStringLiteral("<none>"));
                }
            }
        }
    }
    return QStringLiteral("<none>");
}

QStringList backup_kinds(const std::vector<BackupEntry>& entries) {
    QStringList result;
    for (const BackupEntry& entry : entries) {
        result << backup_kind_text(entry.kind);
    }
    return result;
}

// The commands received that are not the set-up around a write's values.
QStringList value_commands(const QStringList& received) {
    const QStringList set_up = sent(WRITE_SET_UP);
    QStringList result;
    for (const QString& command : received) {
        if (!set_up.contains(command)) {
            result << command;
        }
    }
    return result;
}

// The commands a review lists, each once, in the simulator's quoted form.
QStringList review_commands(const std::vector<ReviewRow>& rows) {
    QStringList result;
    for (const ReviewRow& row : rows) {
        const QString command = quoted(row.command);
        if (!result.contains(command)) {
            result << command;
        }
    }
    return result;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// What the test saw of a review dialog before it answered it.
struct SeenReview {
    int shown = 0;
    std::vector<ReviewRow> rows;
    QStringList first_row;
    bool fits_screen = false;
    bool scrolls = false;
    bool cancel_is_default = false;
};

// Answers the window's own dialogs: the back-up list (picks the row `backup_row` and clicks Restore, or
// cancels with Escape when negative) and the review of a write (`answer`: "write", "do not ask" (ticks
// it, then Write), "cancel", "escape" or "enter").
void answer_dialogs(WindowRig& rig, SeenReview& seen, const QString& answer, int backup_row = 0) {
    rig.boxes.on_dialog = [&seen, answer, backup_row](QDialog* dialog) {
        if (auto* list = qobject_cast<BackupListDialog*>(dialog)) {
            if (backup_row < 0) {
                QTest::keyClick(list, Qt::Key_Escape);
                return;
            }
            QTreeWidget* tree = list->list();
            QTreeWidgetItem* item = tree->topLevelItem(backup_row);
            if (item == nullptr) {
                list->reject();
                return;
            }
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
            QTest::mouseClick(list->restore_button(), Qt::LeftButton);
            return;
        }
        auto* review = qobject_cast<ReviewDialog*>(dialog);
        if (review == nullptr || !review->isVisible()) {
            return;
        }
        ++seen.shown;
        seen.rows = review->model()->rows();
        for (int column = 0; column < ReviewModel::ColumnCount && review->model()->rowCount() > 0; ++column) {
            seen.first_row << review->model()->cell(0, column);
        }
        const QRect room = review->screen()->availableGeometry();
        seen.fits_screen = room.contains(review->frameGeometry());
        seen.scrolls = review->table()->verticalScrollBar()->maximum() > 0;
        seen.cancel_is_default = review->cancel_button()->isDefault() && !review->write_button()->isDefault();
        if (answer == QLatin1String("write")) {
            QTest::mouseClick(review->write_button(), Qt::LeftButton);
        } else if (answer == QLatin1String("do not ask")) {
            // On the box itself, at the left end of the row the check box spans.
            QCheckBox* box = review->do_not_ask_box();
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
            QTest::mouseClick(review->write_button(), Qt::LeftButton);
        } else if (answer == QLatin1String("cancel")) {
            QTest::mouseClick(review->cancel_button(), Qt::LeftButton);
        } else if (answer == QLatin1String("escape")) {
            QTest::keyClick(review, Qt::Key_Escape);
        } else {
            QTest::keyClick(review->table(), Qt::Key_Return);
        }
    };
}

} // namespace

class TestWindowSafety : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void backups_of_reads_and_writes_data();
    void backups_of_reads_and_writes();
    void restore_from_backup_shows_its_values();
    void review_before_writing_data();
    void review_before_writing();
    void read_back_after_writing_data();
    void read_back_after_writing();

private:
    UnhandledErrors errors_;
};

void TestWindowSafety::init() {
    errors_.start();
}

void TestWindowSafety::cleanup() {
    const QString errors = errors_.stop();
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
}

void TestWindowSafety::backups_of_reads_and_writes_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("blocked");      // the back-up folder lies under a plain file
    QTest::addColumn<QStringList>("kinds"); // the back-ups, newest first
    QTest::addColumn<QString>("name");      // the transmitter name of the newest
    QTest::addColumn<QString>("status");
    QTest::newRow("read") << QStringList{"read"} << false << QStringList{"read"} << "Quarlen 4471"
                          << "Read completed";
    QTest::newRow("read, then a write of a change") << QStringList{"read", "edit", "write changes"} << false
                                                    << QStringList{"written", "read"} << "Hilltop"
                                                    << "Write completed";
    QTest::newRow("a write that sends nothing leaves none")
        << QStringList{"read", "write changes"} << false << QStringList{"read"} << "Quarlen 4471"
        << "Nothing to write";
    QTest::newRow("folder that cannot be written")
        << QStringList{"read"} << true << QStringList() << QString()
        << "Read completed; Back-up not saved: cannot create the folder ";
}

void TestWindowSafety::backups_of_reads_and_writes() {
    QFETCH(QStringList, steps);
    QFETCH(bool, blocked);
    QFETCH(QStringList, kinds);
    QFETCH(QString, name);
    QFETCH(QString, status);
    SimulatorProcess simulator(simulator_arguments("4471"));
    WindowRig rig;
    rig.use_simulator(T4471, simulator);
    QString folder = rig.backup_folder();
    if (blocked) {
        QFile blocker(scratch_dir() + QStringLiteral("/blocking-file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        folder = blocker.fileName() + QStringLiteral("/backups");
        rig.window->settings().set_setting(key(BACKUP_FOLDER_KEY), folder);
    }
    LogCapture log(LOG_WARNING);
    for (const QString& step : steps) {
        if (step == QLatin1String("read")) {
            rig.click(rig.window->setup_menu()->get_device_read());
        } else if (step == QLatin1String("edit")) {
            type_name(*rig.window, QStringLiteral("Hilltop"));
        } else {
            rig.click(rig.window->setup_menu()->get_device_write_changes());
        }
    }
    const std::vector<BackupEntry> entries = BackupStore(folder).list();
    QCOMPARE(backup_kinds(entries), kinds);
    if (!entries.empty()) {
        QCOMPARE(entries.front().device, T4471);
        QCOMPARE(entries.front().serial, std::optional<QString>(QStringLiteral("00123456")));
        QCOMPARE(saved_name(entries.front().path), name);
    }
    // The pages show what was read whatever became of the back-up; a back-up that was not saved is no
    // reason for a box, but the status bar and the log say it.
    QVERIFY(rig.window->tabs()->count() > 0);
    const QString ending = rig.window->statusbar()->outcome();
    QVERIFY2(ending.startsWith(status), qPrintable(ending));
    if (blocked) {
        QVERIFY2(rig.boxes.seen.isEmpty(), qPrintable(rig.boxes.texts().join(QLatin1Char('\n'))));
        QVERIFY(log.contains(ending.mid(ending.indexOf(QStringLiteral("Back-up")))));
    } else {
        QCOMPARE(ending, status);
    }
}

void TestWindowSafety::restore_from_backup_shows_its_values() {
    SimulatorProcess simulator(QStringLiteral("restore-backup.log"), simulator_arguments("4471"));
    WindowRig rig;
    rig.use_simulator(T4471, simulator);
    SetupMenu* menu = rig.window->setup_menu();
    // A read (back-up "read", name "Quarlen 4471"), a written change (back-up "written", Hilltop), then an
    // edit that is not written.
    rig.click(menu->get_device_read());
    type_name(*rig.window, QStringLiteral("Hilltop"));
    rig.click(menu->get_device_write_changes());
    type_name(*rig.window, QStringLiteral("Valley"));
    QCOMPARE(backup_kinds(BackupStore(rig.backup_folder()).list()), (QStringList{"written", "read"}));

    // The entry is in the Device menu, after the file entries.
    QAction* restore = rig.window->backup_restore_action();
    QVERIFY(menu->actions().contains(restore));
    QCOMPARE(restore->text(), QStringLiteral("Restore from back-up..."));

    // Unwritten edits: the question comes first; Cancel keeps them and shows no list.
    SeenReview seen;
    int lists = 0;
    answer_dialogs(rig, seen, QStringLiteral("write"), 1);
    const auto count_lists = rig.boxes.on_dialog;
    rig.boxes.on_dialog = [&lists, count_lists](QDialog* dialog) {
        lists += qobject_cast<BackupListDialog*>(dialog) != nullptr ? 1 : 0;
        count_lists(dialog);
    };
    restore->trigger();
    QCOMPARE(rig.boxes.texts(), QStringList{QStringLiteral("Discard the changes that were not written?")});
    QCOMPARE(lists, 0);
    QCOMPARE(name_entry(*rig.window)->text(), QStringLiteral("Valley"));
    QCOMPARE(rig.window->statusbar()->outcome(), QStringLiteral("Restore from back-up cancelled"));

    // Discard: the list, newest first; the second line is the back-up of the read.
    rig.boxes.seen.clear();
    rig.boxes.discard = true;
    const int before = simulator.commands().size();
    restore->trigger();
    QCOMPARE(rig.boxes.texts(), QStringList{QStringLiteral("Discard the changes that were not written?")});
    QCOMPARE(lists, 1);
    // The pages show the back-up's values, unchanged; nothing was sent.
    QCOMPARE(name_entry(*rig.window)->text(), QStringLiteral("Quarlen 4471"));
    QCOMPARE(rig.window->tabs()->state().state(), TabBarState::State::unchanged);
    QCOMPARE(simulator.commands().size(), before);
    QCOMPARE(rig.window->statusbar()->outcome(), QStringLiteral("Restore from back-up completed"));

    // "Write all to device" puts it back.
    rig.click(menu->get_device_write_all());
    const QStringList written = simulator.commands_when(before + 6).mid(before);
    QVERIFY2(written.contains(sent({"+NAME=Quarlen 4471"}).first()),
             qPrintable(written.join(QLatin1Char(' '))));

    // Escape in the list restores nothing.
    const QString shown = rig.window->tabs()->tabText(0);
    answer_dialogs(rig, seen, QStringLiteral("write"), -1);
    restore->trigger();
    QCOMPARE(rig.window->statusbar()->outcome(), QStringLiteral("Restore from back-up cancelled"));
    QCOMPARE(rig.window->tabs()->tabText(0), shown);
}

void TestWindowSafety::review_before_writing_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("reviews");           // review dialogs shown
    QTest::addColumn<QStringList>("first_row"); // the first row of the last review
    QTest::addColumn<bool>("sends");            // whether the last write sent its values
    QTest::addColumn<QString>("status");
    const QStringList changed_name = {"Identity", "Transmitter name", "0", "Quarlen 4471", "Hilltop"};
    QTest::newRow("write changes, Write") << QStringList{"read", "edit", "write changes"} << "write" << 1
                                          << changed_name << true << "Write completed";
    QTest::newRow("write changes, Cancel sends nothing")
        << QStringList{"read", "edit", "write changes"} << "cancel" << 1 << changed_name << false
        << "Write cancelled";
    QTest::newRow("write changes, Escape sends nothing")
        << QStringList{"read", "edit", "write changes"} << "escape" << 1 << changed_name << false
        << "Write cancelled";
    QTest::newRow("write changes, Enter answers Cancel")
        << QStringList{"read", "edit", "write changes"} << "enter" << 1 << changed_name << false
        << "Write cancelled";
    // Every element, the changed one first; the list scrolls inside a dialog that fits the screen.
    QTest::newRow("write all, Write") << QStringList{"read", "edit", "write all"} << "write" << 1
                                      << changed_name << true << "Write completed";
    QTest::newRow("nothing changed: no review") << QStringList{"read", "write changes"} << "cancel" << 0
                                                << QStringList() << false << "Nothing to write";
    QTest::newRow("do not ask again: the next write goes without review")
        << QStringList{"read", "edit", "write changes", "edit again", "write changes"} << "do not ask" << 1
        << changed_name << true << "Write completed";
    // A restored back-up: what the device holds was not read.
    QTest::newRow("write all of a restored back-up")
        << QStringList{"read", "restore", "write all"} << "write" << 1
        << QStringList{"Identity", "Transmitter name", "0", "-", "Quarlen 4471"} << true << "Write completed";
}

void TestWindowSafety::review_before_writing() {
    QFETCH(QStringList, steps);
    QFETCH(QString, answer);
    QFETCH(int, reviews);
    QFETCH(QStringList, first_row);
    QFETCH(bool, sends);
    QFETCH(QString, status);
    SimulatorProcess simulator(QStringLiteral("review.log"), simulator_arguments("4471"));
    WindowRig rig;
    rig.use_simulator(T4471, simulator);
    rig.window->settings().set_setting(key(WINDOW_REVIEW_WRITE_KEY), DeviceYesNo::YES);
    SeenReview seen;
    answer_dialogs(rig, seen, answer);
    SetupMenu* menu = rig.window->setup_menu();
    int before = 0;
    for (const QString& step : steps) {
        before = simulator.commands().size();
        if (step == QLatin1String("read")) {
            rig.click(menu->get_device_read());
        } else if (step == QLatin1String("edit")) {
            type_name(*rig.window, QStringLiteral("Hilltop"));
        } else if (step == QLatin1String("edit again")) {
            type_name(*rig.window, QStringLiteral("Valley"));
        } else if (step == QLatin1String("restore")) {
            rig.window->backup_restore_action()->trigger();
        } else if (step == QLatin1String("write changes")) {
            rig.click(menu->get_device_write_changes());
        } else {
            rig.click(menu->get_device_write_all());
        }
    }
    QCOMPARE(seen.shown, reviews);
    QCOMPARE(rig.window->statusbar()->outcome(), status);
    const QStringList received =
        value_commands(simulator.commands_when(before + 1, sends ? RECORD_WAIT_MS : 300).mid(before));
    if (!sends) {
        // Cancel: nothing at all reached the device, and the edit is still there to be written.
        if (reviews > 0) {
            QCOMPARE(simulator.commands().size(), before);
            QCOMPARE(rig.window->tabs()->state().state(), TabBarState::State::changed);
        }
        return;
    }
    if (reviews == 0) {
        return;
    }
    QCOMPARE(seen.first_row, first_row);
    QVERIFY(seen.cancel_is_default);
    QVERIFY(seen.fits_screen);
    // Changed ones first, and the rest after them.
    const auto first_unchanged =
        std::find_if(seen.rows.begin(), seen.rows.end(), [](const ReviewRow& r) { return !r.changed; });
    QVERIFY(std::none_of(first_unchanged, seen.rows.end(), [](const ReviewRow& r) { return r.changed; }));
    if (steps.last() == QLatin1String("write all")) {
        QVERIFY(seen.rows.size() > 10);
        QVERIFY(seen.scrolls);
    }
    if (answer == QLatin1String("do not ask")) {
        // The second write went without a review; the setting stays off.
        QCOMPARE(rig.window->settings().get_setting(key(WINDOW_REVIEW_WRITE_KEY)),
                 SettingValue(DeviceYesNo::NO));
        QCOMPARE(received, sent({"+NAME=Valley"}));
        return;
    }
    // What was listed is what was sent: the same commands, none more, none fewer.
    QCOMPARE(sorted(received), sorted(review_commands(seen.rows)));
}

void TestWindowSafety::read_back_after_writing_data() {
    QTest::addColumn<QStringList>("device"); // the simulator's faults
    QTest::addColumn<bool>("verify");        // the setting
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("report"); // the failure report's text and what its table holds
    QTest::newRow("faithful device") << QStringList() << true << "Write completed; verified" << QStringList();
    QTest::newRow("device that stores another value")
        << QStringList{"--stores", "NAME=Valley"} << true
        << "Write completed with failures; the read-back found differences"
        << QStringList{"Failed to verify all items in tab Identity", "Hilltop", "Valley"};
    QTest::newRow("not asked for") << QStringList{"--stores", "NAME=Valley"} << false << "Write completed"
                                   << QStringList();
}

void TestWindowSafety::read_back_after_writing() {
    QFETCH(QStringList, device);
    QFETCH(bool, verify);
    QFETCH(QString, status);
    QFETCH(QStringList, report);
    SimulatorProcess simulator(QStringLiteral("verify.log"), simulator_arguments("4471") + device);
    WindowRig rig;
    rig.use_simulator(T4471, simulator);
    rig.window->settings().set_setting(key(DEVICE_VERIFY_AFTER_WRITE_KEY),
                                       verify ? DeviceYesNo::YES : DeviceYesNo::NO);
    rig.click(rig.window->setup_menu()->get_device_read());
    type_name(*rig.window, QStringLiteral("Hilltop"));
    const int before = simulator.commands().size();
    rig.click(rig.window->setup_menu()->get_device_write_changes());
    // The read-back asks the device for the name after the values were stored.
    const QStringList received = simulator.commands().mid(before);
    QCOMPARE(received.contains(sent({"+NAME?"}).first()), verify);
    QCOMPARE(rig.window->statusbar()->outcome(), status);
    if (report.isEmpty()) {
        QVERIFY2(rig.boxes.seen.isEmpty(), qPrintable(rig.boxes.texts().join(QLatin1Char('\n'))));
        return;
    }
    QCOMPARE(rig.boxes.seen.size(), 1);
    QVERIFY2(rig.boxes.seen.first().text.startsWith(report.first()), qPrintable(rig.boxes.seen.first().text));
    // One row of the table, with the value written and the value the device holds.
    const QString table = rig.boxes.seen.first().detail;
    for (const QString& value : report.mid(1)) {
        QVERIFY2(table.contains(value), qPrintable(table));
    }
    QVERIFY2(table.contains(QStringLiteral("+NAME=Hilltop")), qPrintable(table));
}

QTEST_MAIN(TestWindowSafety)
#include "tst_window_safety.moc"
