#include "tab_walk.h"

#include "app/unhandled_error.h"
#include "window_messages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTabBar>
#include <QTabWidget>

namespace mirelo {

namespace {

// The nearest tab widget that holds `widget`, or none.
QTabWidget* holding_tab_widget(QWidget* widget) {
    for (QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(up)) {
            return tabs;
        }
    }
    return nullptr;
}

// The tab widgets on `page` that belong to it, not to a tab widget further down.
std::vector<QTabWidget*> nested_tab_widgets(QTabWidget& owner, QWidget* page) {
    std::vector<QTabWidget*> nested;
    for (QTabWidget* candidate : page->findChildren<QTabWidget*>()) {
        if (holding_tab_widget(candidate) == &owner && candidate->count() > 0) {
            nested.push_back(candidate);
        }
    }
    return nested;
}

void collect_stops(QTabWidget& tabs, const TabStop& above, std::vector<TabStop>& stops) {
    for (int i = 0; i < tabs.count(); ++i) {
        TabStop here = above;
        here.emplace_back(&tabs, i);
        const std::vector<QTabWidget*> nested = nested_tab_widgets(tabs, tabs.widget(i));
        if (nested.empty()) {
            stops.push_back(here);
        }
        for (QTabWidget* inner : nested) {
            collect_stops(*inner, here, stops);
        }
    }
}

bool is_shown(const TabStop& stop) {
    for (const auto& [tabs, index] : stop) {
        if (tabs->currentIndex() != index) {
            return false;
        }
    }
    return true;
}

// The stop shown now: of those whose tabs are all current, the one whose innermost tab widget holds the
// focus, else the first.
int shown_stop(const std::vector<TabStop>& stops) {
    int first = -1;
    QWidget* focus = QApplication::focusWidget();
    for (int i = 0; i < int(stops.size()); ++i) {
        if (!is_shown(stops[i])) {
            continue;
        }
        QTabWidget* innermost = stops[i].back().first;
        if (focus != nullptr && (focus == innermost || innermost->isAncestorOf(focus))) {
            return i;
        }
        if (first < 0) {
            first = i;
        }
    }
    return first;
}

QKeySequence key_of(const char* text) {
    return QKeySequence(QString::fromLatin1(text), QKeySequence::PortableText);
}

// Watches the key presses of the whole application for those of one window.
class TabKeys : public QObject {
public:
    TabKeys(QWidget* window, std::function<QTabWidget*()> top)
        : QObject(window), window_(window), top_(std::move(top)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->window() != window_) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Tab arrives as Backtab with Shift held.
        const int code = key->key() == Qt::Key_Backtab ? int(Qt::Key_Tab) : key->key();
        const int step = tab_key_step(QKeySequence(int(key->modifiers()) | code));
        if (step == 0) {
            return false;
        }
        // The override is taken, so that no control and no shortcut claims the key; the press then moves.
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            guarded([&] {
                if (QTabWidget* tabs = top_()) {
                    step_tab(*tabs, step);
                }
            });
        }
        return true;
    }

private:
    QWidget* window_;
    std::function<QTabWidget*()> top_;
};

} // namespace

std::vector<TabStop> tab_stops(QTabWidget& top) {
    std::vector<TabStop> stops;
    collect_stops(top, {}, stops);
    return stops;
}

TabStop step_tab(QTabWidget& top, int step) {
    const std::vector<TabStop> stops = tab_stops(top);
    if (stops.empty()) {
        return {};
    }
    const int count = int(stops.size());
    const int now = shown_stop(stops);
    // From nowhere (no stop fully shown), the first step forward goes to the first stop.
    const int from = now < 0 ? (step > 0 ? -1 : 0) : now;
    const int next = ((from + step) % count + count) % count;
    const TabStop& stop = stops[std::size_t(next)];
    // The focus leaves the page first: a tab widget that changes its page while the focus is on it gives
    // the focus to the new page, which would keep it.
    top.tabBar()->setFocus(Qt::TabFocusReason);
    for (const auto& [tabs, index] : stop) {
        tabs->setCurrentIndex(index);
    }
    stop.back().first->tabBar()->setFocus(Qt::TabFocusReason);
    return stop;
}

int tab_key_step(const QKeySequence& key) {
    for (const char* next : {KEY_NEXT_TAB, KEY_NEXT_TAB_2}) {
        if (key == key_of(next)) {
            return 1;
        }
    }
    for (const char* previous : {KEY_PREVIOUS_TAB, KEY_PREVIOUS_TAB_2}) {
        if (key == key_of(previous)) {
            return -1;
        }
    }
    return 0;
}

void add_tab_keys(QWidget* window, std::function<QTabWidget*()> top) {
    new TabKeys(window, std::move(top));
}

} // namespace mirelo
