/*
 * Turns the model's groups into tabbed pages. group_widget_rows flattens a group's widgets into
 * WidgetRows sorted by order. add_group_page picks the tab widget for the group, either the top
 * one or the nested one of its parent group, and add_dynamic_tab builds a DynamicTabPage there.
 * The page's constructor looks up each row's keyword in TAB_WIDGETS, creates the item and places
 * it in columns or a grid, then yields to pending events. TabBarColour paints each tab's shape
 * with the style sheet of a hidden per-tab proxy, so tabs can differ in colour.
 */
#include "tabbar/tabbar.h"

#include "app/errors.h"
#include "app/logging.h"
#include "app/text_format.h"
#include "tabbar/tabbar_access.h"
#include "tabbar/tabbar_bititems.h"
#include "tabbar/tabbar_capitems.h"
#include "tabbar/tabbar_clickitems.h"
#include "tabbar/tabbar_textitems.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <type_traits>

namespace mirelo {

namespace {

// Hands the row's eight fields and the page, as parent, to the item's constructor. Only
// WidgetBaseItem kinds get the separators and describe_controls afterwards; NewTabBar is a
// DynamicTabBar, so the if constexpr skips both for it.
template <typename Item> QWidget* create_item(const WidgetRow& row, DynamicTabPage* page) {
    auto* item = new Item(row.label, row.value_original, row.value_current, row.callback, row.map, row.help,
                          row.flags, row.order, page);
    if constexpr (std::is_base_of_v<WidgetBaseItem, Item>) {
        item->value_separators = row.separators;
        describe_controls(*item);
    }
    return item;
}

// NONE: the page skips such rows before it gets here; NoItem is no widget and shows nothing.
QWidget* create_nothing(const WidgetRow&, DynamicTabPage*) {
    return nullptr;
}

} // namespace

// The page constructor skips NONE rows before any lookup, so its entry is reached only by a caller
// that looks NONE up directly.
const std::array<TabWidgetType, 10> TAB_WIDGETS = {{
    {WIDGET_TYPE_LINEEDIT, &create_item<TextItem>},
    {WIDGET_TYPE_CHECKBOX, &create_item<CheckItem>},
    {WIDGET_TYPE_SELECT, &create_item<SelectItem>},
    {WIDGET_TYPE_COMBOBOX, &create_item<ComboItem>},
    {WIDGET_TYPE_CAPMSG, &create_item<CapMsgItem>},
    {WIDGET_TYPE_CAPONLY, &create_item<CapOnlyItem>},
    {WIDGET_TYPE_DECBITS, &create_item<DecimalBitsItem>},
    {WIDGET_TYPE_HEXBITS, &create_item<HexBitsItem>},
    {WIDGET_TYPE_TABBAR, &create_item<NewTabBar>},
    {WIDGET_TYPE_NONE, &create_nothing},
}};

// Linear, case-sensitive search that returns the first matching entry; entries with a null keyword
// are passed over. The pointer refers into the static table, so it stays valid for the program's
// lifetime.
const TabWidgetType* find_tab_widget(const QString& keyword) {
    for (const TabWidgetType& type : TAB_WIDGETS) {
        if (type.keyword != nullptr && keyword == QLatin1String(type.keyword)) {
            return &type;
        }
    }
    return nullptr;
}

// The separators start empty; group_widget_rows fills them in from the widget's config item.
WidgetRow make_widget_row(const WidgetItem& widget) {
    return WidgetRow{widget.widget,   widget.label, widget.value_original, widget.value_current,
                     widget.callback, widget.map,   widget.help,           widget.flags,
                     widget.order,    QStringList()};
}

// Every widget of one config item gets that item's separators. The stable sort keeps definition
// order among equal orders: orders 5, 0, 5 come out as the 0, then the first 5, then the second 5.
std::vector<WidgetRow> group_widget_rows(const Group& group) {
    std::vector<WidgetRow> rows;
    for (const auto& item : group.config_items) {
        const QStringList separators = item->element_separators();
        for (const auto& widget : item->widgets) {
            rows.push_back(make_widget_row(*widget));
            rows.back().separators = separators;
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const WidgetRow& a, const WidgetRow& b) { return a.order < b.order; });
    return rows;
}

DynamicTabPage* add_group_page(DynamicTabBar& top, Group& group, const std::vector<Group*>& groups) {
    logging::trace(QString::fromUtf8(TABBAR_ADDING_TAB), group.label);
    for (const auto& item : group.config_items) {
        for (const auto& widget : item->widgets) {
            logging::trace(QString::fromUtf8(TABBAR_APPENDING_WIDGET), widget->label);
        }
    }
    // A parent group must already have its page, and so its tabbar, when this group is added. A
    // missing parent and a parent without a DynamicTabBar both leave tabs null and drop the group.
    DynamicTabBar* tabs = &top;
    if (group.parent) {
        const auto parent = std::find_if(groups.begin(), groups.end(),
                                         [&](const Group* g) { return g->label == group.parent; });
        tabs = parent == groups.end() ? nullptr : qobject_cast<DynamicTabBar*>((*parent)->tabbar.data());
        if (tabs == nullptr) {
            logging::error(QString::fromUtf8(TABBAR_NO_PARENT), group.label);
            return nullptr;
        }
        logging::debug(QString::fromUtf8(TABBAR_FOUND_PARENT), (*parent)->label, group.label);
    }
    // A ModuleConfigError from the page's constructor is not caught here, so it also leaves
    // add_group_pages and the groups after this one get no page.
    const int index = tabs->add_dynamic_tab(group.name, group.label, group_widget_rows(group), group.flags);
    auto* page = qobject_cast<DynamicTabPage*>(tabs->widget(index));
    // findChild searches the whole page, not only direct children, and takes the first NewTabBar
    // it meets. It yields null when the page has none, which overwrites any earlier tabbar.
    group.tabbar = page->findChild<NewTabBar*>();
    return page;
}

void add_group_pages(DynamicTabBar& top, const std::vector<Group*>& groups) {
    // Groups are added in the given order, so each parent group has to come before its children in
    // the list.
    for (Group* group : groups) {
        add_group_page(top, *group, groups);
    }
}

// ---- TabBarColour ----

namespace {

// The tab bar sheet of a dark palette: unchanged tabs in the palette's colours (the selected one in the
// page's), no text colour, so that the painting can give each tab its own.
QString dark_qtabbar_stylesheet(const QString& selected, const QString& unselected) {
    // %1 is the border colour, %2 the selected tab's background and %3 the background of the other
    // tabs.
    return QStringLiteral(
               "QTabBar::tab { background: palette(base); border-width: 1px; border-style: solid; "
               "border-color: %1; padding-left: 8px; padding-right: 8px; margin-left: 0px; "
               "margin-right: 0px; }"
               "QTabBar::tab:selected { background: %2; border-bottom-color: %2; margin-top: 0px; }"
               "QTabBar::tab:!selected { background: %3; border-bottom-color: %1; margin-top: 2px; }")
        .arg(QString::fromLatin1(TAB_COLOUR_BORDER), selected, unselected);
}

bool is_unchanged_look(const QString& selected, const QString& unselected) {
    return selected == QLatin1String(TAB_COLOUR_UNCHANGED_SELECTED) &&
           unselected == QLatin1String(TAB_COLOUR_UNCHANGED_UNSELECTED);
}

} // namespace

// Whether the palette is dark is decided once, here; a later palette change does not switch the
// look. The bar's own sheet uses the unchanged colours, and untinted tabs are drawn with it.
TabBarColour::TabBarColour(QWidget* parent) : QTabBar(parent), dark_look_(is_dark_palette(palette())) {
    setStyleSheet(tab_sheet(QString::fromLatin1(TAB_COLOUR_UNCHANGED_SELECTED),
                            QString::fromLatin1(TAB_COLOUR_UNCHANGED_UNSELECTED)));
}

TabBarColour::~TabBarColour() = default;

QString TabBarColour::tab_sheet(const QString& selected, const QString& unselected) const {
    // A light palette uses the shared sheet as given. A dark one maps the unchanged pair onto
    // palette roles, so untinted tabs follow the palette, and keeps any other pair as given.
    if (!dark_look_) {
        return make_qtabbar_stylesheet(selected, unselected);
    }
    if (is_unchanged_look(selected, unselected)) {
        return dark_qtabbar_stylesheet(QStringLiteral("palette(window)"), QStringLiteral("palette(base)"));
    }
    return dark_qtabbar_stylesheet(selected, unselected);
}

void TabBarColour::colorTab(int index, const QString& selected, const QString& unselected) {
    if (index < 0 || index >= count()) {
        return;
    }
    // Proxies are created lazily, keyed by tab index, and owned through unique_ptr with no Qt
    // parent. Each gets this bar's palette so that palette(...) in its sheet resolves to the same
    // colours.
    std::unique_ptr<QTabBar>& proxy = proxies_[index];
    if (!proxy) {
        proxy = std::make_unique<QTabBar>(); // never shown: it only carries the tab's style sheet
        proxy->setPalette(palette());
    }
    proxy->setStyleSheet(tab_sheet(selected, unselected));
    // Recorded for paintEvent: only tabs given a colour pair other than the unchanged one get the
    // dark text on a dark palette.
    state_coloured_[index] = !is_unchanged_look(selected, unselected);
    update();
}

QString TabBarColour::tab_style_sheet(int index) const {
    const auto found = proxies_.find(index);
    // Empty for a tab that was never coloured, since only colorTab creates a proxy.
    return found == proxies_.end() ? QString() : found->second->styleSheet();
}

// Only the shape borrows the proxy as its widget, so its style sheet applies. The label is always
// drawn against this bar.
void TabBarColour::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        const auto proxy = proxies_.find(i);
        const QWidget* shape_widget = proxy == proxies_.end() ? this : proxy->second.get();
        style()->drawControl(QStyle::CE_TabBarTabShape, &option, &painter, shape_widget);
        if (dark_look_) {
            // Light text on the palette's dark tabs, dark text on the light colours of changed and
            // faulty pages.
            const auto coloured = state_coloured_.find(i);
            if (coloured != state_coloured_.end() && coloured->second) {
                option.palette.setColor(QPalette::WindowText, QColor(QLatin1String(TAB_COLOUR_TEXT)));
            }
        }
        style()->drawControl(QStyle::CE_TabBarTabLabel, &option, &painter, this);
    }
}

// ---- DynamicTabBar ----

void DynamicTabBar::yield_to_events() {
    // Sleeps first, then runs the pending events once.
    QThread::msleep(PAGE_YIELD_MS);
    QCoreApplication::processEvents();
}

// state_ reports to the parent only when the parent is a TabStateParent; otherwise the cast yields
// null. colour_bar_ is made before state_, following the member declaration order, and setTabBar
// installs it in place of the default bar.
DynamicTabBar::DynamicTabBar(QWidget* parent)
    : QTabWidget(parent), colour_bar_(new TabBarColour(this)),
      state_(this, dynamic_cast<TabStateParent*>(parent), this),
      page_yield_(&DynamicTabBar::yield_to_events) {
    setTabBar(colour_bar_);
}

int DynamicTabBar::add_dynamic_tab(const QString& tab_label, const std::optional<QString>& group_label,
                                   const std::vector<WidgetRow>& rows, const QStringList& group_flags) {
    // The page's constructor has already built its items and yielded to events before the tab
    // exists.
    auto* page = new DynamicTabPage(this, group_label.value_or(QString::fromUtf8(GROUP_LABEL_DEFAULT)), rows,
                                    group_flags);
    // The colour, focus order and tab cue all need the tab's index, so they come after addTab.
    const int index = addTab(page, tab_label);
    page->refresh_colour(index);
    order_page_focus(*this, index);
    refresh_tab_cue(*page);
    return index;
}

void DynamicTabBar::colorTab(int index, const QString& selected, const QString& unselected) {
    colour_bar_->colorTab(index, selected, unselected);
}

void DynamicTabBar::colour_tab(const TabEntry& entry, const TabColours& colours) {
    state_.colour_tab(entry, colours);
}

int DynamicTabBar::position_of(const QWidget* child) const {
    // QTabWidget::indexOf takes a non-const pointer; the cast only lets this const method call it.
    // It returns -1 for a widget that is not one of the tabs.
    return indexOf(const_cast<QWidget*>(child));
}

std::vector<DynamicTabPage*> DynamicTabBar::pages() const {
    std::vector<DynamicTabPage*> result;
    for (int i = 0; i < count(); ++i) {
        // Tabs that are not DynamicTabPages are left out of the list.
        if (auto* page = qobject_cast<DynamicTabPage*>(widget(i))) {
            result.push_back(page);
        }
    }
    return result;
}

// ---- PageScrollArea ----

PageScrollArea::PageScrollArea(QWidget* contents, QWidget* parent) : QScrollArea(parent) {
    // The scroll area takes ownership of the contents widget through setWidget.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setWidget(contents);
    // Not a stop of its own on the way through the page: the focus moves from control to control, and
    // the area brings the one that takes it into view.
    setFocusPolicy(Qt::NoFocus);
    // The page shows through: the area paints nothing of its own.
    viewport()->setAutoFillBackground(false);
    contents->setAutoFillBackground(false);
    contents->installEventFilter(this);
}

bool PageScrollArea::eventFilter(QObject* watched, QEvent* event) {
    // A layout request on the contents makes the area announce a new size hint, so the layouts
    // above ask again. The event still goes on to QScrollArea.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}

QSize PageScrollArea::sizeHint() const {
    // QScrollArea bounds its wish to a few dozen lines; a page asks for all of its contents.
    const int frame = 2 * frameWidth();
    // Example: contents wishing 300×400 inside a 1-pixel frame give 302×402.
    return widget()->sizeHint() + QSize(frame, frame);
}

// ---- DynamicTabPage ----

DynamicTabPage::DynamicTabPage(DynamicTabBar* parent, const QString& group_label,
                               const std::vector<WidgetRow>& rows, const QStringList& group_flags)
    : QWidget(parent), state_(this, parent, nullptr), group_box_(new QGroupBox(group_label, this)) {

    // With CG_FLAG_GRID, items go by (row, column) into a grid. Otherwise each column is a
    // QVBoxLayout inside one QHBoxLayout, and the first column is made here.
    QLayout* box_layout = nullptr;
    if (group_flags.contains(QString::fromLatin1(CG_FLAG_GRID))) {
        grid_ = new QGridLayout(group_box_);
        box_layout = grid_;
    } else {
        columns_ = new QHBoxLayout(group_box_);
        box_layout = columns_;
        add_column();
    }
    logging::debug(QString::fromUtf8(TABBAR_ADDING_GROUP), group_label);
    // SetFixedSize holds the group box at its layout's size hint, so the box grows with every item
    // added.
    box_layout->setSizeConstraint(QLayout::SetFixedSize);

    int column = 0;
    int row = 0;
    QHBoxLayout* same_row = nullptr;
    for (const WidgetRow& widget_row : rows) {
        if (widget_row.widget == QLatin1String(WIDGET_TYPE_NONE)) {
            continue;
        }
        const TabWidgetType* type = find_tab_widget(widget_row.widget);
        if (type == nullptr) {
            throw ModuleConfigError(
                format(QString::fromUtf8(TABBAR_UNKNOWN_WIDGET_TYPE), widget_row.widget, widget_row.label));
        }
        // In column mode NEXTCOLUMN opens a new column layout. In grid mode it moves one grid
        // column to the right and restarts at row 0.
        if (has_flag(widget_row.flags, WG_FLAG_NEXTCOLUMN)) {
            if (columns_ != nullptr) {
                add_column();
            }
            ++column;
            row = 0;
        }
        const bool is_same_row = has_flag(widget_row.flags, WG_FLAG_SAMEROW);
        // A run of SAMEROW rows shares one QHBoxLayout at the current position. The first row
        // after the run without the flag is still placed in that layout and then closes it. With
        // rows A and B flagged and C and D not, A, B and C share one row and D starts the next.
        if (is_same_row && same_row == nullptr) {
            same_row = new QHBoxLayout();
            if (grid_ != nullptr) {
                grid_->addLayout(same_row, row, column);
            } else {
                column_->addLayout(same_row);
            }
        }
        // Items are created with the page as parent; a null item is neither kept nor placed.
        QWidget* item = type->create(widget_row, this);
        if (item != nullptr) {
            items_.push_back(item);
            place(item, same_row, row, column);
        }
        if (same_row == nullptr) {
            ++row;
        } else if (!is_same_row) {
            same_row = nullptr;
            ++row;
        }
    }
    add_scroll_area();
    // Uses the parent's yield when there is one; without a parent, or with an empty yield, the
    // default wait and event pass runs.
    if (parent != nullptr && parent->page_yield()) {
        parent->page_yield()();
    } else {
        DynamicTabBar::yield_to_events();
    }
}

void DynamicTabPage::add_scroll_area() {
    // Made once the group box holds its items: the area takes the size of its contents when it is given
    // them, and a box still empty then would leave the page's wish too small until it is shown.
    auto* contents = new QWidget;
    auto* contents_layout = new QVBoxLayout(contents);
    contents_layout->setAlignment(Qt::AlignTop);
    contents_layout->addWidget(group_box_);
    scroll_area_ = new PageScrollArea(contents, this);
    auto* page_layout = new QVBoxLayout(this);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->addWidget(scroll_area_);
}

void DynamicTabPage::add_column() {
    // column_ always points to the latest column, and place appends to it.
    column_ = new QVBoxLayout();
    column_->setAlignment(Qt::AlignTop);
    columns_->addLayout(column_);
}

void DynamicTabPage::place(QWidget* item, QHBoxLayout* same_row, int row, int column) {
    // A shared row takes precedence over the grid position, and the grid over the current column.
    if (same_row != nullptr) {
        same_row->addWidget(item);
    } else if (grid_ != nullptr) {
        grid_->addWidget(item, row, column);
    } else {
        column_->addWidget(item);
    }
}

void DynamicTabPage::set_unchanged(const TabEntry& entry) {
    // Each report, by entry or by control, updates the state first, so that refresh_tab_cue reads
    // the new state for the tool tip and icon.
    state_.set_unchanged(entry);
    refresh_tab_cue(*this);
}

void DynamicTabPage::set_changed(const TabEntry& entry) {
    state_.set_changed(entry);
    refresh_tab_cue(*this);
}

void DynamicTabPage::set_error(const TabEntry& entry) {
    state_.set_error(entry);
    refresh_tab_cue(*this);
}

void DynamicTabPage::set_unchanged(QWidget* control) {
    state_.set_unchanged(control);
    refresh_tab_cue(*this);
}

void DynamicTabPage::set_changed(QWidget* control) {
    state_.set_changed(control);
    refresh_tab_cue(*this);
}

void DynamicTabPage::set_error(QWidget* control) {
    state_.set_error(control);
    refresh_tab_cue(*this);
}

void DynamicTabPage::colour_tab(const TabEntry& entry, const TabColours& colours) {
    state_.colour_tab(entry, colours);
}

void DynamicTabPage::commit_changes() {
    // Items that are neither a WidgetBaseItem nor a DynamicTabBar are skipped. A nested tab widget
    // passes the commit down to each of its pages, recursively.
    for (QWidget* widget : items_) {
        if (auto* item = qobject_cast<WidgetBaseItem*>(widget)) {
            item->commit_changes();
        } else if (auto* nested = qobject_cast<DynamicTabBar*>(widget)) {
            for (DynamicTabPage* page : nested->pages()) {
                page->commit_changes();
            }
        }
    }
}

// ---- NewTabBar ----

NewTabBar::NewTabBar(const QString&, const ValueListPtr&, const ValueListPtr&, const WidgetItem::Callback&,
                     const std::optional<QStringList>&, const std::optional<QString>&,
                     const std::optional<QStringList>&, int, QWidget* parent)
    : DynamicTabBar(parent) {}

} // namespace mirelo
