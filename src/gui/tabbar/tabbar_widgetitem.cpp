/*
 * Reads a widget item's flag list into FlagAttributes: bare keywords switch things on, and
 * "KEY=value" entries carry numbers or texts. FlagAttributes also converts element values between
 * the configuration form and the display form by dividing or multiplying and adding an offset.
 * WidgetBaseItem puts a label above an element layout that can number its rows and scroll, keeps
 * the original and current value lists, and colours each control as changed, unchanged or error.
 * An edit travels from a control's signal through mapped to the subclass's value_changed, which
 * calls store_value. store_value emits value_updated, which connect_mapper_once forwards to the
 * callback, and emits element_edited unless a restore is running. The in_value_changed and
 * restoring flags, shared by these calls, keep re-entrant signals and restores from counting as
 * edits.
 */
#include "tabbar/tabbar_widgetitem.h"

#include "app/errors.h"
#include "app/messages.h"
#include "app/text_format.h"
#include "app/unhandled_error.h"
#include "model/module_messages.h"
#include "tabbar/tabbar_access.h"
#include "tabbar/toggleswitch.h"
#include "utils/message_boxes.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>

#include <charconv>
#include <cmath>
#include <vector>

namespace mirelo {

namespace {

[[noreturn]] void throw_malformed(const QString& widget_label, const QString& entry, const char* keyword,
                                  const char* takes) {
    // The message names the widget, the whole offending entry, the keyword and what kind of value
    // the keyword takes.
    throw ModuleConfigError(format(QString::fromUtf8(DEF_WIDGET_FLAG_MALFORMED), quoted(widget_label),
                                   quoted(entry), keyword, takes));
}

// The entry that holds a value keyword, or nothing.
std::optional<QString> flag_entry(const std::optional<QStringList>& flags, const char* keyword) {
    if (!flags)
        return std::nullopt;
    const QLatin1String key(keyword);
    // An entry matches when the keyword appears anywhere in it, and the first such entry in list
    // order is taken.
    for (const QString& entry : *flags) {
        if (entry.contains(key))
            return entry;
    }
    return std::nullopt;
}

std::optional<int> parse_integer(const QString& text) {
    // Allows surrounding blanks and one sign. A digit run too large for int matches the pattern
    // but fails toInt, so " 99999999999" gives nothing.
    static const QRegularExpression pattern(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The value of a value keyword read by `parse`; a value it refuses makes the flag malformed.
template <typename Number>
std::optional<Number> flag_number(const std::optional<QStringList>& flags, const char* keyword,
                                  const QString& widget_label, std::optional<Number> (*parse)(const QString&),
                                  const char* takes) {
    // flag_value has already thrown when the entry has no '='. Here a value that parse refuses
    // throws as well, naming what the keyword takes.
    const auto text = flag_value(flags, keyword, widget_label);
    if (!text)
        return std::nullopt;
    const auto value = parse(*text);
    if (!value)
        throw_malformed(widget_label, *flag_entry(flags, keyword), keyword, takes);
    return value;
}

std::optional<double> flag_real(const std::optional<QStringList>& flags, const char* keyword,
                                const QString& widget_label) {
    return flag_number<double>(flags, keyword, widget_label, &parse_real, DEF_WIDGET_FLAG_TAKES_REAL);
}

// A count (decimals, a length): a whole number of 0 or more.
std::optional<int> flag_count(const std::optional<QStringList>& flags, const char* keyword,
                              const QString& widget_label) {
    // Negative counts are refused: "DECIMALGUI=-1" throws instead of reaching fixed_point_text.
    const auto value = flag_integer(flags, keyword, widget_label);
    if (value && *value < 0)
        throw_malformed(widget_label, *flag_entry(flags, keyword), keyword, DEF_WIDGET_FLAG_TAKES_COUNT);
    return value;
}

// A missing factor and a factor of zero both count as "none", so a DIVIDE of 0 never divides.
bool nonzero(const std::optional<double>& value) {
    return value && *value != 0.0;
}

} // namespace

bool has_flag(const std::optional<QStringList>& flags, const char* keyword) {
    // Needs an exact whole-entry match, unlike flag_entry. A "KEY=value" entry therefore never
    // counts as the bare flag KEY.
    return flags && flags->contains(QLatin1String(keyword));
}

std::optional<QString> flag_value(const std::optional<QStringList>& flags, const char* keyword,
                                  const QString& widget_label) {
    const auto entry = flag_entry(flags, keyword);
    if (!entry)
        return std::nullopt;
    const int equals = entry->indexOf(QLatin1Char('='));
    if (equals < 0)
        throw_malformed(widget_label, *entry, keyword, DEF_WIDGET_FLAG_TAKES_TEXT);
    // The value runs from the first '=' to the next '=' or to the end: "DIVIDE=10" gives "10", and
    // "X=a=b" gives "a".
    const int next = entry->indexOf(QLatin1Char('='), equals + 1);
    return entry->mid(equals + 1, next < 0 ? -1 : next - equals - 1);
}

std::optional<int> flag_integer(const std::optional<QStringList>& flags, const char* keyword,
                                const QString& widget_label) {
    return flag_number<int>(flags, keyword, widget_label, &parse_integer, DEF_WIDGET_FLAG_TAKES_INTEGER);
}

QString fixed_point_text(double value, int decimals) {
    // Locale-free and exactly rounded, unlike printf under the locale the application object sets.
    std::vector<char> buffer(size_t(decimals) + 400);
    // The largest finite double has 309 integer digits, so sign, point, those digits and the
    // decimals fit in the buffer. The text is not null-terminated, so its length comes from
    // result.ptr. Example: 1.234 with 2 decimals gives "1.23".
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer.data(), int(result.ptr - buffer.data()));
}

std::optional<double> parse_real(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?\\s*$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    QString plain = text.trimmed();
    // The leading '+' is dropped, so the C-locale conversion sees only unsigned text or a leading
    // '-'.
    if (plain.startsWith(QLatin1Char('+')))
        plain.remove(0, 1);
    const double value = QLocale::c().toDouble(plain, &ok);
    // An out-of-range exponent such as "1e999" fails here and counts as no number.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// ---------------------------------------------------------------------------------------------------
// FlagAttributes

void FlagAttributes::set_flags(const std::optional<QStringList>& flags, const QString& widget_label) {
    *this = FlagAttributes();
    // With no flags every attribute keeps its default. Each call starts from a reset object, so
    // attributes from an earlier flag list are forgotten.
    if (!flags || flags->isEmpty())
        return;
    // Any malformed value throws ModuleConfigError at this point, and the attributes read before
    // it stay set.
    start_index = flag_integer(flags, WG_FLAG_INDEX, widget_label);
    decimal_places_gui = flag_count(flags, WG_FLAG_DECIMALGUI, widget_label).value_or(0);
    decimal_places_cfg = flag_count(flags, WG_FLAG_DECIMALCFG, widget_label).value_or(0);
    divide_by = flag_real(flags, WG_FLAG_DIVIDE, widget_label);
    multiply_by = flag_real(flags, WG_FLAG_MULTIPLY, widget_label);
    offset_add = flag_real(flags, WG_FLAG_OFFSET, widget_label);
    input_mask = flag_value(flags, WG_FLAG_INPUTMASK, widget_label).value_or(QString());
    // Without INPUTLENMAX an entry may hold as many characters as one input message payload
    // carries.
    input_len_max = flag_count(flags, WG_FLAG_INPUTLENMAX, widget_label).value_or(INPUT_MSG_PAYLOAD_STRLEN);

    // These are checked in order and the last match wins: with several toggle flags present,
    // Switch beats PushButton, which beats CheckBox.
    if (has_flag(flags, WG_FLAG_TOGGLE_IS_CHECKBOX))
        toggleWidget = ToggleWidget::CheckBox;
    if (has_flag(flags, WG_FLAG_TOGGLE_IS_BUTTON))
        toggleWidget = ToggleWidget::PushButton;
    if (has_flag(flags, WG_FLAG_TOGGLE_IS_SWITCH))
        toggleWidget = ToggleWidget::Switch;

    pocsag_baud_max =
        flag_integer(flags, WG_FLAG_POCSAGBAUDMAX, widget_label).value_or(POCSAG_BAUD_MAX_DEFAULT);

    label_is_bold = has_flag(flags, WG_FLAG_BOLDLABEL);
    add_scroll = has_flag(flags, WG_FLAG_SCROLL);
    is_ip_address = has_flag(flags, WG_FLAG_ISIPADDRESS);
    allow_freeform = has_flag(flags, WG_FLAG_ALLOWFREEFORM);
    allow_normal = has_flag(flags, WG_FLAG_ALLOWNORMAL);
}

bool FlagAttributes::converts() const {
    // An offset alone converts nothing. Only a non-zero divisor or multiplier turns conversion on.
    return nonzero(divide_by) || nonzero(multiply_by);
}

bool FlagAttributes::is_convertible(const std::optional<QString>& value) const {
    // A missing or empty value counts as convertible, so only a non-numeric text on a converting
    // item is an error.
    if (!converts() || !value || value->isEmpty())
        return true;
    return parse_real(*value).has_value();
}

std::optional<QString> FlagAttributes::format_value(const std::optional<QString>& value) const {
    if (!converts())
        return value;
    double v = 0.0;
    if (value && !value->isEmpty()) {
        const auto number = parse_real(*value);
        if (!number)
            return value; // no conversion for it: shown as it is (the item marks it as an error)
        v = *number;
    }
    // Divide takes precedence when both factors are set. Example: DIVIDE=10, OFFSET=5,
    // DECIMALGUI=1 shows "100" as 100/10+5 = "15.0", and a missing value as 0/10+5 = "5.0".
    v = nonzero(divide_by) ? v / *divide_by : v * *multiply_by;
    if (nonzero(offset_add))
        v += *offset_add;
    return fixed_point_text(v, decimal_places_gui);
}

std::optional<QString> FlagAttributes::convert_to_config(const QString& text) const {
    if (!converts())
        return text;
    const auto number = parse_real(text);
    if (!number)
        return std::nullopt;
    double v = *number;
    if (nonzero(offset_add))
        v -= *offset_add;
    // This undoes format_value in reverse order: subtract the offset, then undo the factor. With
    // the example above, "15.0" becomes 10, then 100, which is "100" at DECIMALCFG 0.
    v = nonzero(divide_by) ? v * *divide_by : v / *multiply_by;
    // A typed number that overflows after scaling counts as no number instead of producing "inf".
    if (!std::isfinite(v))
        return std::nullopt;
    return fixed_point_text(v, decimal_places_cfg);
}

// ---------------------------------------------------------------------------------------------------
// VBoxLayoutLineNumber

namespace {
constexpr int LINE_NUMBER_WIDTH = 3;
}

VBoxLayoutLineNumber::VBoxLayoutLineNumber(std::optional<int> start, QWidget* parent)
    : QVBoxLayout(parent), start(start), index(start) {}

QHBoxLayout* VBoxLayoutLineNumber::numbered_row() {
    // A layout without a start numbers no rows. Each row made uses up one number.
    if (!start || !index)
        return nullptr;
    auto* row = new QHBoxLayout;
    // Padded to three characters: start 1 gives "  1", "  2" and so on. A number of four digits or
    // more keeps its full width.
    auto* number = new QLabel(QString::number(*index).rightJustified(LINE_NUMBER_WIDTH, QLatin1Char(' ')));
    // A fixed-pitch font so that the three-character field lines the rows up.
    number->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Every number takes the room of three digits (or of its own, when wider), so the controls of all
    // rows start at one place.
    const QFontMetrics metrics(number->font());
    number->setFixedWidth(
        qMax(metrics.horizontalAdvance(QStringLiteral("000")), metrics.horizontalAdvance(number->text())));
    row->addWidget(number);
    QVBoxLayout::addLayout(row);
    // Moves on only after the row is added, so the next call shows the next number.
    index = *index + 1;
    return row;
}

void VBoxLayoutLineNumber::addWidget(QWidget* widget) {
    // Each widget added gets its own numbered row when numbering is on.
    if (QHBoxLayout* row = numbered_row())
        row->addWidget(widget);
    else
        QVBoxLayout::addWidget(widget);
}

void VBoxLayoutLineNumber::addLayout(QLayout* layout) {
    // A sub-layout also takes one numbered row of its own.
    if (QHBoxLayout* row = numbered_row())
        row->addLayout(layout);
    else
        QVBoxLayout::addLayout(layout);
}

// ---------------------------------------------------------------------------------------------------
// CheckableQPushButton, NoItem

CheckableQPushButton::CheckableQPushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setCheckable(true);
}

// Ignores every argument and builds nothing.
NoItem::NoItem(const QString&, ValueListPtr, ValueListPtr, WidgetItem::Callback,
               const std::optional<QStringList>&, const std::optional<QString>&,
               const std::optional<QStringList>&, int, QWidget*) {}

void set_toggle_text(QAbstractButton* toggle, const QString& text) {
    // QAbstractButton::setText is not virtual, so the switch's own setText only runs when the call
    // goes through the ToggleSwitch type.
    if (auto* toggle_switch = qobject_cast<ToggleSwitch*>(toggle))
        toggle_switch->setText(text);
    else
        toggle->setText(text);
}

// ---------------------------------------------------------------------------------------------------
// ElementScrollArea

namespace {
// Taller contents scroll: the area asks for at most this many lines of text.
constexpr int SCROLL_LINES_MAX = 24;
} // namespace

ElementScrollArea::ElementScrollArea(QWidget* contents) {
    // A bar only when rows are hidden: one that shows while every row is in view reads as a fault.
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setWidget(contents);
    // The controls inside take the focus; the area follows it and is no stop of its own.
    setFocusPolicy(Qt::NoFocus);
    // The filter catches the contents' layout requests, so the area's size hint follows rows being
    // added or removed.
    contents->installEventFilter(this);
}

QSize ElementScrollArea::sizeHint() const {
    const int frame = 2 * frameWidth();
    const QSize contents = widget()->sizeHint();
    const int tallest = SCROLL_LINES_MAX * fontMetrics().height();
    // Room for the bar only when it will show, so that it never covers a control.
    const int bar = contents.height() + frame > tallest ? verticalScrollBar()->sizeHint().width() : 0;
    return QSize(contents.width() + frame + bar, qMin(contents.height() + frame, tallest));
}

QSize ElementScrollArea::minimumSizeHint() const {
    // Keeps the full width, bar room included, but allows the scroll area's own small minimum
    // height, so the page can shrink the area and let it scroll.
    return QSize(sizeHint().width(), QScrollArea::minimumSizeHint().height());
}

bool ElementScrollArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------------
// WidgetBaseItem

WidgetBaseItem::WidgetBaseItem(const QString& label_text, ValueListPtr value_original,
                               ValueListPtr value_current, Callback callback,
                               const std::optional<QString>& help, const std::optional<QStringList>& flags,
                               QWidget* parent)
    : QWidget(parent), page(parent), receiver(dynamic_cast<ItemStateReceiver*>(parent)),
      value_original(std::move(value_original)), value_current(std::move(value_current)),
      callback(std::move(callback)), readonly(!this->callback), toplayout(nullptr),
      label(new QLabel(label_text, this)), element_layout(nullptr) {
    // receiver comes from parent's dynamic type and may be null. readonly holds when no callback
    // was given.
    if (help)
        label->setToolTip(*help);
    // May throw ModuleConfigError for a malformed flag, before any element layout exists.
    set_flags(flags, label_text);
    if (label_is_bold)
        set_bold(label);
    toplayout = new QVBoxLayout;
    toplayout->setAlignment(Qt::AlignTop);
    toplayout->addWidget(label);
    // Filled before the item takes it: a layout still untouched when it is set on a widget posts a layout
    // request, and posting to a new widget (which always has an event waiting) searches the whole event
    // queue of the page being built. The item is laid out when it is shown either way.
    setLayout(toplayout);

    // Rows are numbered from the INDEX flag, or not numbered when it is absent.
    element_layout = new VBoxLayoutLineNumber(start_index);
    if (add_scroll) {
        auto* holder = new QWidget;
        // With SCROLL the elements sit in a holder inside the scroll area, so only they scroll and
        // the label stays.
        holder->setLayout(element_layout);
        toplayout->addWidget(new ElementScrollArea(holder));
    } else {
        toplayout->addLayout(element_layout);
    }
    element_layout->setAlignment(Qt::AlignTop);
}

int WidgetBaseItem::element_count() const {
    // No current list means no elements, so subclass loops add no controls.
    return value_current ? int(value_current->size()) : 0;
}

std::optional<QString> WidgetBaseItem::original_at(int index) const {
    // An index out of range, or a missing list, reads as a missing value rather than failing.
    if (!value_original || index < 0 || index >= int(value_original->size()))
        return std::nullopt;
    return (*value_original)[size_t(index)];
}

std::optional<QString> WidgetBaseItem::current_at(int index) const {
    if (!value_current || index < 0 || index >= int(value_current->size()))
        return std::nullopt;
    return (*value_current)[size_t(index)];
}

std::optional<QString> WidgetBaseItem::extract_value(const QString& text,
                                                     const std::optional<QString>& default_value) {
    // On a non-number the box reports how many display decimals are expected, and the caller's
    // default comes back in place of a value.
    if (auto value = convert_to_config(text))
        return value;
    show_warning_box(this, QString::fromUtf8(PAGE_INPUT_ERROR_TITLE),
                     format(QString::fromUtf8(PAGE_INPUT_NOT_A_NUMBER), decimal_places_gui));
    return default_value;
}

WidgetBaseItem::TypedValue WidgetBaseItem::take_typed(const QString& text, const std::optional<QString>& current) {
    // Checked first so that the second extract_value below runs only for a number and cannot raise
    // the box a second time.
    const bool is_number = convert_to_config(text).has_value();
    const std::optional<QString> value = extract_value(text, current);
    TypedValue typed{format_value(value).value_or(QString()), std::nullopt};
    // Reading the shown text back gives the value in the display's rounding. After the box the shown
    // text is the current value, which may itself be missing or no number: it is left as it is, neither
    // asked about again nor turned into a 0 nobody typed.
    if (is_number) {
        // Example: DIVIDE=10, DECIMALGUI=1, DECIMALCFG=2. Typing "1.26" gives "12.60", which shows
        // as "1.3". Reading "1.3" back stores "13.00", so the stored value matches what is shown.
        typed.value = extract_value(typed.shown, current);
    }
    return typed;
}

bool WidgetBaseItem::refuse_unsendable(const QString& text) {
    // The refusal text comes from edit_refusal for this item's value separators. No text means the
    // input can be sent.
    const std::optional<QString> refusal = edit_refusal(text, value_separators);
    if (!refusal)
        return false;
    show_warning_box(this, *refusal);
    return true;
}

void WidgetBaseItem::set_unchanged(QWidget* control) {
    // A read-only control keeps its grey sheet. changed and error still recolour it.
    if (readonly)
        return;
    // An empty sheet drops any colour set earlier.
    apply_style_sheet(control, QString());
    show_edit_cue(control, EditCue::unchanged, QString(), label->toolTip());
    if (receiver)
        receiver->set_unchanged(control);
}

void WidgetBaseItem::set_changed(QWidget* control) {
    apply_style_sheet(control, style_sheet_for(control, STYLE_CHANGED_RULE));
    show_edit_cue(control, EditCue::changed, QString(), label->toolTip());
    if (receiver)
        receiver->set_changed(control);
}

void WidgetBaseItem::set_error(QWidget* control) {
    apply_style_sheet(control, style_sheet_for(control, STYLE_ERROR_RULE));
    show_edit_cue(control, EditCue::error, error_reason(element_of(control)), label->toolTip());
    if (receiver)
        receiver->set_error(control);
}

std::vector<QWidget*> WidgetBaseItem::element_controls(int) const {
    return {};
}

QString WidgetBaseItem::part_name(const QWidget*) const {
    return QString();
}

QString WidgetBaseItem::error_reason(int index) const {
    // A value never read takes precedence as the reason. An index of -1 skips that check, and
    // current_at(-1) is missing, so an unknown control gets the general reason.
    if (index >= 0 && !original_at(index))
        return QString::fromUtf8(PAGE_ERROR_NOT_READ);
    const std::optional<QString> current = current_at(index);
    if (current && !is_convertible(current))
        return format(QString::fromUtf8(PAGE_ERROR_NOT_A_NUMBER), quoted(*current));
    return QString::fromUtf8(PAGE_ERROR_UNUSABLE);
}

int WidgetBaseItem::element_of(const QWidget* control) const {
    // isAncestorOf lets a part inside a composed control map to its element. With the base
    // element_controls, which lists nothing, the result is always -1.
    for (int i = 0; i < element_count(); ++i) {
        for (const QWidget* own : element_controls(i)) {
            if (own == control || own->isAncestorOf(control))
                return i;
        }
    }
    return -1;
}

void WidgetBaseItem::set_bold(QWidget* control) {
    apply_style_sheet(control, style_sheet_for(control, STYLE_BOLD_RULE));
}

bool WidgetBaseItem::store_value(int index, const std::optional<QString>& value) {
    // An unchanged value emits nothing and returns false, so a refresh that stores the same text
    // does not reach the callback.
    if (value == current_at(index))
        return false;
    const std::optional<QString> before = current_at(index);
    (*value_current)[size_t(index)] = value;
    // The callback receives an empty string for a missing value.
    Q_EMIT value_updated(value.value_or(QString()), index);
    if (!restoring)
        Q_EMIT element_edited(index, before, value);
    return true;
}

void WidgetBaseItem::restore_element(int index, const std::optional<QString>& value) {
    if (!has_values() || index < 0 || index >= element_count())
        return;
    // The controls are set from the value: their change signals must not come back as an edit.
    const QScopedValueRollback<bool> running(in_value_changed, true);
    // Both flags are restored on leaving, even through an exception. While in_value_changed is
    // set, mapped drops the control signals that show_current causes.
    const QScopedValueRollback<bool> quiet(restoring, true);
    store_value(index, value);
    show_current(index);
}

void WidgetBaseItem::show_state(QWidget* control, int index, bool usable) {
    // Changed takes precedence: a value that differs from the one read shows yellow even when it
    // is unusable.
    if (current_at(index) != original_at(index))
        set_changed(control);
    else if (usable)
        set_unchanged(control);
    else
        set_error(control);
}

void WidgetBaseItem::value_changed(int) {}

void WidgetBaseItem::commit_changes() {
    // Runs each element's edit step, as leaving its control would. In TextItem an entry that was
    // not typed in takes nothing.
    for (int i = 0; i < element_count(); ++i)
        value_changed(i);
}

void WidgetBaseItem::show_current(int) {}

QAbstractButton* WidgetBaseItem::create_toggle(const QString& text, QWidget* parent) const {
    switch (toggleWidget) {
    case ToggleWidget::PushButton:
        return new CheckableQPushButton(text, parent);
    case ToggleWidget::Switch:
        return new ToggleSwitch(text, parent);
    case ToggleWidget::CheckBox:
        break;
    }
    // CheckBox, and any value not listed above, gives the plain check box.
    return new QCheckBox(text, parent);
}

void WidgetBaseItem::connect_mapper_once() {
    // Without the guard a second call would connect again and run the callback twice for each
    // value.
    if (mapper_connected)
        return;
    if (callback) {
        connect(this, &WidgetBaseItem::value_updated, this,
                [this](const QString& value, int index) { callback(value, index); });
    }
    mapper_connected = true;
}

void WidgetBaseItem::mapped(int index) {
    // An error escaping the item goes to the unhandled-error handler. A signal that arrives while
    // value_changed runs is dropped: a box that value_changed opens takes the focus from a line entry,
    // whose editingFinished would otherwise ask the same question again.
    if (in_value_changed)
        return;
    const QScopedValueRollback<bool> running(in_value_changed, true);
    // The scoped flag is reset even if value_changed throws inside guarded.
    guarded([&] { value_changed(index); });
}

} // namespace mirelo
