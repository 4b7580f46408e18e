#include "tabbar/tabbar_access.h"

#include "app/text_format.h"
#include "tabbar/tabbar.h"
#include "tabbar/tabbar_widgetitem.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTabBar>

#include <variant>

namespace mirelo {

namespace {

// What a control's own tool tip was before a cue was added to it, and the cue it shows now.
constexpr char OWN_TIP_PROPERTY[] = "mirelo_own_tool_tip";
constexpr char CUE_PROPERTY[] = "mirelo_edit_cue";
constexpr char CUE_TIP_PROPERTY[] = "mirelo_edit_cue_tip";

QString join_lines(const QStringList& lines) {
    QStringList present;
    for (const QString& line : lines) {
        if (!line.isEmpty()) {
            present << line;
        }
    }
    return present.join(QLatin1Char('\n'));
}

// Pages hold thousands of controls: only what changes is set.
void update_description(QWidget* target, const QString& help) {
    const QVariant stored = target->property(OWN_TIP_PROPERTY);
    const QString own = stored.isValid() ? stored.toString() : target->toolTip();
    const QString cue_tip = target->property(CUE_TIP_PROPERTY).toString();
    if (!cue_tip.isEmpty() && !stored.isValid()) {
        target->setProperty(OWN_TIP_PROPERTY, own);
    }
    const QString description = join_lines({target->property(CUE_PROPERTY).toString(), own, help});
    if (target->accessibleDescription() != description) {
        target->setAccessibleDescription(description);
    }
    const QString tip = join_lines({own, cue_tip});
    if (target->toolTip() != tip) {
        target->setToolTip(tip);
    }
}

// The number the page shows beside element `index`, or counts from 1 when it shows none.
int element_number(const WidgetBaseItem& item, int index) {
    return item.start_index.value_or(1) + index;
}

// Made for every control of every page, so put together directly rather than through a format.
QString control_name(const WidgetBaseItem& item, int index, const QWidget* target) {
    QString name = item.label->text();
    if (item.element_count() > 1) {
        name += QLatin1Char(' ') + QString::number(element_number(item, index));
    }
    const QString part = item.part_name(target);
    if (!part.isEmpty()) {
        name += QLatin1String(PAGE_NAME_PART_SEPARATOR) + part;
    }
    return name;
}

// The focus targets of the item in layout order: element by element, each element's controls from left
// to right. A nested tab widget gives its tab bar and then its pages.
void append_item_targets(QWidget* item_widget, std::vector<QWidget*>& out);

void append_page_targets(const DynamicTabPage& page, std::vector<QWidget*>& out) {
    for (QWidget* item : page.widget_items()) {
        append_item_targets(item, out);
    }
}

void append_item_targets(QWidget* item_widget, std::vector<QWidget*>& out) {
    if (auto* nested = qobject_cast<DynamicTabBar*>(item_widget)) {
        out.push_back(nested->tabBar());
        for (DynamicTabPage* page : nested->pages()) {
            append_page_targets(*page, out);
        }
        return;
    }
    auto* item = qobject_cast<WidgetBaseItem*>(item_widget);
    if (item == nullptr) {
        return;
    }
    for (int i = 0; i < item->element_count(); ++i) {
        for (QWidget* control : item->element_controls(i)) {
            for (QWidget* target : focus_targets(control)) {
                if (target->focusPolicy() & Qt::TabFocus) {
                    out.push_back(target);
                }
            }
        }
    }
}

// An element is counted once however many of its controls carry the state: the buttons of a choice row
// or of a bit field stand for their element through their group.
const QObject* element_key(const TabEntry& entry) {
    const auto* const* object = std::get_if<const QObject*>(&entry);
    if (object == nullptr) {
        return nullptr; // a nested tab widget: its pages are counted themselves
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(*object)) {
        if (button->group() != nullptr) {
            return button->group();
        }
    }
    return *object;
}

int count_elements(const std::vector<TabEntry>& entries) {
    QSet<const QObject*> keys;
    for (const TabEntry& entry : entries) {
        if (const QObject* key = element_key(entry)) {
            keys.insert(key);
        }
    }
    return int(keys.size());
}

DynamicTabBar* tab_widget_of(QWidget* page) {
    for (QWidget* up = page->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (auto* tabs = qobject_cast<DynamicTabBar*>(up)) {
            return tabs;
        }
    }
    return nullptr;
}

DynamicTabPage* page_of(QWidget* widget) {
    for (QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (auto* page = qobject_cast<DynamicTabPage*>(up)) {
            return page;
        }
    }
    return nullptr;
}

// Marks the controls of the pages, whose accessible interfaces the factory below may replace.
constexpr char PAGE_CONTROL_PROPERTY[] = "mirelo_page_control";

// A drop-down list of a page named by its accessible name on every platform. Qt's own interface names a
// combo box by its current text on Unix desktops (the label being told through a relation), which leaves
// the element's number and part unsaid; here the name is the page's and the current text is the value.
class PageComboBoxAccessible : public QAccessibleWidget {
public:
    explicit PageComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return box()->currentText();
        }
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return box()->view() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && box()->view() != nullptr ? QAccessible::queryAccessibleInterface(box()->view())
                                                      : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) {
            box()->showPopup();
        }
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* page_accessible_factory(const QString&, QObject* object) {
    auto* box = qobject_cast<QComboBox*>(object);
    if (box != nullptr && box->property(PAGE_CONTROL_PROPERTY).toBool() && !box->isEditable()) {
        return new PageComboBoxAccessible(box);
    }
    return nullptr;
}

// Qt may have made the box's interface while the box was being filled, before it was a page's: that one
// is dropped, and the next query makes the page's.
void use_page_interface(QComboBox* box) {
    box->setProperty(PAGE_CONTROL_PROPERTY, true);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
    if (iface != nullptr && dynamic_cast<PageComboBoxAccessible*>(iface) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
}

void install_accessible_factory() {
    static const bool installed = [] {
        QAccessible::installFactory(&page_accessible_factory);
        return true;
    }();
    Q_UNUSED(installed);
}

// How far the focus chain is followed from one control to find the next: past the labels and holders
// between two controls of a page, which take no focus.
constexpr int FOLLOW_STEPS_MAX = 64;

// Whether Tab already goes from `anchor` to `target`. Qt's setTabOrder walks the window's whole focus
// chain at every call, and a page holds thousands of controls, most of them already in order (they are
// made in layout order): only the others are moved.
bool next_stop_is(QWidget* anchor, QWidget* target) {
    QWidget* next = anchor->nextInFocusChain();
    for (int step = 0; step < FOLLOW_STEPS_MAX && next != anchor; ++step, next = next->nextInFocusChain()) {
        if (next == target) {
            return true;
        }
        if (next->focusPolicy() & Qt::TabFocus) {
            return false;
        }
    }
    return false;
}

constexpr int ICON_SIZE = 16;

// A pencil for changed, a round sign with an exclamation mark for error: told apart by shape as well
// as by colour.
QPixmap paint_state_icon(bool error, int scale) {
    QPixmap pixmap(ICON_SIZE * scale, ICON_SIZE * scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    pixmap.setDevicePixelRatio(scale);
    painter.setPen(QPen(Qt::black, 1.0));
    if (error) {
        painter.setBrush(QColor(0xc0, 0x00, 0x00));
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(7, 4, 2, 5.5));
        painter.drawRect(QRectF(7, 10.5, 2, 2));
    } else {
        painter.translate(8, 8);
        painter.rotate(-45);
        painter.setBrush(QColor(0xf0, 0xc0, 0x00));
        painter.drawRect(QRectF(-4, -2.5, 9, 5));
        QPainterPath tip;
        tip.moveTo(-4, -2.5);
        tip.lineTo(-7.5, 0);
        tip.lineTo(-4, 2.5);
        tip.closeSubpath();
        painter.setBrush(Qt::white);
        painter.drawPath(tip);
        painter.setBrush(Qt::black);
        painter.drawRect(QRectF(5, -2.5, 2, 5));
    }
    return pixmap;
}

} // namespace

std::vector<QWidget*> focus_targets(QWidget* control) {
    std::vector<QWidget*> targets;
    if (control->focusPolicy() != Qt::NoFocus) {
        targets.push_back(control);
    }
    // Children in the order they were made, which is the order of a composed control's parts.
    for (QWidget* part : control->findChildren<QWidget*>()) {
        // Not the list of a drop-down box, which lives in a popup window of its own.
        if (part->focusPolicy() != Qt::NoFocus && part->window() == control->window()) {
            targets.push_back(part);
        }
    }
    return targets;
}

namespace {

// The buttons of a group (a row of choices, the bits of an element) are one stop on the way through a
// page, as Qt makes them once one of them had the focus; the arrow keys move within. The stop of a row of
// choices is its checked button (Qt keeps it at the first when the row was checked before it was
// grouped), that of bits the first.
void set_choice_stop(QButtonGroup* group) {
    const QList<QAbstractButton*> buttons = group->buttons();
    if (buttons.isEmpty()) {
        return;
    }
    QAbstractButton* stop =
        group->exclusive() && group->checkedButton() != nullptr ? group->checkedButton() : buttons.front();
    for (QAbstractButton* button : buttons) {
        const Qt::FocusPolicy policy = button->focusPolicy();
        button->setFocusPolicy(button == stop ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                              : Qt::FocusPolicy(policy & ~Qt::TabFocus));
    }
}

} // namespace

void describe_controls(WidgetBaseItem& item) {
    install_accessible_factory();
    const QString help = item.label->toolTip();
    for (int i = 0; i < item.element_count(); ++i) {
        for (QWidget* control : item.element_controls(i)) {
            for (QWidget* target : focus_targets(control)) {
                if (auto* box = qobject_cast<QComboBox*>(target)) {
                    use_page_interface(box);
                }
                target->setAccessibleName(control_name(item, i, target));
                update_description(target, help);
                auto* entry = qobject_cast<QLineEdit*>(target);
                if (entry != nullptr && entry->isReadOnly()) {
                    entry->setFocusPolicy(Qt::ClickFocus);
                }
                auto* button = qobject_cast<QAbstractButton*>(target);
                if (button != nullptr && button->group() != nullptr && button == button->group()->buttons().front()) {
                    set_choice_stop(button->group());
                }
            }
        }
    }
}

void show_edit_cue(QWidget* control, EditCue cue, const QString& reason, const QString& help) {
    QString words;
    QString tip;
    switch (cue) {
    case EditCue::changed:
        words = QString::fromUtf8(PAGE_CUE_CHANGED);
        tip = QString::fromUtf8(PAGE_TIP_CHANGED);
        break;
    case EditCue::error:
        words = format(QString::fromUtf8(PAGE_CUE_ERROR), reason);
        tip = format(QString::fromUtf8(PAGE_TIP_ERROR), reason);
        break;
    case EditCue::unchanged:
        break;
    }
    for (QWidget* target : focus_targets(control)) {
        if (words.isEmpty() && !target->property(CUE_PROPERTY).isValid()) {
            continue; // never cued: nothing to take back
        }
        target->setProperty(CUE_PROPERTY, words);
        target->setProperty(CUE_TIP_PROPERTY, tip);
        update_description(target, help);
    }
}

void order_page_focus(DynamicTabBar& tabs, int index) {
    auto* page = qobject_cast<DynamicTabPage*>(tabs.widget(index));
    if (page == nullptr) {
        return;
    }
    QWidget* anchor = tabs.tabBar();
    for (int before = index - 1; before >= 0 && anchor == tabs.tabBar(); --before) {
        if (auto* previous = qobject_cast<DynamicTabPage*>(tabs.widget(before))) {
            std::vector<QWidget*> previous_targets;
            append_page_targets(*previous, previous_targets);
            if (!previous_targets.empty()) {
                anchor = previous_targets.back();
            }
        }
    }
    // Past the tab bar's own scroll buttons, which follow it: the page's controls come after them, where
    // they already are, and need no move.
    while (anchor->nextInFocusChain() != anchor && anchor->nextInFocusChain()->parentWidget() == tabs.tabBar()) {
        anchor = anchor->nextInFocusChain();
    }
    std::vector<QWidget*> targets;
    append_page_targets(*page, targets);
    for (QWidget* target : targets) {
        if (!next_stop_is(anchor, target)) {
            QWidget::setTabOrder(anchor, target);
        }
        anchor = target;
    }
}

EditCounts edit_counts(const DynamicTabPage& page) {
    EditCounts counts{count_elements(page.state().items_changed()),
                      count_elements(page.state().items_error())};
    for (QWidget* item : page.widget_items()) {
        if (auto* nested = qobject_cast<DynamicTabBar*>(item)) {
            for (DynamicTabPage* inner : nested->pages()) {
                const EditCounts inner_counts = edit_counts(*inner);
                counts.changed += inner_counts.changed;
                counts.errors += inner_counts.errors;
            }
        }
    }
    return counts;
}

QString edit_counts_text(const EditCounts& counts) {
    QStringList parts;
    if (counts.changed > 0) {
        parts << format(QString::fromUtf8(TAB_CUE_CHANGED), counts.changed);
    }
    if (counts.errors > 0) {
        parts << format(QString::fromUtf8(counts.errors == 1 ? TAB_CUE_ERROR : TAB_CUE_ERRORS),
                        counts.errors);
    }
    return parts.join(QString::fromUtf8(TAB_CUE_SEPARATOR));
}

QIcon edit_state_icon(const EditCounts& counts) {
    if (counts.errors == 0 && counts.changed == 0) {
        return QIcon();
    }
    const bool error = counts.errors > 0;
    QIcon icon;
    icon.addPixmap(paint_state_icon(error, 1));
    icon.addPixmap(paint_state_icon(error, 2));
    return icon;
}

void refresh_tab_cue(DynamicTabPage& page) {
    DynamicTabBar* tabs = tab_widget_of(&page);
    if (tabs == nullptr) {
        return;
    }
    const int index = tabs->indexOf(&page);
    if (index < 0) {
        return; // not appended yet: the tab widget refreshes it when it is
    }
    const EditCounts counts = edit_counts(page);
    const QString text = edit_counts_text(counts);
    if (tabs->tabToolTip(index) != text) {
        tabs->setTabToolTip(index, text);
        tabs->setTabIcon(index, edit_state_icon(counts));
    }
    if (DynamicTabPage* outer = page_of(tabs)) {
        refresh_tab_cue(*outer);
    }
}

} // namespace mirelo
