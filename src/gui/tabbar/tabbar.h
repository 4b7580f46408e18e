// The configuration pages: one page per group with its widget items laid out in columns or a grid, held by
// tab widgets whose tabs are coloured by the edit state of their pages. The main window builds one
// top-level DynamicTabBar per shown configuration; a TABBAR widget nests another one inside a page.
#pragma once

#include "model/module_items.h"
#include "tabbar/tabbar_state.h"
#include "tabbar/tabbar_widgetitem.h"

#include <QScrollArea>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QVBoxLayout;

namespace mirelo {

class DynamicTabPage;

// What the main window hands to a page for each model widget, in the order of a widget item's first
// eight construction arguments after the type keyword.
struct WidgetRow {
    QString widget; // type keyword
    QString label;
    ValueListPtr value_original;
    ValueListPtr value_current;
    WidgetItem::Callback callback;  // empty: read-only
    std::optional<QStringList> map; // display texts, handed to the item as its range
    std::optional<QString> help;
    std::optional<QStringList> flags;
    int order = WIDGET_ORDER_DEFAULT;
    // What the widget's item parts its values with in a command (ConfigItem::element_separators): an
    // edit holding one is refused. Handed to the item after it was made.
    QStringList separators;
};

// The row of a model widget, in the field order above; the lists are the model's own.
WidgetRow make_widget_row(const WidgetItem& widget);
// The rows of all widgets of all items of a group, sorted by order; equal orders keep definition order.
std::vector<WidgetRow> group_widget_rows(const Group& group);

// A widget type keyword and how its widget item is made on a page. NONE makes nothing.
struct TabWidgetType {
    const char* keyword;
    QWidget* (*create)(const WidgetRow& row, DynamicTabPage* page);
};
extern const std::array<TabWidgetType, 10> TAB_WIDGETS;
// The entry of a keyword, or null when the keyword is not a widget type of the pages.
const TabWidgetType* find_tab_widget(const QString& keyword);

// A tab bar whose tabs each take their own background colours, through a proxy tab bar per coloured tab
// whose style sheet the painting borrows for the tab's shape.
class TabBarColour : public QTabBar, public TabColourer {
    Q_OBJECT
public:
    explicit TabBarColour(QWidget* parent = nullptr);
    ~TabBarColour() override;

    // Gives tab `index` the two colours; an index outside the present tabs does nothing.
    void colorTab(int index, const QString& selected, const QString& unselected) override;
    // The style sheet that tab `index` is painted with, empty when it has not been coloured.
    QString tab_style_sheet(int index) const;
    // Whether the tabs are drawn for a dark palette: unchanged tabs then take the palette's colours and
    // the text of each tab is chosen against its own background.
    bool dark_look() const { return dark_look_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString tab_sheet(const QString& selected, const QString& unselected) const;

    std::map<int, std::unique_ptr<QTabBar>> proxies_;
    // Tabs coloured for a changed or faulty page: their text stays dark on a dark palette.
    std::map<int, bool> state_coloured_;
    bool dark_look_ = false;
};

// A tab widget of configuration pages, with the edit state of all its pages.
class DynamicTabBar : public QTabWidget, public TabStateParent, public TabColourer {
    Q_OBJECT
public:
    // What a page does after it was built so that the window stays responsive: by default it waits
    // PAGE_YIELD_MS and lets the application process its pending events.
    using PageYield = std::function<void()>;
    static constexpr int PAGE_YIELD_MS = 10;
    static void yield_to_events();

    // `parent` receives the reports of this tab widget when it is a page; otherwise nothing does.
    explicit DynamicTabBar(QWidget* parent = nullptr);

    // Builds a page for a group and appends it as a tab; returns its index. An absent group label gives
    // GROUP_LABEL_DEFAULT. Throws ModuleConfigError for a widget type that pages do not know.
    int add_dynamic_tab(const QString& tab_label, const std::optional<QString>& group_label,
                        const std::vector<WidgetRow>& rows, const QStringList& group_flags);

    void colorTab(int index, const QString& selected, const QString& unselected) override;
    TabBarColour* colour_bar() const { return colour_bar_; }

    void set_unchanged(const TabEntry& entry) override { state_.set_unchanged(entry); }
    void set_changed(const TabEntry& entry) override { state_.set_changed(entry); }
    void set_error(const TabEntry& entry) override { state_.set_error(entry); }
    void colour_tab(const TabEntry& entry, const TabColours& colours) override;
    void refresh_colour(int index) { state_.refresh_colour(index); }
    int position_of(const QWidget* child) const override;
    int tab_count() const override { return count(); }

    const TabBarState& state() const { return state_; }
    // Every page of this tab widget, in tab order.
    std::vector<DynamicTabPage*> pages() const;

    void set_page_yield(PageYield yield) { page_yield_ = std::move(yield); }
    const PageYield& page_yield() const { return page_yield_; }

private:
    TabBarColour* colour_bar_;
    TabBarState state_;
    PageYield page_yield_;
};

// The scroll area of a page: it asks for the whole of its contents, so a page shows all of it where
// there is room, yet it may be made smaller and then scrolls; the tab bar above the page stays in view.
// Scroll bars show only while something is out of view.
class PageScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit PageScrollArea(QWidget* contents, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    // The contents grow after the area was made (items are added, nested pages appended): the area's
    // wish follows them.
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The page of one group: a group box titled with the group's label that holds the widget items, in the
// page's own scroll area. Its widget items report their controls to it; a nested tab widget reports
// itself as entry 0.
class DynamicTabPage : public QWidget, public TabStateParent, public ItemStateReceiver {
    Q_OBJECT
public:
    DynamicTabPage(DynamicTabBar* parent, const QString& group_label, const std::vector<WidgetRow>& rows,
                   const QStringList& group_flags);

    // Each report also renews the tab's tool tip and icon, which say the state in words.
    void set_unchanged(const TabEntry& entry) override;
    void set_changed(const TabEntry& entry) override;
    void set_error(const TabEntry& entry) override;
    void set_unchanged(QWidget* control) override;
    void set_changed(QWidget* control) override;
    void set_error(QWidget* control) override;
    void colour_tab(const TabEntry& entry, const TabColours& colours) override;
    void refresh_colour(int index) { state_.refresh_colour(index); }
    // A nested tab widget asks for its own position this way: the page records it as entry 0.
    int indexOf(const QWidget*) const { return 0; }
    int position_of(const QWidget* child) const override { return indexOf(child); }
    int tab_count() const override { return 0; }

    const TabBarState& state() const { return state_; }
    QGroupBox* group_box() const { return group_box_; }
    PageScrollArea* scroll_area() const { return scroll_area_; }
    bool is_grid() const { return grid_ != nullptr; }
    // The widget items in row order (NONE rows have none).
    const std::vector<QWidget*>& widget_items() const { return items_; }
    // Compares every control of every item on the page again, after a successful write; nested pages too.
    void commit_changes();

private:
    void add_scroll_area();
    void add_column();
    void place(QWidget* item, QHBoxLayout* same_row, int row, int column);

    TabBarState state_;
    QGroupBox* group_box_;
    PageScrollArea* scroll_area_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QHBoxLayout* columns_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::vector<QWidget*> items_;
};

// The nested tab widget of the widget type TABBAR; of its widget item arguments it uses only `parent`.
class NewTabBar : public DynamicTabBar {
    Q_OBJECT
public:
    NewTabBar(const QString& label, const ValueListPtr& value_original, const ValueListPtr& value_current,
              const WidgetItem::Callback& callback, const std::optional<QStringList>& range,
              const std::optional<QString>& help, const std::optional<QStringList>& flags, int order,
              QWidget* parent);
};

// Adds the page of one group, the way the main window shows a configuration: on `top` for a group
// without a parent group, otherwise on the nested tab widget of the first group in `groups` whose label
// is the parent name. When there is no such group, or it shows no nested tab widget (yet), the error is
// logged and the group gets no page; the other groups are still shown. A group whose page holds a nested
// tab widget keeps the first one as its `tabbar`. Returns the page, or null when it was dropped.
DynamicTabPage* add_group_page(DynamicTabBar& top, Group& group, const std::vector<Group*>& groups);
// add_group_page for each group, in the given order.
void add_group_pages(DynamicTabBar& top, const std::vector<Group*>& groups);

inline constexpr const char GROUP_LABEL_DEFAULT[] = "Configuration Items";
inline constexpr const char TABBAR_ADDING_GROUP[] = "Adding group {}";
inline constexpr const char TABBAR_UNKNOWN_WIDGET_TYPE[] = "unknown widget type {} for widget {}";
inline constexpr const char TABBAR_ADDING_TAB[] = "Adding tab {}";
inline constexpr const char TABBAR_APPENDING_WIDGET[] = "Appending widget {}";
inline constexpr const char TABBAR_FOUND_PARENT[] = "Found parent {} for group {}";
inline constexpr const char TABBAR_NO_PARENT[] = "No parent found for group {}";

} // namespace mirelo
