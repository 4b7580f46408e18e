/*
 * Implements the helpers shared by the widget-item tests: variants read from module definitions,
 * queries over a recording page's report log, value lists built from texts, and input made as a
 * user would make it (retyping, clicking, answering message boxes). Most helpers drive real
 * widgets through QTest events, so the widgets must exist and, for clicks and grabs, be laid out.
 * answer_next_box shares a Watch between a polling timer and the function it returns, and the
 * timer stops once the last copy of that function is gone.
 */
#include "tabbar_test_support.h"

#include "definitions/module.h"
#include "tabbar/tabbar_style.h"
#include "tabbar/toggleswitch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace mirelo::testing {

std::vector<Variant> demo_variants(const QString& module_dir) {
    std::vector<Variant> variants;
    // This Module only lists the devices; each device is then loaded into a fresh Module, whose
    // device_variant_cmds give its variants.
    Module index(module_dir, QStringLiteral("t"), QStringLiteral("t"));
    for (const QString& device : index.get_available_devices()) {
        Module module(module_dir, QStringLiteral("t"), QStringLiteral("t"));
        module.get_module_basic(device);
        for (const SimpleCommand& command : module.device_variant_cmds) {
            variants.push_back(
                {device, command.variant_name.value_or(QString()), command.variant_dfvn.value_or(QString())});
        }
    }
    return variants;
}

std::optional<Report> RecordingPage::last_report(QWidget* control) const {
    // The walk runs backwards, so the first match is the control's most recent report.
    for (auto it = reports.rbegin(); it != reports.rend(); ++it) {
        if (it->control == control)
            return it->report;
    }
    return std::nullopt;
}

void retype(QLineEdit* entry, const QString& text) {
    entry->setFocus();
    // Selecting all and pressing Backspace erases the whole text; Home then puts the cursor at the
    // start before typing.
    entry->selectAll();
    QTest::keyClick(entry, Qt::Key_Backspace);
    QTest::keyClick(entry, Qt::Key_Home);
    for (QChar c : text) {
        // ASCII characters go through keyClick as a char key; any other character comes as an
        // unknown key carrying only its text.
        if (c.unicode() < 0x80)
            QTest::keyClick(entry, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, entry, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Return finishes the edit, which is what lets the entry hand its text on.
    QTest::keyClick(entry, Qt::Key_Return);
}

int RecordingPage::count(Report report) const {
    int n = 0;
    for (const Entry& entry : reports)
        n += entry.report == report ? 1 : 0;
    return n;
}

ValueListPtr values(const QStringList& texts) {
    auto list = std::make_shared<ValueList>();
    for (const QString& text : texts) {
        // Only the exact MISSING text gives an absent element; e.g. {"a", "<missing>"} gives {"a",
        // nullopt}.
        if (text == QLatin1String(MISSING))
            list->push_back(std::nullopt);
        else
            list->push_back(text);
    }
    return list;
}

QString look_of(const QWidget* control) {
    const QString sheet = control->styleSheet();
    if (sheet.isEmpty())
        return QStringLiteral("plain");
    // The sheet is compared with the exact one style_sheet_for builds for this control, so any
    // other sheet is returned unchanged.
    if (sheet == style_sheet_for(control, STYLE_CHANGED_RULE))
        return QStringLiteral("changed");
    if (sheet == style_sheet_for(control, STYLE_ERROR_RULE))
        return QStringLiteral("error");
    return sheet;
}

std::function<QString()> answer_next_box() {
    // Every box that comes is answered and recorded while the returned function lives, so a second box
    // shows in what it returns instead of blocking the test.
    struct Watch {
        QPointer<QTimer> timer;
        QString seen;
        ~Watch() {
            if (timer) {
                timer->stop();
                timer->deleteLater();
            }
        }
    };
    auto watch = std::make_shared<Watch>();
    // The timer is parented to qApp and polls every 10 ms, so it keeps firing inside a modal box's
    // own event loop.
    watch->timer = new QTimer(qApp);
    watch->timer->setInterval(10);
    // The timer is the connection's context, so deleting it in ~Watch also drops the connection.
    QObject::connect(watch->timer, &QTimer::timeout, watch->timer,
                     [weak = std::weak_ptr<Watch>(watch)] {
                         // Once the returned function and all its copies are gone, the lock fails
                         // and the tick does nothing.
                         const auto alive = weak.lock();
                         auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                         if (!alive || !box || !box->isVisible())
                             return;
                         // Each box after the first is joined with a newline, e.g. "A|x\nB|y".
                         if (!alive->seen.isEmpty())
                             alive->seen += QLatin1Char('\n');
                         alive->seen += box->windowTitle() + QLatin1Char('|') + box->text();
                         // Clicking the first button closes the box; a box without buttons is
                         // rejected instead.
                         if (!box->buttons().isEmpty())
                             box->buttons().first()->click();
                         else
                             box->reject();
                     });
    watch->timer->start();
    return [watch] {
        return watch->seen;
    };
}

QColor painted_colour(QWidget* widget, QPoint at) {
    const QImage image = widget->grab().toImage();
    // A negative x picks the image's centre; e.g. a 200x30 grab gives (100, 15).
    if (at.x() < 0)
        at = QPoint(image.width() / 2, image.height() / 2);
    return image.pixelColor(at);
}

void click_centre(QWidget* control) {
    // Every ancestor is resized to its size hint, so the control has real geometry before it is
    // clicked.
    for (QWidget* widget = control->parentWidget(); widget; widget = widget->parentWidget())
        widget->adjustSize();
    control->window()->show();
    QPoint at = control->rect().center();
    // A check box is clicked on its indicator: without a text that is all of it that takes clicks.
    auto* box = qobject_cast<QCheckBox*>(control);
    // A ToggleSwitch is also a QCheckBox, but it is clicked in its middle like any other control.
    if (box && !qobject_cast<ToggleSwitch*>(control)) {
        QStyleOptionButton option;
        option.initFrom(box);
        at = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
    }
    QTest::mouseClick(control, Qt::LeftButton, {}, at);
}

WidgetItem::Callback CallbackRecord::make(const ValueListPtr& current) {
    return [this, current](const std::optional<QString>& value, int index) {
        std::optional<QString> seen;
        // The element is read when the callback runs, so the record shows whether the item stored
        // the value before calling; an index outside the list leaves current_seen empty.
        if (index >= 0 && index < int(current->size()))
            seen = (*current)[size_t(index)];
        calls.push_back({value, index, seen});
    };
}

} // namespace mirelo::testing
