/*
 * Edits one element of a built widget item the way a user would. collect flattens the element's
 * layout item into its widgets and their descendants, and edit_element walks that list in order,
 * acting on the first usable control only. A selector moves to its next entry, and an editable
 * text entry gets new text and emits editingFinished. An unchecked button is clicked; when every
 * usable button is checked, the first one is clicked instead.
 */
#include "page_edits.h"

#include "tabbar/tabbar_widgetitem.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>

#include <vector>

namespace mirelo {

namespace {

// The widgets of a layout item and everything below them, in layout order.
void collect(QLayoutItem* item, std::vector<QWidget*>& out) {
    if (item == nullptr) {
        return;
    }
    if (QWidget* widget = item->widget()) {
        out.push_back(widget);
        for (QWidget* child : widget->findChildren<QWidget*>()) {
            out.push_back(child);
        }
    } else if (QLayout* layout = item->layout()) {
        for (int i = 0; i < layout->count(); ++i) {
            collect(layout->itemAt(i), out);
        }
    }
}

bool usable(const QWidget* widget, const QWidget* owner) {
    // Visibility is judged relative to the item, so hidden controls are skipped even before the
    // window is shown.
    return widget->isEnabled() && widget->isVisibleTo(owner);
}

// A new text of the same form: the last digit counts up, any other text gets a letter more.
QString next_text(const QString& text) {
    if (!text.isEmpty() && text.back().isDigit()) {
        QString changed = text;
        // The digit wraps, so "a9" becomes "a0" and "5" becomes "6".
        changed.back() = QChar(u'0' + (text.back().digitValue() + 1) % 10);
        return changed;
    }
    // An empty text becomes "x".
    return text + QLatin1Char('x');
}

bool edit_line(QLineEdit* edit) {
    edit->setText(next_text(edit->text()));
    edit->setModified(true); // as typing leaves it
    Q_EMIT edit->editingFinished();
    return true;
}

bool edit_combo(QComboBox* combo) {
    // A selector with a single entry already selected has nowhere to move.
    if (combo->count() < 2 && combo->currentIndex() >= 0) {
        return false;
    }
    combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
    return true;
}

} // namespace

bool edit_element(WidgetBaseItem& item, int index) {
    if (item.readonly || index < 0 || index >= item.element_layout->count()) {
        return false;
    }
    std::vector<QWidget*> widgets;
    collect(item.element_layout->itemAt(index), widgets);
    QAbstractButton* first_button = nullptr;
    for (QWidget* widget : widgets) {
        if (!usable(widget, &item)) {
            continue;
        }
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            return edit_combo(combo);
        }
        auto* edit = qobject_cast<QLineEdit*>(widget);
        // A selector's own entry field is skipped, so the edit goes through the selector itself.
        if (edit != nullptr && !edit->isReadOnly() &&
            qobject_cast<QComboBox*>(edit->parentWidget()) == nullptr) {
            return edit_line(edit);
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (!button->isChecked()) {
                button->click();
                return true;
            }
            // A checked button is only a fallback; the scan goes on looking for an unchecked one.
            if (first_button == nullptr) {
                first_button = button;
            }
        }
    }
    if (first_button != nullptr) {
        // Clicking the checked button toggles a plain check box off.
        first_button->click();
        return true;
    }
    return false;
}

} // namespace mirelo
