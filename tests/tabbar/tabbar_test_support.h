// What the widget-item tests share: a page that records the state reports of its items, value lists
// made from short texts, and the answering of the modal boxes an item opens.
#pragma once

#include "tabbar/tabbar_widgetitem.h"

#include <QImage>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace mirelo::testing {

// One variant of a device of the definitions in a folder: device name, variant name and its DFVN.
struct Variant {
    QString device;
    QString name;
    QString dfvn;
};

// Every variant of every device of the definitions in `module_dir`.
std::vector<Variant> demo_variants(const QString& module_dir);

enum class Report { Unchanged, Changed, Error };

// A page that records every report with its control, in order.
class RecordingPage : public QWidget, public ItemStateReceiver {
public:
    struct Entry {
        Report report;
        QWidget* control;
    };
    void set_unchanged(QWidget* control) override { reports.push_back({Report::Unchanged, control}); }
    void set_changed(QWidget* control) override { reports.push_back({Report::Changed, control}); }
    void set_error(QWidget* control) override { reports.push_back({Report::Error, control}); }

    // The last report of the control, or none.
    std::optional<Report> last_report(QWidget* control) const;
    int count(Report report) const;

    std::vector<Entry> reports;
};

// A value list from texts; the text "<missing>" gives an absent element.
ValueListPtr values(const QStringList& texts);
inline constexpr const char MISSING[] = "<missing>";

// The look a control shows: "plain" (no sheet of its own), "changed", "error", or the sheet itself when
// it is none of these.
QString look_of(const QWidget* control);

// Answers modal message boxes from inside their event loops while the returned function lives: records
// title and text, then clicks the first button. The function tells what was seen ("<title>|<text>", one
// line per box, empty when none came).
std::function<QString()> answer_next_box();

// Replaces an entry's text by typing, as a user would (select all, erase, from the start), then finishes it
// with Return. Characters without a key of their own come as key events that carry only their text, as an
// input method sends them.
void retype(QLineEdit* entry, const QString& text);

// The colour in the middle of a widget as painted (after its style sheet).
QColor painted_colour(QWidget* widget, QPoint at = QPoint(-1, -1));

// Lays out and shows the control's window, then clicks the control in its middle, as a user would.
void click_centre(QWidget* control);

// A callback recording its calls together with the value_current element it saw at that moment.
struct CallbackRecord {
    struct Call {
        std::optional<QString> value;
        int index;
        std::optional<QString> current_seen;
    };
    WidgetItem::Callback make(const ValueListPtr& current);
    std::vector<Call> calls;
};

} // namespace mirelo::testing
