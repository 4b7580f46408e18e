// The pages for people who use a screen reader, the keyboard only, a dark desktop theme or who do not tell
// colours apart: the accessible names and edit-state cues of the controls of every demo page, the order
// in which Tab visits them, the contrast of the state colours in a light and a dark palette, and the
// tool tips and icons that say a tab's state in words.
#include "definitions/module.h"
#include "app/palette.h"
#include "gallery_values.h"
#include "tabbar/tabbar.h"
#include "tabbar/tabbar_access.h"
#include "tabbar/tabbar_capitems.h"
#include "tabbar/tabbar_clickitems.h"
#include "tabbar/toggleswitch.h"
#include "tabbar_test_support.h"

#include "support/test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace mirelo;
using namespace mirelo::testing;

namespace {

void add_variant_rows() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("dfvn");
    for (const Variant& v : demo_variants(test::source_path(QStringLiteral("modules")))) {
        QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(v.device, v.name)))
            << v.device << v.name << v.dfvn;
    }
}

// The pages of a demo variant with the gallery's values (good, edited later, faulty), in a shown window.
struct DemoPages {
    DemoPages(const QString& device, const QString& variant, const QString& dfvn)
        : module(test::source_path(QStringLiteral("modules")), QStringLiteral("t"), QStringLiteral("t")) {
        module.get_module_basic(device);
        module.device_variant = variant;
        module.device_dfvn = dfvn;
        module.get_module_full();
        fill_gallery_values(module);
        tabs = new DynamicTabBar(&window);
        tabs->set_page_yield([] {});
        std::vector<Group*> groups;
        for (const auto& group : module.groups) {
            groups.push_back(group.get());
        }
        add_group_pages(*tabs, groups);
        window.resize(1100, 800);
        tabs->resize(window.size());
        window.show();
    }
    Module module;
    QWidget window;
    DynamicTabBar* tabs = nullptr;
};

WidgetBaseItem* item_of(QWidget* control) {
    for (QWidget* up = control; up != nullptr; up = up->parentWidget()) {
        if (auto* item = qobject_cast<WidgetBaseItem*>(up)) {
            return item;
        }
    }
    return nullptr;
}

// Every interface below `root`, by its children, as a screen reader walks them.
void walk(QAccessibleInterface* iface, QSet<QObject*>& seen, std::vector<QAccessibleInterface*>& out) {
    if (iface == nullptr || !iface->isValid() || seen.contains(iface->object())) {
        return;
    }
    seen.insert(iface->object());
    out.push_back(iface);
    for (int i = 0; i < iface->childCount(); ++i) {
        walk(iface->child(i), seen, out);
    }
}

// A control on a page that takes the focus (not the list of a drop-down box, which is a popup's).
bool is_page_control(QWidget* widget) {
    const WidgetBaseItem* item = item_of(widget);
    return widget->focusPolicy() != Qt::NoFocus && item != nullptr && widget->window() == item->window();
}

QString describe(QWidget* widget) {
    return QStringLiteral("%1 '%2'").arg(QString::fromLatin1(widget->metaObject()->className()),
                                         widget->accessibleName());
}

// What a user expects Tab to visit on the shown page: its items in the order the page places them
// (rows, then columns), the usable controls of an item from top to bottom and left to right, and in a
// nested tab widget its tab bar and then its shown page.
bool before_on_screen(QWidget* a, QWidget* b, QWidget* item) {
    const QRect ra(a->mapTo(item, QPoint(0, 0)), a->size());
    const QRect rb(b->mapTo(item, QPoint(0, 0)), b->size());
    if (ra.center().y() < rb.top()) {
        return true;
    }
    if (rb.center().y() < ra.top()) {
        return false;
    }
    return ra.left() < rb.left();
}

bool takes_tab(QWidget* widget, QWidget* window) {
    auto* entry = qobject_cast<QLineEdit*>(widget);
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(window) &&
           !(entry != nullptr && entry->isReadOnly());
}

void expected_order(DynamicTabPage& page, QWidget* window, QStringList& out) {
    for (QWidget* widget : page.widget_items()) {
        if (auto* nested = qobject_cast<DynamicTabBar*>(widget)) {
            out << describe(nested->tabBar());
            if (auto* shown = qobject_cast<DynamicTabPage*>(nested->currentWidget())) {
                expected_order(*shown, window, out);
            }
            continue;
        }
        std::vector<QWidget*> controls;
        for (QWidget* child : widget->findChildren<QWidget*>()) {
            // A row of choices or the bits of an element are one stop: Tab enters a row of choices at its
            // checked button and the bits at the first; the arrow keys move within.
            auto* button = qobject_cast<QAbstractButton*>(child);
            QButtonGroup* group = button != nullptr ? button->group() : nullptr;
            QAbstractButton* row_stop = nullptr;
            if (group != nullptr) {
                row_stop = group->exclusive() && group->checkedButton() != nullptr ? group->checkedButton()
                                                                                   : group->buttons().front();
            }
            const bool other_choice = row_stop != nullptr && row_stop != button;
            if (takes_tab(child, window) && !other_choice) {
                controls.push_back(child);
            }
        }
        std::stable_sort(controls.begin(), controls.end(),
                         [&](QWidget* a, QWidget* b) { return before_on_screen(a, b, widget); });
        for (QWidget* control : controls) {
            out << describe(control);
        }
    }
}

// The colour of text drawn on `background`: the pixel inside `area` that stands out most from it.
QColor text_colour_in(const QImage& image, const QRect& area, const QColor& background) {
    QColor best = background;
    double most = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const double ratio = contrast_ratio(pixel, background);
            if (ratio > most) {
                most = ratio;
                best = pixel;
            }
        }
    }
    return best;
}

WidgetRow page_row(const QString& type, const QString& label, const QStringList& texts,
                   const std::optional<QStringList>& map = std::nullopt) {
    WidgetRow r;
    r.widget = type;
    r.label = label;
    r.value_original = values(texts);
    r.value_current = values(texts);
    r.callback = [](const std::optional<QString>&, int) {
    };
    r.map = map;
    return r;
}

} // namespace

class TstPageAccess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void names_and_cues_data() { add_variant_rows(); }
    void names_and_cues();
    void tab_order_follows_layout_data() { add_variant_rows(); }
    void tab_order_follows_layout();
    void tab_cues_in_words_data();
    void tab_cues_in_words();
    void colours_readable_data();
    void colours_readable();
    void cleanup();
};

void TstPageAccess::cleanup() {
    QApplication::setPalette(QApplication::style()->standardPalette());
}

// Walking the accessibility tree of every page reaches every control that takes the focus, and each
// has a name that holds its widget's label (and the element's number in an array). A changed and a faulty
// element say so in their descriptions, the faulty one with its reason in its tool tip, and the words
// follow the state: after a write's refresh nothing says "changed" any more.
void TstPageAccess::names_and_cues() {
    QFETCH(QString, device);
    QFETCH(QString, variant);
    QFETCH(QString, dfvn);
    DemoPages pages(device, variant, dfvn);
    QVERIFY(QTest::qWaitForWindowExposed(&pages.window));
    edit_gallery_pages(*pages.tabs);

    QSet<QObject*> seen;
    std::vector<QAccessibleInterface*> interfaces;
    walk(QAccessible::queryAccessibleInterface(&pages.window), seen, interfaces);

    QSet<QWidget*> named;
    int changed = 0;
    int errors = 0;
    for (QAccessibleInterface* iface : interfaces) {
        auto* widget = qobject_cast<QWidget*>(iface->object());
        if (widget == nullptr || !is_page_control(widget)) {
            continue;
        }
        const WidgetBaseItem* item = item_of(widget);
        const QString name = iface->text(QAccessible::Name);
        const QString description = iface->text(QAccessible::Description);
        QVERIFY2(name.contains(item->label->text()),
                 qPrintable(describe(widget) + QStringLiteral(" in ") + item->label->text() +
                            QStringLiteral(": ") + name));
        if (item->element_count() > 1) {
            QVERIFY2(name.contains(QRegularExpression(QRegularExpression::escape(item->label->text()) +
                                                      QStringLiteral(" [0-9]+"))),
                     qPrintable(name));
        }
        const QString look = look_of(widget);
        if (description.startsWith(QLatin1String("changed"))) {
            ++changed;
        }
        if (description.startsWith(QLatin1String("error: "))) {
            ++errors;
            const QString reason = description.section(QLatin1Char('\n'), 0, 0).mid(7);
            QVERIFY2(widget->toolTip().contains(QLatin1String("Error: ") + reason),
                     qPrintable(widget->toolTip()));
        }
        // The words say what the colour says.
        if (look == QLatin1String("error")) {
            QVERIFY2(description.startsWith(QLatin1String("error: ")), qPrintable(name + ": " + description));
        } else if (look == QLatin1String("changed")) {
            QVERIFY2(description.startsWith(QLatin1String("changed")), qPrintable(name + ": " + description));
        }
        named.insert(widget);
    }
    QVERIFY(changed > 0);
    QVERIFY(errors > 0);
    for (QWidget* widget : pages.window.findChildren<QWidget*>()) {
        if (is_page_control(widget)) {
            QVERIFY2(named.contains(widget), qPrintable(describe(widget)));
        }
    }

    // A successful write: the model takes the values as the device's, then the pages compare again.
    for (const auto& group : pages.module.groups) {
        for (const auto& config : group->config_items) {
            for (const auto& widget : config->widgets) {
                *widget->value_original = *widget->value_current;
            }
        }
    }
    for (DynamicTabPage* page : pages.tabs->pages()) {
        page->commit_changes();
    }
    for (QWidget* widget : named) {
        QVERIFY2(!widget->accessibleDescription().startsWith(QLatin1String("changed")),
                 qPrintable(describe(widget)));
        QVERIFY2(!widget->toolTip().contains(QLatin1String(PAGE_TIP_CHANGED)), qPrintable(describe(widget)));
    }
}

// Pressing Tab from a page's tab bar visits the usable controls of the page in its layout order, each
// once, read-only entries not at all; in a nested tab widget its tab bar and then its shown page come in
// the place of the nested widget.
void TstPageAccess::tab_order_follows_layout() {
    QFETCH(QString, device);
    QFETCH(QString, variant);
    QFETCH(QString, dfvn);
    DemoPages pages(device, variant, dfvn);
    QApplication::setActiveWindow(&pages.window);
    QVERIFY(QTest::qWaitForWindowActive(&pages.window));

    int pages_walked = 0;
    for (int index = 0; index < pages.tabs->count(); ++index) {
        pages.tabs->setCurrentIndex(index);
        auto* page = qobject_cast<DynamicTabPage*>(pages.tabs->widget(index));
        QStringList expected;
        expected_order(*page, &pages.window, expected);

        pages.tabs->tabBar()->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), pages.tabs->tabBar());
        // Until the focus leaves the page or comes round to a control it has visited.
        QStringList visited;
        QSet<QWidget*> seen;
        for (int step = 0; step < expected.size() + 5; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            if (focus == nullptr || !page->isAncestorOf(focus) || seen.contains(focus)) {
                break;
            }
            seen.insert(focus);
            visited << describe(focus);
        }
        QCOMPARE(visited, expected);
        ++pages_walked;
    }
    QVERIFY(pages_walked > 1);
}

// A tab says in words and by an icon what its colour says: its tool tip counts the changed and faulty
// elements of its page (nested pages included, each element once however many of its controls are
// coloured), and the words follow every edit.
void TstPageAccess::tab_cues_in_words_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("inner_tip");
    QTest::addColumn<QString>("outer_tip");
    QTest::newRow("as built") << ""
                              << "1 error"
                              << "2 errors";
    QTest::newRow("name edited") << "name"
                                 << "1 changed, 1 error"
                                 << "1 changed, 2 errors";
    QTest::newRow("choice made") << "choice"
                                 << "1 changed"
                                 << "1 changed, 1 error";
    QTest::newRow("name and choice") << "name choice"
                                     << "2 changed"
                                     << "2 changed, 1 error";
}

void TstPageAccess::tab_cues_in_words() {
    QFETCH(QString, edit);
    QFETCH(QString, inner_tip);
    QFETCH(QString, outer_tip);

    QWidget window;
    auto* tabs = new DynamicTabBar(&window);
    tabs->set_page_yield([] {});
    const QStringList choices{QStringLiteral("Low"), QStringLiteral("High")};
    // The outer page: a nested tab widget and a faulty combo box element.
    tabs->add_dynamic_tab(
        QStringLiteral("Outer"), QStringLiteral("Outer"),
        {page_row(QStringLiteral("TABBAR"), QStringLiteral("Nested"), {}),
         page_row(QStringLiteral("COMBOBOX"), QStringLiteral("Band"), {QStringLiteral("Odd")}, choices)},
        {});
    auto* nested = tabs->pages().front()->findChild<NewTabBar*>();
    QVERIFY(nested != nullptr);
    // The inner page: a text entry and a row of choices whose value is none of them.
    nested->add_dynamic_tab(
        QStringLiteral("Inner"), QStringLiteral("Inner"),
        {page_row(QStringLiteral("LINEEDIT"), QStringLiteral("Name"), {QStringLiteral("a")}),
         page_row(QStringLiteral("SELECT"), QStringLiteral("Level"), {QStringLiteral("Odd")}, choices)},
        {});
    window.resize(700, 400);
    tabs->resize(window.size());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    nested->setCurrentIndex(0);

    auto* inner = nested->pages().front();
    if (edit.contains(QLatin1String("name"))) {
        retype(inner->findChild<QLineEdit*>(), QStringLiteral("b"));
    }
    if (edit.contains(QLatin1String("choice"))) {
        click_centre(inner->findChildren<QRadioButton*>().back());
    }
    QCOMPARE(nested->tabToolTip(0), inner_tip);
    QCOMPARE(tabs->tabToolTip(0), outer_tip);
    // The icon beside each title: the error sign while an error remains, the pencil for changes only.
    const QImage error_icon = edit_state_icon({0, 1}).pixmap(16).toImage();
    const QImage changed_icon = edit_state_icon({1, 0}).pixmap(16).toImage();
    QVERIFY(error_icon != changed_icon);
    QCOMPARE(nested->tabIcon(0).pixmap(16).toImage(),
             inner_tip.contains(QLatin1String("error")) ? error_icon : changed_icon);
    QCOMPARE(tabs->tabIcon(0).pixmap(16).toImage(), error_icon);
    // The faulty elements carry their reason in their tool tips.
    QVERIFY2(
        tabs->pages().front()->findChild<QComboBox*>()->toolTip().contains(QLatin1String("Error: 'Odd'")),
        qPrintable(tabs->pages().front()->findChild<QComboBox*>()->toolTip()));
}

// Text on every coloured background of the pages reads in a light and in a dark palette: the contrast
// ratio of text and background is at least 4.5 for the controls with the changed, error and read-only
// sheets, the toggle switch's label on its track, and the tabs of each state.
void TstPageAccess::colours_readable_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("sheet");
    const QStringList controls{QStringLiteral("QLineEdit"),     QStringLiteral("QCheckBox"),
                               QStringLiteral("QRadioButton"),  QStringLiteral("QComboBox"),
                               QStringLiteral("button toggle"), QStringLiteral("switch")};
    for (const bool dark : {false, true}) {
        const char* look = dark ? "dark" : "light";
        for (const QString& control : controls) {
            for (const char* sheet : {"plain", "changed", "error"}) {
                QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(look, control, sheet)))
                    << dark << control << QString::fromLatin1(sheet);
            }
        }
        QTest::newRow(qPrintable(QStringLiteral("%1 read-only entry").arg(look)))
            << dark << QStringLiteral("QLineEdit") << QStringLiteral("read-only");
        QTest::newRow(qPrintable(QStringLiteral("%1 checked switch").arg(look)))
            << dark << QStringLiteral("checked switch") << QStringLiteral("plain");
        for (const char* state : {"unchanged", "changed", "error"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 tabs %2").arg(look, state)))
                << dark << QStringLiteral("tabs") << QString::fromLatin1(state);
        }
    }
}

void TstPageAccess::colours_readable() {
    QFETCH(bool, dark);
    QFETCH(QString, control);
    QFETCH(QString, sheet);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(dark ? dark_palette() : QApplication::style()->standardPalette());
    const double least = 4.5;

    QWidget window;
    if (control == QLatin1String("tabs")) {
        auto* bar = new TabBarColour(&window);
        bar->addTab(QStringLiteral("Selected WWW"));
        bar->addTab(QStringLiteral("Other WWW"));
        const TabColours colours = sheet == QLatin1String("changed") ? TAB_COLOURS_CHANGED
                                   : sheet == QLatin1String("error") ? TAB_COLOURS_ERROR
                                                                     : TAB_COLOURS_UNCHANGED;
        for (int i = 0; i < 2; ++i) {
            bar->colorTab(i, QString::fromLatin1(colours.selected), QString::fromLatin1(colours.unselected));
        }
        bar->resize(bar->sizeHint());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = bar->grab().toImage();
        for (int i = 0; i < 2; ++i) {
            const QRect tab = bar->tabRect(i);
            // Inside the border, beside the text: the tab's background.
            const QColor background = image.pixelColor(tab.left() + 3, tab.center().y());
            const QColor text = text_colour_in(image, tab.adjusted(9, 4, -9, -4), background);
            QVERIFY2(
                contrast_ratio(text, background) >= least,
                qPrintable(QStringLiteral("tab %1: %2 on %3").arg(i).arg(text.name(), background.name())));
        }
        return;
    }

    QWidget* widget = nullptr;
    ToggleSwitch* toggle_switch = nullptr;
    if (control == QLatin1String("QLineEdit")) {
        auto* entry = new QLineEdit(QStringLiteral("text"), &window);
        entry->setReadOnly(sheet == QLatin1String("read-only"));
        widget = entry;
    } else if (control == QLatin1String("QCheckBox")) {
        widget = new QCheckBox(QStringLiteral("on"), &window);
    } else if (control == QLatin1String("QRadioButton")) {
        widget = new QRadioButton(QStringLiteral("High"), &window);
    } else if (control == QLatin1String("QComboBox")) {
        auto* box = new QComboBox(&window);
        box->addItem(QStringLiteral("High"));
        widget = box;
    } else if (control == QLatin1String("button toggle")) {
        widget = new CheckableQPushButton(QStringLiteral("on"), &window);
    } else {
        toggle_switch = new ToggleSwitch(QStringLiteral("on"), &window);
        toggle_switch->setChecked(control == QLatin1String("checked switch"));
        widget = toggle_switch;
    }
    const char* rule = sheet == QLatin1String("changed")     ? STYLE_CHANGED_RULE
                       : sheet == QLatin1String("error")     ? STYLE_ERROR_RULE
                       : sheet == QLatin1String("read-only") ? STYLE_READONLY_RULE
                                                             : nullptr;
    if (rule != nullptr) {
        apply_style_sheet(widget, style_sheet_for(widget, rule));
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The text is painted in the widget's foreground role on its background role, as the sheet sets them;
    // the switch's text is its label's, on the label's sheet or else on the track and the window round it.
    QWidget* text_widget = toggle_switch != nullptr ? static_cast<QWidget*>(toggle_switch->label()) : widget;
    text_widget->ensurePolished();
    const QColor text = text_widget->palette().color(text_widget->foregroundRole());
    std::vector<QColor> backgrounds{text_widget->palette().color(text_widget->backgroundRole())};
    if (toggle_switch != nullptr && rule == nullptr) {
        backgrounds = {toggle_switch->track_colour(), window.palette().color(QPalette::Window)};
    }
    for (const QColor& background : backgrounds) {
        QVERIFY2(contrast_ratio(text, background) >= least,
                 qPrintable(QStringLiteral("%1 on %2: %3")
                                .arg(text.name(), background.name())
                                .arg(contrast_ratio(text, background))));
    }
}

QTEST_MAIN(TstPageAccess)
#include "tst_page_access.moc"
