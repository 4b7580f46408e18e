// The dialogs fit the screen's free area with their frames, and what does not fit scrolls: on the
// offscreen screen of 800 x 600 pixels, and run again at double scale, where that screen is 400 x 300 to
// the widgets (smaller than a 1366 x 768 laptop screen at double scale). Every input of the setup dialog
// can still be reached and keeps its size.
#include "app/error_report_dialog.h"
#include "help/helpform.h"
#include "model/module_data.h"
#include "safety/backup_list_dialog.h"
#include "safety/compare_window.h"
#include "safety/review_dialog.h"
#include "safety/safety_preferences.h"
#include "settings/settings_keys.h"
#include "setup/setup.h"
#include "setup/setup_rig.h"
#include "utils/log_window.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <memory>

using namespace mirelo;
using namespace mirelo::test;

namespace {

// The inputs of a dialog, in reading order.
QList<QWidget*> inputs(QWidget* dialog) {
    QList<QWidget*> found;
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
            qobject_cast<QComboBox*>(widget)) {
            found << widget;
        }
    }
    return found;
}

// The compare window of two configurations that differ in many elements, some with long values.
std::unique_ptr<CompareWindow> many_differences() {
    std::vector<DiffRow> rows;
    for (int i = 0; i < 300; ++i) {
        DiffRow row;
        row.group = QStringLiteral("messages");
        row.tab = QStringLiteral("Stored messages");
        row.label = QStringLiteral("Stored messages");
        row.position = i;
        row.first = QStringLiteral("ca00123%1 2 Alarm input %1").arg(i);
        row.second = QStringLiteral("CA1234567 3 Call back, then page the duty technician, message %1").arg(i);
        rows.push_back(row);
    }
    return std::make_unique<CompareWindow>(QStringLiteral("/home/technician/backups/PE-20/site.mrc"), rows,
                                           [](const std::vector<DiffRow>& wanted) { return wanted; });
}

// The setup dialog of a main window that has a few serial ports.
struct SetupRig {
    explicit SetupRig(DeviceInterface interface) {
        settings = scratch_settings();
        settings->set_setting(key(DEVICE_INTERFACE_KEY), interface);
        ports.standard =
            QStringList{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1")};
        main.show();
        setup = std::make_unique<Setup>(*settings, DEVICES, &main, ports.enumeration());
    }
    FakePorts ports;
    std::unique_ptr<Settings> settings;
    QMainWindow main;
    std::unique_ptr<Setup> setup;
};

} // namespace

class TestDialogFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dialogs_fit_the_screen_data();
    void dialogs_fit_the_screen();
    void every_setup_input_can_be_reached_data();
    void every_setup_input_can_be_reached();
};

void TestDialogFit::dialogs_fit_the_screen_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("setup, serial") << "setup serial";
    QTest::newRow("setup, ethernet") << "setup ethernet";
    QTest::newRow("log window") << "log";
    QTest::newRow("help") << "help";
    QTest::newRow("compare, many differences") << "compare";
    QTest::newRow("back-up list") << "backups";
    QTest::newRow("review of a few elements") << "review 3";
    QTest::newRow("review of 5,000 elements") << "review 5000";
    QTest::newRow("back-ups and checks") << "preferences";
    QTest::newRow("report of an unhandled error") << "error report";
}

void TestDialogFit::dialogs_fit_the_screen() {
    QFETCH(QString, dialog);
    std::unique_ptr<SetupRig> setup_rig;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<QWidget> own;
    QWidget* shown = nullptr;
    if (dialog.startsWith(QLatin1String("setup"))) {
        setup_rig = std::make_unique<SetupRig>(
            dialog.endsWith(QLatin1String("serial")) ? DeviceInterface::SERIAL : DeviceInterface::ETHERNET);
        setup_rig->setup->show();
        shown = setup_rig->setup->dialog();
    } else {
        if (dialog == QLatin1String("log")) {
            own = std::make_unique<LogWindow>();
        } else if (dialog == QLatin1String("compare")) {
            own = many_differences();
        } else if (dialog == QLatin1String("backups")) {
            // A back-up of a few devices, with long names.
            const QString folder = scratch_dir() + QStringLiteral("/fit-backups");
            const BackupStore store(folder);
            const ModuleData data(QStringLiteral("1.0.7"), QStringLiteral("fit"));
            for (const QString& device : {QStringLiteral("Quarlen 4471 Transmitter"),
                                          QStringLiteral("Quarlen PE-20 Pager Encoder")}) {
                QVERIFY(store.save(data, device, QStringLiteral("00123456"), BackupKind::Read).saved);
            }
            own = std::make_unique<BackupListDialog>(store);
        } else if (dialog.startsWith(QLatin1String("review"))) {
            std::vector<ReviewRow> rows(dialog.section(QLatin1Char(' '), 1).toUInt());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                rows[i].tab = QStringLiteral("Pager groups");
                rows[i].label = QStringLiteral("Member address of the group");
                rows[i].position = int(i);
                rows[i].read_known = true;
                rows[i].read_value = QString::number(i);
                rows[i].value = QString::number(i + 1);
                rows[i].changed = true;
            }
            own = std::make_unique<ReviewDialog>(std::move(rows));
        } else if (dialog == QLatin1String("error report")) {
            // A report with a deep call stack of long frames.
            QStringList text{QStringLiteral("An unhandled exception occurred."),
                             QStringLiteral("Please report the problem to your supplier"), QString(),
                             QStringLiteral("Error information:")};
            for (int i = 0; i < 80; ++i) {
                text << QStringLiteral("  mirelo::Window::add_static_menus() + 0x%1 "
                                       "(/home/technician/bin/mirelo-1.0/mirelo)")
                            .arg(i, 0, 16);
            }
            own = std::make_unique<ErrorReportDialog>(text.join(QLatin1Char('\n')));
        } else if (dialog == QLatin1String("preferences")) {
            settings = scratch_settings();
            own = std::make_unique<SafetyPreferences>(*settings);
        } else {
            own = std::make_unique<HelpForm>(QStringLiteral("index.html"));
        }
        own->show();
        shown = own.get();
    }
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    const QRect free_area = shown->screen()->availableGeometry();
    const QRect frame = shown->frameGeometry();
    QVERIFY2(free_area.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                       .arg(frame.x())
                                                       .arg(frame.y())
                                                       .arg(frame.width())
                                                       .arg(frame.height())
                                                       .arg(free_area.width())
                                                       .arg(free_area.height())));
    // Not a sliver either: the dialog takes the room its content asks for, as far as the screen has it.
    QVERIFY(shown->height() >= std::min(shown->sizeHint().height(), free_area.height() / 2));
    // Rows beyond the screen are scrolled to, not cut off.
    if (auto* compare = qobject_cast<CompareWindow*>(shown)) {
        QVERIFY(compare->table()->verticalScrollBar()->maximum() > 0);
        QVERIFY(compare->close_button()->isVisible());
    }
    if (auto* report = qobject_cast<ErrorReportDialog*>(shown)) {
        QVERIFY(report->text_view()->verticalScrollBar()->maximum() > 0);
        QVERIFY(report->ok_button()->isVisible());
        QVERIFY(shown->rect().contains(
            QRect(report->ok_button()->mapTo(shown, QPoint(0, 0)), report->ok_button()->size())));
        // Return closes it, as it closed the message box it replaces.
        QTest::keyClick(shown, Qt::Key_Return);
        QVERIFY(!shown->isVisible());
    }
}

void TestDialogFit::every_setup_input_can_be_reached_data() {
    QTest::addColumn<bool>("ethernet");
    QTest::newRow("serial") << false;
    QTest::newRow("ethernet") << true;
}

void TestDialogFit::every_setup_input_can_be_reached() {
    QFETCH(bool, ethernet);
    SetupRig rig(ethernet ? DeviceInterface::ETHERNET : DeviceInterface::SERIAL);
    rig.setup->show();
    QDialog* dialog = rig.setup->dialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    const QList<QWidget*> all = inputs(dialog);
    // Name; three Yes/No rows; interface; two host rows of two edits; four modes; three ports and the
    // check box; four baud edits.
    QCOMPARE(all.size(), 1 + 3 * 2 + 2 + 2 * 2 + 4 + (3 + 1) + 4);
    auto* area = dialog->findChild<QScrollArea*>();
    for (QWidget* input : all) {
        // The user scrolls to it where the dialog cannot show everything at once. (ensureWidgetVisible would
        // show only the text cursor of an edit.)
        if (area != nullptr) {
            const QPoint centre = input->mapTo(area->widget(), input->rect().center());
            area->ensureVisible(centre.x(), centre.y(), input->width() / 2 + 1, input->height() / 2 + 1);
        }
        QWidget* viewport = area != nullptr ? area->viewport() : dialog;
        const QRect on_screen(input->mapTo(dialog, QPoint(0, 0)), input->size());
        const QRect visible(viewport->mapTo(dialog, QPoint(0, 0)), viewport->size());
        auto text = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        // Whole; or, where it is wider or taller than the dialog can show, over most of the dialog.
        const QRect shown_part = visible & on_screen;
        auto enough = [](int shown, int size, int room) {
            return size <= room ? shown == size : shown >= room / 2;
        };
        QVERIFY2(enough(shown_part.width(), on_screen.width(), visible.width()) &&
                     enough(shown_part.height(), on_screen.height(), visible.height()),
                 qPrintable(input->metaObject()->className() + QStringLiteral(" ") +
                            input->property("text").toString() + QStringLiteral(": ") + text(on_screen) +
                            QStringLiteral(" not in ") + text(visible)));
        // Scrolled, not squeezed.
        QVERIFY(input->height() >= input->minimumSizeHint().height());
        QVERIFY(input->width() >= input->minimumSizeHint().width());
    }
}

QTEST_MAIN(TestDialogFit)
#include "tst_dialog_fit.moc"
