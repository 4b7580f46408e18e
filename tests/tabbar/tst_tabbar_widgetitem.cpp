// The widget item base: flag parsing (and refusal of malformed value flags), the number conversion of
// converting items with its rounding and its "not a number" box, line numbers, the colour sheets with
// their reports, and the wiring from a control's signal to value_changed and on to the model.
#include "tabbar/tabbar_widgetitem.h"

#include "app/errors.h"
#include "tabbar_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

using namespace mirelo;
using namespace mirelo::testing;

namespace {

// QString::split of an empty text gives one empty entry, so an empty flag string is turned into no
// flags at all.
QStringList split_flags(const QString& flags) {
    return flags.isEmpty() ? QStringList() : flags.split(QLatin1Char(','));
}

// A missing value is written as <missing> so optional results can be compared as plain text.
QString optional_text(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("<missing>");
}

template <typename T> QString optional_number(const std::optional<T>& value) {
    return value ? QString::number(*value) : QStringLiteral("-");
}

// All fifteen attributes in one line, in the order of ATTRIBUTE_NAMES.
QString summary(const FlagAttributes& a) {
    // Any toggle other than checkbox or push button prints as switch.
    const char* toggle = a.toggleWidget == ToggleWidget::CheckBox     ? "checkbox"
                         : a.toggleWidget == ToggleWidget::PushButton ? "button"
                                                                      : "switch";
    // input_mask is printed as it is, so an empty mask leaves two spaces between its neighbours,
    // as seen in DEFAULTS.
    return QStringList{QString::fromLatin1(toggle),           optional_number(a.start_index),
                       QString::number(a.decimal_places_gui), QString::number(a.decimal_places_cfg),
                       optional_number(a.divide_by),          optional_number(a.multiply_by),
                       optional_number(a.offset_add),         a.input_mask,
                       QString::number(a.input_len_max),      QString::number(a.pocsag_baud_max),
                       QString::number(a.label_is_bold),      QString::number(a.add_scroll),
                       QString::number(a.is_ip_address),      QString::number(a.allow_freeform),
                       QString::number(a.allow_normal)}
        .join(QLatin1Char(' '));
}

// The summary of freshly made attributes: checkbox, no index, no conversion, no mask, a length of
// 40, a baud limit of 1200 and every bare flag off.
const QString DEFAULTS = QStringLiteral("checkbox - 0 0 - - -  40 1200 0 0 0 0 0");

// An item kind with one line entry per element, enough to see the base's wiring at work.
class LineKind : public WidgetBaseItem {
public:
    // The fixed name Line is the one that malformed_flags expects in its error message.
    LineKind(ValueListPtr original, ValueListPtr current, Callback callback, QStringList flags, QWidget* page)
        : WidgetBaseItem(QStringLiteral("Line"), original, current, std::move(callback), std::nullopt, flags,
                         page) {
        for (int i = 0; i < element_count(); ++i) {
            // Each entry starts with the formatted current value; a missing value gives an empty
            // entry.
            auto* entry = new QLineEdit(format_value(current_at(i)).value_or(QString()));
            element_layout->addWidget(entry);
            entries.push_back(entry);
            // Entries are mapped only when there is a callback; without one the item is read-only
            // and its entries never reach value_changed.
            if (this->callback)
                add_mapping(entry, &QLineEdit::editingFinished, i);
        }
    }
    // extract_value falls back to the current value on bad input, so a refused or unchanged text
    // emits nothing, and the look then comes from comparing with the original.
    void value_changed(int index) override {
        QLineEdit* entry = entries[size_t(index)];
        const auto value = extract_value(entry->text(), current_at(index));
        if (value != current_at(index)) {
            (*value_current)[size_t(index)] = value;
            // A missing value is sent as an empty text.
            Q_EMIT value_updated(value.value_or(QString()), index);
        }
        if (current_at(index) == original_at(index))
            set_unchanged(entry);
        else
            set_changed(entry);
    }
    std::vector<QLineEdit*> entries;
};

} // namespace

class TestWidgetItem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void flags_data();
    void flags();
    void malformed_flags_data();
    void malformed_flags();
    void copy_flag_attributes_copies_all();
    void format_value_data();
    void format_value();
    void extract_value_data();
    void extract_value();
    void entry_that_is_not_a_number_shows_the_box_and_keeps_the_value();
    void line_numbers_data();
    void line_numbers();
    void line_numbers_switched_off_later();
    void colour_sheets_and_reports();
    void read_only_item_does_not_clear_or_report_unchanged();
    void our_own_classes_are_coloured_by_their_sheet();
    void label_help_bold_and_scroll();
    void scroll_bar_only_for_hidden_rows_data();
    void scroll_bar_only_for_hidden_rows();
    void absent_value_list_gives_label_only();
    void signal_reaches_value_changed_and_the_model_sees_the_value_first();
};

// Each row gives a comma-separated flag string and the summary expected after set_flags.
void TestWidgetItem::flags_data() {
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("expected");

    QTest::newRow("none") << "" << DEFAULTS;
    QTest::newRow("all value flags")
        << "INDEX=1,DECIMALGUI=2,DECIMALCFG=1,DIVIDE=10,MULTIPLY=3,OFFSET=-40,INPUTMASK=999,INPUTLENMAX=12,"
           "POCSAGBAUDMAX=2400"
        << "checkbox 1 2 1 10 3 -40 999 12 2400 0 0 0 0 0";
    QTest::newRow("bare flags") << "BOLDLABEL,SCROLL,ISIPADDRESS,ALLOWFREEFORM,ALLOWNORMAL"
                                << "checkbox - 0 0 - - -  40 1200 1 1 1 1 1";
    QTest::newRow("button") << "TOGGLE_IS_BUTTON"
                            << "button - 0 0 - - -  40 1200 0 0 0 0 0";
    // With both toggle flags present the switch wins, whichever order they come in.
    QTest::newRow("button and switch give a switch") << "TOGGLE_IS_BUTTON,TOGGLE_IS_SWITCH"
                                                     << "switch - 0 0 - - -  40 1200 0 0 0 0 0";
    QTest::newRow("switch wins over checkbox") << "TOGGLE_IS_SWITCH,TOGGLE_IS_CHECKBOX"
                                               << "switch - 0 0 - - -  40 1200 0 0 0 0 0";
    // Bare flags count only when written without an equals sign.
    QTest::newRow("bare flag with a value has no effect") << "SCROLL=1,BOLDLABEL=yes" << DEFAULTS;
    // Only the text between the first and second equals sign is read, so the value is 10.
    QTest::newRow("value ends at the next equals sign") << "DIVIDE=10=3"
                                                        << "checkbox - 0 0 10 - -  40 1200 0 0 0 0 0";
    // XDIVIDE contains DIVIDE and is taken as it.
    QTest::newRow("keyword found by containment") << "XDIVIDE=5"
                                                  << "checkbox - 0 0 5 - -  40 1200 0 0 0 0 0";
    QTest::newRow("first containing entry wins") << "DIVIDE=2,DIVIDE=3"
                                                 << "checkbox - 0 0 2 - -  40 1200 0 0 0 0 0";
    // Blanks are trimmed and an exponent is read: 1.5e1 gives an offset of 15.
    QTest::newRow("blanks around numbers") << "INDEX= 7 ,OFFSET= 1.5e1"
                                           << "checkbox 7 0 0 - - 15  40 1200 0 0 0 0 0";
    QTest::newRow("INDEX=0 numbers from 0") << "INDEX=0"
                                            << "checkbox 0 0 0 - - -  40 1200 0 0 0 0 0";
    // These flags are accepted without complaint but set none of the fifteen attributes.
    QTest::newRow("display-only flags change nothing")
        << "READONLY,NEXTCOLUMN,SAMEROW,BITHORIZONTAL,ARRAYINLINED" << DEFAULTS;
}

void TestWidgetItem::flags() {
    QFETCH(QString, flags);
    QFETCH(QString, expected);
    FlagAttributes attributes;
    // divide_by is preset to 99; the expected rows show - for it, so set_flags must reset it to
    // the default.
    attributes.divide_by = 99; // set_flags starts from the defaults
    attributes.set_flags(split_flags(flags), QStringLiteral("W"));
    QCOMPARE(summary(attributes), expected);
}

// Each row gives a flag string and the quoted entry the error must name.
void TestWidgetItem::malformed_flags_data() {
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("entry");

    QTest::newRow("INDEX without =") << "INDEX"
                                     << "'INDEX'";
    QTest::newRow("INDEX not a number") << "INDEX=x"
                                        << "'INDEX=x'";
    QTest::newRow("INDEX a real") << "BOLDLABEL,INDEX=1.5"
                                  << "'INDEX=1.5'";
    QTest::newRow("DIVIDE not a number") << "DIVIDE=ten"
                                         << "'DIVIDE=ten'";
    QTest::newRow("DIVIDE empty") << "DIVIDE="
                                  << "'DIVIDE='";
    QTest::newRow("DECIMALGUI negative") << "DECIMALGUI=-1"
                                         << "'DECIMALGUI=-1'";
    QTest::newRow("INPUTLENMAX not a number") << "INPUTLENMAX=many"
                                              << "'INPUTLENMAX=many'";
    QTest::newRow("INPUTMASK without =") << "INPUTMASK"
                                         << "'INPUTMASK'";
    QTest::newRow("POCSAGBAUDMAX a real") << "POCSAGBAUDMAX=1200.5"
                                          << "'POCSAGBAUDMAX=1200.5'";
    // DIVIDE=1 comes first and is valid, so the error must name the entry that is wrong, not the
    // first one.
    QTest::newRow("OFFSET infinite") << "DIVIDE=1,OFFSET=1e999"
                                     << "'OFFSET=1e999'";
}

// Building the item must throw a ModuleConfigError whose message names the widget and the bad
// entry, and the page must be left with no widgets.
void TestWidgetItem::malformed_flags() {
    QFETCH(QString, flags);
    QFETCH(QString, entry);
    RecordingPage page;
    try {
        LineKind item(values({"1"}), values({"1"}), {}, split_flags(flags), &page);
        QFAIL("a widget with a malformed value flag was built");
    } catch (const ModuleConfigError& error) {
        QVERIFY2(error.message().startsWith(QStringLiteral("widget 'Line' has a malformed flag ") + entry),
                 qPrintable(error.message()));
    }
    QVERIFY(page.findChildren<QWidget*>().isEmpty());
}

void TestWidgetItem::copy_flag_attributes_copies_all() {
    FlagAttributes source;
    // Every attribute is set away from its default, so any attribute left out of the copy would
    // show in the summary.
    source.set_flags(split_flags(QStringLiteral(
                         "TOGGLE_IS_SWITCH,INDEX=3,DECIMALGUI=2,DECIMALCFG=1,DIVIDE=10,MULTIPLY=3,OFFSET=2,"
                         "INPUTMASK=99,INPUTLENMAX=8,POCSAGBAUDMAX=512,BOLDLABEL,SCROLL,ISIPADDRESS,"
                         "ALLOWFREEFORM,ALLOWNORMAL")),
                     QStringLiteral("W"));
    FlagAttributes target;
    QCOMPARE(summary(target), DEFAULTS);
    source.copy_flag_attributes(target);
    QCOMPARE(summary(target), summary(source));
    QCOMPARE(summary(target), QStringLiteral("switch 3 2 1 10 3 2 99 8 512 1 1 1 1 1"));
    // Fifteen names, the number of fields the summary prints, so the summary covers every
    // attribute.
    QCOMPARE(int(ATTRIBUTE_NAMES.size()), 15);
}

// Each row gives the flags, the stored text and the text format_value shows.
void TestWidgetItem::format_value_data() {
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("divide") << "DIVIDE=10,DECIMALGUI=1"
                            << "125"
                            << "12.5";
    QTest::newRow("multiply") << "MULTIPLY=0.5,DECIMALGUI=1"
                              << "3"
                              << "1.5";
    QTest::newRow("divide and offset") << "DIVIDE=10,OFFSET=-40"
                                       << "100"
                                       << "-30";
    // On a converting item both a missing and an empty value count as 0.
    QTest::newRow("missing counts as 0") << "DIVIDE=10,DECIMALGUI=1" << MISSING << "0.0";
    QTest::newRow("empty counts as 0") << "DIVIDE=10,DECIMALGUI=2"
                                       << ""
                                       << "0.00";
    // A zero divisor or factor means no conversion, and then the decimal places are not applied
    // either.
    QTest::newRow("DIVIDE=0 is no conversion") << "DIVIDE=0,DECIMALGUI=2"
                                               << "125"
                                               << "125";
    QTest::newRow("MULTIPLY=0 is no conversion") << "MULTIPLY=0,DECIMALGUI=2"
                                                 << "125"
                                                 << "125";
    // With DIVIDE at 0, MULTIPLY takes over: 125 * 2 = 250.
    QTest::newRow("DIVIDE=0 lets MULTIPLY act") << "DIVIDE=0,MULTIPLY=2"
                                                << "125"
                                                << "250";
    // When both are set DIVIDE is used and MULTIPLY ignored: 125 / 10 = 12.5.
    QTest::newRow("DIVIDE wins over MULTIPLY") << "MULTIPLY=3,DIVIDE=10,DECIMALGUI=1"
                                               << "125"
                                               << "12.5";
    // OFFSET acts only together with a conversion.
    QTest::newRow("OFFSET alone does nothing") << "OFFSET=5,DECIMALGUI=2"
                                               << "125"
                                               << "125";
    QTest::newRow("missing without conversion stays missing") << "" << MISSING << MISSING;
    // 1 / 8 = 0.125 rounds to the even 0.12 at two places; 3 / 8 = 0.375 rounds to 0.38.
    QTest::newRow("tie to even, down") << "DIVIDE=8,DECIMALGUI=2"
                                       << "1"
                                       << "0.12";
    QTest::newRow("tie to even, up") << "DIVIDE=8,DECIMALGUI=2"
                                     << "3"
                                     << "0.38";
    // 5 / 2 = 2.5 at no decimal places rounds to the even 2.
    QTest::newRow("tie on an exact half") << "DIVIDE=2"
                                          << "5"
                                          << "2";
    // -4 / 10 = -0.4 rounds to zero and keeps its sign, giving -0.
    QTest::newRow("negative rounds to -0") << "DIVIDE=10"
                                           << "-4"
                                           << "-0";
    QTest::newRow("not a number is shown unconverted") << "DIVIDE=10,DECIMALGUI=1"
                                                       << "n/a"
                                                       << "n/a";
}

void TestWidgetItem::format_value() {
    QFETCH(QString, flags);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    FlagAttributes attributes;
    attributes.set_flags(split_flags(flags), QStringLiteral("W"));
    const ValueListPtr list = values({value});
    QCOMPARE(optional_text(attributes.format_value(list->front())), shown);
}

// Each row gives the flags, the typed text and the configuration text expected from extract_value.
void TestWidgetItem::extract_value_data() {
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");

    // 13.26 * 10 = 132.6 rounds to 133, since DECIMALCFG defaults to 0.
    QTest::newRow("divide rounds to the configuration's resolution") << "DIVIDE=10"
                                                                     << "13.26"
                                                                     << "133";
    QTest::newRow("multiply") << "MULTIPLY=0.5,DECIMALGUI=1"
                              << "2"
                              << "4";
    // The offset comes off before the conversion: (-20 + 40) * 10 = 200.
    QTest::newRow("offset first") << "DIVIDE=10,OFFSET=-40"
                                  << "-20"
                                  << "200";
    QTest::newRow("tie to even 122.5") << "DIVIDE=10"
                                       << "12.25"
                                       << "122";
    QTest::newRow("tie to even 2.5") << "DIVIDE=1"
                                     << "2.5"
                                     << "2";
    QTest::newRow("tie to even 3.5") << "DIVIDE=1"
                                     << "3.5"
                                     << "4";
    // The double nearest 1.005 lies just below it, so two places give 1.00 and not 1.01.
    QTest::newRow("binary value below the tie") << "DIVIDE=1,DECIMALCFG=2"
                                                << "1.005"
                                                << "1.00";
    QTest::newRow("exponent and blanks") << "DIVIDE=1"
                                         << " 1e1 "
                                         << "10";
    // A leading sign and a fraction with no integer digit are both read.
    QTest::newRow("sign and bare fraction") << "DIVIDE=1,DECIMALCFG=1"
                                            << "+.5"
                                            << "0.5";
    // DECIMALCFG=2 keeps two places in the stored text: 1.234 * 10 = 12.34.
    QTest::newRow("DECIMALCFG") << "DIVIDE=10,DECIMALCFG=2"
                                << "1.234"
                                << "12.34";
    // Without a conversion the text is kept as typed, even when it is empty or no number.
    QTest::newRow("no conversion keeps any text") << ""
                                                  << "abc"
                                                  << "abc";
    QTest::newRow("no conversion keeps the empty text") << ""
                                                        << ""
                                                        << "";
}

void TestWidgetItem::extract_value() {
    QFETCH(QString, flags);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    RecordingPage page;
    LineKind item(values({"0"}), values({"0"}), {}, split_flags(flags), &page);
    // The fallback text is returned only when the input cannot be converted.
    QCOMPARE(optional_text(item.extract_value(text, QStringLiteral("default"))), stored);
}

// The box says that the entry was not taken: a warning, not the program's own icon.
void TestWidgetItem::entry_that_is_not_a_number_shows_the_box_and_keeps_the_value() {
    // An empty text, letters, a comma as decimal mark and inf are all refused as numbers.
    const QStringList texts{QString(), QStringLiteral("abc"), QStringLiteral("1,5"), QStringLiteral("inf")};
    for (const QString& text : texts) {
        RecordingPage page;
        LineKind item(values({"125"}), values({"125"}), {}, {"DIVIDE=10", "DECIMALGUI=1"}, &page);
        QStringList seen;
        // extract_value blocks in the modal box, so a timer polls every 10 ms, records title, text
        // and icon of the active box and clicks its first button.
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            seen << box->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|') +
                        QString::number(int(box->icon()));
            box->buttons().first()->click();
        });
        answer.start();
        // Each refusal returns the fallback 125 and shows exactly one box.
        QCOMPARE(optional_text(item.extract_value(text, QStringLiteral("125"))), QStringLiteral("125"));
        QCOMPARE(seen, QStringList{QStringLiteral("Error|Input must be a number (1 decimal places)|%1")
                                       .arg(int(QMessageBox::Warning))});
    }
}

// Each row gives the first line number and the labels of three rows.
void TestWidgetItem::line_numbers_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("from 0") << 0 << QStringList{"  0", "  1", "  2"};
    QTest::newRow("from 1") << 1 << QStringList{"  1", "  2", "  3"};
    QTest::newRow("seven") << 7 << QStringList{"  7", "  8", "  9"};
    // Numbers are padded to three characters, and longer ones such as 1000 are shown whole.
    QTest::newRow("wider numbers are not cut") << 998 << QStringList{"998", "999", "1000"};
}

void TestWidgetItem::line_numbers() {
    QFETCH(int, start);
    QFETCH(QStringList, numbers);
    QWidget holder;
    // Every widget or layout added is wrapped in a row whose first item is the number label, and
    // index moves on by one each time, ending at start + 3.
    auto* layout = new VBoxLayoutLineNumber(start, &holder);
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        auto* entry = new QLineEdit;
        if (i == 1) {
            auto* row = new QHBoxLayout;
            row->addWidget(entry);
            layout->addLayout(row);
        } else {
            layout->addWidget(entry);
        }
        auto* line = qobject_cast<QHBoxLayout*>(layout->itemAt(i)->layout());
        QVERIFY(line);
        auto* number = qobject_cast<QLabel*>(line->itemAt(0)->widget());
        QVERIFY(number);
        seen << number->text();
    }
    QCOMPARE(seen, numbers);
    QCOMPARE(layout->index, std::optional<int>(start + 3));
}

void TestWidgetItem::line_numbers_switched_off_later() {
    QWidget holder;
    // With no start nothing is numbered; setting start and index later numbers the next widget,
    // and clearing both stops numbering again, leaving a single label.
    auto* layout = new VBoxLayoutLineNumber(std::nullopt, &holder);
    auto* plain = new QLineEdit;
    layout->addWidget(plain);
    QCOMPARE(layout->itemAt(0)->widget(), plain);

    layout->start = 4;
    layout->index = 4;
    layout->addWidget(new QLineEdit);
    QVERIFY(layout->itemAt(1)->layout());
    layout->start = std::nullopt;
    layout->index = std::nullopt;
    auto* later = new QLineEdit;
    layout->addWidget(later);
    QCOMPARE(layout->itemAt(2)->widget(), later);
    QCOMPARE(holder.findChildren<QLabel*>().size(), 1);
}

void TestWidgetItem::colour_sheets_and_reports() {
    RecordingPage page;
    // A non-empty callback makes the item editable, so set_unchanged really clears the sheet.
    LineKind item(
        values({"1"}), values({"1"}), [](const std::optional<QString>&, int) {}, {}, &page);
    QLineEdit* entry = item.entries.front();
    // Reports from construction are cleared so only the three colour calls are counted.
    page.reports.clear();

    item.set_changed(entry);
    QCOMPARE(entry->styleSheet(), QStringLiteral("QLineEdit { background-color: yellow; color: black }"));
    QCOMPARE(page.last_report(entry), std::optional<Report>(Report::Changed));
    item.set_error(entry);
    QCOMPARE(entry->styleSheet(), QStringLiteral("QLineEdit { background-color: red; color: black }"));
    QCOMPARE(page.last_report(entry), std::optional<Report>(Report::Error));
    item.set_unchanged(entry);
    QCOMPARE(entry->styleSheet(), QString());
    QCOMPARE(page.last_report(entry), std::optional<Report>(Report::Unchanged));
    // set_bold changes the sheet but sends no report, so three reports remain.
    item.set_bold(entry);
    QCOMPARE(entry->styleSheet(), QStringLiteral("QLineEdit { font-weight: bold; }"));
    QCOMPARE(page.reports.size(), size_t(3));
}

void TestWidgetItem::read_only_item_does_not_clear_or_report_unchanged() {
    RecordingPage page;
    // An empty callback makes the item read-only: set_unchanged keeps the changed look and sends
    // no report, while set_error still applies.
    LineKind item(values({"1"}), values({"1"}), {}, {}, &page);
    QVERIFY(item.readonly);
    QLineEdit* entry = item.entries.front();
    item.set_changed(entry);
    QCOMPARE(look_of(entry), QStringLiteral("changed"));
    item.set_unchanged(entry);
    QCOMPARE(look_of(entry), QStringLiteral("changed"));
    QCOMPARE(page.reports.size(), size_t(1));
    item.set_error(entry);
    QCOMPARE(look_of(entry), QStringLiteral("error"));
    QCOMPARE(page.last_report(entry), std::optional<Report>(Report::Error));
}

void TestWidgetItem::our_own_classes_are_coloured_by_their_sheet() {
    // The selector must name the class as the style-sheet machinery knows it, or nothing is coloured.
    RecordingPage page;
    LineKind item(values({"1"}), values({"1"}), {}, {}, &page);
    auto* button = new CheckableQPushButton(QStringLiteral("      "), &item);
    button->resize(60, 24);
    QVERIFY(button->isCheckable());
    item.set_error(button);
    // The namespace separator is written as -- in the selector, as the expected sheet shows.
    QCOMPARE(button->styleSheet(),
             QStringLiteral("mirelo--CheckableQPushButton { background-color: red; color: black }"));
    const QColor coloured = painted_colour(button);
    QVERIFY2(coloured.red() > 200 && coloured.green() < 150 && coloured.blue() < 150,
             qPrintable(coloured.name()));
    // The bare class name is not a selector the machinery matches for a class in our namespace.
    button->setStyleSheet(QStringLiteral("CheckableQPushButton { background-color: red; color: black }"));
    const QColor plain = painted_colour(button);
    QVERIFY2(!(plain.red() > 200 && plain.green() < 150), qPrintable(plain.name()));
}

void TestWidgetItem::label_help_bold_and_scroll() {
    RecordingPage page;
    // The name and the help text go to the label, not to the item, and without flags the label has
    // no sheet and there is no scroll area.
    WidgetBaseItem plain(QStringLiteral("Name"), values({"a"}), values({"a"}), {}, QStringLiteral("the name"),
                         {}, &page);
    QCOMPARE(plain.label->text(), QStringLiteral("Name"));
    QCOMPARE(plain.label->toolTip(), QStringLiteral("the name"));
    QCOMPARE(plain.label->styleSheet(), QString());
    QCOMPARE(plain.toolTip(), QString());
    QVERIFY(plain.findChildren<QScrollArea*>().isEmpty());

    WidgetBaseItem styled(QStringLiteral("Name"), values({"a"}), values({"a"}), {}, std::nullopt,
                          QStringList{"BOLDLABEL", "SCROLL"}, &page);
    QCOMPARE(styled.label->styleSheet(), QStringLiteral("QLabel { font-weight: bold; }"));
    const auto scrolls = styled.findChildren<QScrollArea*>();
    QCOMPARE(scrolls.size(), 1);
    QCOMPARE(scrolls.front()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(scrolls.front()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(scrolls.front()->widgetResizable());
    QCOMPARE(scrolls.front()->widget()->layout(), static_cast<QLayout*>(styled.element_layout));
    // Controls added after the area was made widen it: it never scrolls sideways, so nothing is cut.
    auto* wide = new QLineEdit;
    wide->setMinimumWidth(400);
    styled.element_layout->addWidget(wide);
    page.resize(800, 600);
    // The page is enlarged and the item laid out again so that the wide control's width reaches
    // the viewport.
    styled.adjustSize();
    QVERIFY2(scrolls.front()->viewport()->width() >= 400,
             qPrintable(QString::number(scrolls.front()->viewport()->width())));
}

// A SCROLL item shows a scroll bar only while some of its rows are out of view.
void TestWidgetItem::scroll_bar_only_for_hidden_rows_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("bar");
    QTest::newRow("all rows in view") << 8 << false;
    QTest::newRow("rows out of view") << 60 << true;
}

// Rows are shown in a numbered SCROLL item; the page must be exposed before the bar's visibility
// means anything, and QTRY waits for the layout to settle.
void TestWidgetItem::scroll_bar_only_for_hidden_rows() {
    QFETCH(int, rows);
    QFETCH(bool, bar);
    QStringList texts;
    for (int i = 0; i < rows; ++i)
        texts << QString::number(i);
    RecordingPage page;
    auto* layout = new QVBoxLayout(&page);
    auto* item = new LineKind(values(texts), values(texts), {}, {"SCROLL", "INDEX=1"}, &page);
    layout->addWidget(item);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* area = item->findChild<QScrollArea*>();
    QVERIFY(area != nullptr);
    QTRY_COMPARE(area->verticalScrollBar()->isVisible(), bar);
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    // Every entry is as wide as it wants to be: a bar that shows takes no room from the rows.
    for (QLineEdit* entry : item->entries)
        QVERIFY2(entry->width() >= entry->sizeHint().width(), qPrintable(QString::number(entry->width())));
    const QLineEdit* last = item->entries.back();
    // The bottom of the last entry is mapped into viewport coordinates to check whether it lies
    // inside the visible part.
    const bool last_in_view =
        last->mapTo(area->viewport(), QPoint(0, last->height())).y() <= area->viewport()->height();
    QCOMPARE(last_in_view, !bar);
}

void TestWidgetItem::absent_value_list_gives_label_only() {
    RecordingPage page;
    // With no original list has_values is false, while element_count still counts the current
    // list.
    LineKind item(nullptr, values({"1"}), {}, {}, &page);
    QVERIFY(!item.has_values());
    QCOMPARE(item.element_count(), 1); // the kind checks has_values() itself; the base offers both
    // With both lists null there are no elements, and commit_changes does nothing and reports
    // nothing.
    WidgetBaseItem base(QStringLiteral("Name"), nullptr, nullptr, {}, std::nullopt, {}, &page);
    QVERIFY(!base.has_values());
    QCOMPARE(base.element_count(), 0);
    base.commit_changes();
    QVERIFY(page.reports.empty());
}

void TestWidgetItem::signal_reaches_value_changed_and_the_model_sees_the_value_first() {
    RecordingPage page;
    auto original = values({"125", "50"});
    auto current = values({"125", "50"});
    CallbackRecord record;
    // The second element holds 50, shown as 50 / 10 = 5.0.
    LineKind item(original, current, record.make(current), {"DIVIDE=10", "DECIMALGUI=1"}, &page);
    QSignalSpy updated(&item, &WidgetBaseItem::value_updated);
    QLineEdit* second = item.entries[1];
    QCOMPARE(second->text(), QStringLiteral("5.0"));

    second->setFocus();
    second->selectAll();
    // 6.26 * 10 = 62.6 rounds to 63, which is stored at index 1 and sent with that index.
    QTest::keyClicks(second, QStringLiteral("6.26"));
    QTest::keyClick(second, Qt::Key_Return);

    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated.front().at(0).toString(), QStringLiteral("63"));
    QCOMPARE(updated.front().at(1).toInt(), 1);
    QCOMPARE(record.calls.size(), size_t(1));
    // The callback already finds 63 in the current list, so the model is written before the
    // callback runs.
    QCOMPARE(record.calls.front().current_seen, std::optional<QString>(QStringLiteral("63")));
    QCOMPARE((*current)[1], std::optional<QString>(QStringLiteral("63")));
    QCOMPARE(look_of(second), QStringLiteral("changed"));
    QCOMPARE(page.last_report(second), std::optional<Report>(Report::Changed));

    // After a write the model sets the originals; the item compares again and announces nothing.
    (*original)[1] = (*current)[1];
    // With the original now equal to current, commit_changes compares again, turns the entry plain
    // and reports Unchanged without a new signal.
    item.commit_changes();
    QCOMPARE(look_of(second), QStringLiteral("plain"));
    QCOMPARE(page.last_report(second), std::optional<Report>(Report::Unchanged));
    QCOMPARE(updated.size(), 1);
}

QTEST_MAIN(TestWidgetItem)
#include "tst_tabbar_widgetitem.moc"
