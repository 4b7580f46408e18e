/*
 * Edits pager CAP codes, one element at a time. CapItem builds one CapCombinedItem per element.
 * Each CapCombinedItem stacks a normal view (CapNormalItem, which splits the text into baud/type,
 * address, function and payload controls) over a free-form line edit. A part control's callback
 * stores the part in CapNormalItem and calls CapCombinedItem::normal_has_changed; the free-form
 * entry calls freeform_has_changed. Either one updates the shared CapCombinedItem::value and emits
 * combined_has_changed, which CapItem maps to value_changed for that element index. Every
 * set_value and load blocks signals, so filling a control from a value never reports an edit.
 */
#include "tabbar/tabbar_capitems.h"

#include "tabbar/tabbar_access.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStackedWidget>

#include <map>

namespace mirelo {

namespace {

// The first group of `pattern` matched at the start of `text`, or nothing.
std::optional<QString> first_group(const char* pattern, const QString& text) {
    // Compiled patterns are cached per thread, keyed by the pattern pointer rather than its text,
    // so each regex constant is compiled once per thread on its first use.
    static thread_local std::map<const char*, QRegularExpression> compiled;
    auto found = compiled.find(pattern);
    if (found == compiled.end()) {
        found = compiled.emplace(pattern, QRegularExpression(QString::fromLatin1(pattern))).first;
    }
    const QRegularExpressionMatch match = found->second.match(text);
    // capturedStart(1) is negative when group 1 took no part in the match. Either case, or no
    // match at all, yields nothing rather than an empty string.
    if (!match.hasMatch() || match.capturedStart(1) < 0) {
        return std::nullopt;
    }
    return match.captured(1);
}

// Reports a finished change of a part control, when there is someone to tell.
void call(const CapPartCallback& callback) {
    // An empty std::function throws when called, so a control built without a callback silently
    // reports nothing.
    if (callback) {
        callback();
    }
}

// A line edit wide enough for `characters` digits of its own font, frame and margins included.
int entry_width(const QLineEdit* edit, int characters) {
    // The width comes from the digit run's own font advance plus two average characters and the
    // line edit's horizontal contents margins.
    const QFontMetrics metrics(edit->font());
    return metrics.horizontalAdvance(QString(characters, QLatin1Char('0'))) + metrics.averageCharWidth() * 2 +
           edit->contentsMargins().left() + edit->contentsMargins().right() + 8;
}

QHBoxLayout* bare_row(QWidget* owner) {
    // Zero margins keep a nested row flush with the rest of the element's layout.
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

} // namespace

// ---- CapParts ----

CapParts CapParts::parse(const std::optional<QString>& text) {
    // A missing or empty text gives four empty parts, so has_valid_header() is false.
    if (!text || text->isEmpty()) {
        return {};
    }
    // Each part is matched on its own from the start of the text. For example, "CA1234567 2 HI"
    // gives "CA", "1234567", "2" and "HI". "CA1234567 2" gives no payload. "CA3000000 2" gives a
    // baud but no address or function, because the address must begin with 0 to 2.
    return CapParts{first_group(CAP_BAUD_REGEX, *text), first_group(CAP_ADDRESS_REGEX, *text),
                    first_group(CAP_FUNCTION_REGEX, *text), first_group(CAP_PAYLOAD_REGEX, *text)};
}

// ---- Part controls ----

const char* const CapNormalBaudItem::BAUD_RANGE[6] = {"CA", "CN", "ca", "cn", "Ca", "Cn"};
const char* const CapNormalBaudItem::BAUD_TEXT[6] = {"512 A",  "512 N",  "1200 A",
                                                     "1200 N", "2400 A", "2400 N"};

CapNormalBaudItem::CapNormalBaudItem(int pocsag_baud_max, CapPartCallback callback_, QWidget* parent)
    : QComboBox(parent), callback(std::move(callback_)) {
    set_baud_range_and_texts(pocsag_baud_max);
    setToolTip(QString::fromUtf8(TOOLTIP_QUARLEN_BAUD));
    setEnabled(static_cast<bool>(callback));
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { call(callback); });
}

void CapNormalBaudItem::set_baud_range_and_texts(int pocsag_baud_max) {
    // 512 offers only the first two codes (CA, CN), 1200 offers four, and any other maximum offers
    // all six.
    const int offered = pocsag_baud_max == 512 ? 2 : pocsag_baud_max == 1200 ? 4 : 6;
    baud_range.clear();
    baud_text.clear();
    for (int i = 0; i < offered; ++i) {
        baud_range << QString::fromLatin1(BAUD_RANGE[i]);
        baud_text << QString::fromLatin1(BAUD_TEXT[i]);
    }
    // Clearing and refilling the list would otherwise fire currentIndexChanged and report a change
    // nobody made.
    const QSignalBlocker blocker(this);
    clear();
    addItems(baud_text);
}

void CapNormalBaudItem::set_value(const std::optional<QString>& value) {
    const QSignalBlocker blocker(this);
    // indexOf gives -1 for a code not offered, for example "Ca" when the maximum is 512, so the
    // combo box shows no selection. CapNormalItem still keeps the parsed code.
    setCurrentIndex(value ? static_cast<int>(baud_range.indexOf(*value)) : -1);
}

std::optional<QString> CapNormalBaudItem::get_value() const {
    const int index = currentIndex();
    // With no selection (index -1) the baud part is absent, which makes the header invalid.
    if (index < 0 || index >= baud_range.size()) {
        return std::nullopt;
    }
    return baud_range.at(index);
}

CapNormalAddressItem::CapNormalAddressItem(CapPartCallback callback_, QWidget* parent)
    : QLineEdit(parent), callback(std::move(callback_)) {
    setInputMask(QString::fromLatin1(CAP_CODE_INPUT_MASK));
    setToolTip(QString::fromUtf8(TOOLTIP_QUARLEN_CAP));
    setFixedWidth(entry_width(this, 7));
    setEnabled(static_cast<bool>(callback));
    // editingFinished fires on Return or loss of focus, so the owner hears about a finished
    // address, not every keystroke.
    connect(this, &QLineEdit::editingFinished, this, [this] { call(callback); });
}

void CapNormalAddressItem::set_value(const std::optional<QString>& value) {
    const QSignalBlocker blocker(this);
    setText(value.value_or(QString()));
}

// Prefixing a type code lets the same address pattern check the digits. A full, in-range entry
// such as "1234567" comes back unchanged, and an incomplete entry gives nothing.
std::optional<QString> CapNormalAddressItem::get_value() const {
    // Seven digits that the address pattern would not take back (3000000) count as no address, so
    // that an edit never stores a value that the item itself cannot parse.
    return first_group(CAP_ADDRESS_REGEX, QStringLiteral("CA") + text());
}

// The offered codes match the [1-4] class that CAP_FUNCTION_REGEX accepts.
const char* const CapNormalFunctionItem::FUNCTION_RANGE[4] = {"1", "2", "3", "4"};

CapNormalFunctionItem::CapNormalFunctionItem(CapPartCallback callback_, QWidget* parent)
    : QComboBox(parent), callback(std::move(callback_)) {
    for (const char* code : FUNCTION_RANGE) {
        addItem(QString::fromLatin1(code));
    }
    setToolTip(QString::fromUtf8(TOOLTIP_QUARLEN_FUNCTION));
    setEnabled(static_cast<bool>(callback));
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { call(callback); });
}

void CapNormalFunctionItem::set_value(const std::optional<QString>& value) {
    const QSignalBlocker blocker(this);
    // The match is exact and case-sensitive. A code not in the list makes findText return -1 and
    // clears the selection.
    setCurrentIndex(value ? findText(*value, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1);
}

std::optional<QString> CapNormalFunctionItem::get_value() const {
    // No selection means no function part, so the composed header is invalid.
    if (currentIndex() < 0) {
        return std::nullopt;
    }
    return currentText();
}

CapNormalPayloadItem::CapNormalPayloadItem(const QString& input_mask, int input_len_max,
                                           CapPartCallback callback_, QWidget* parent)
    : QLineEdit(parent), callback(std::move(callback_)) {
    setMaxLength(input_len_max);
    setInputMask(input_mask);
    setToolTip(QString::fromUtf8(TOOLTIP_QUARLEN_PAYLOAD));
    setMinimumWidth(entry_width(this, 16));
    setEnabled(static_cast<bool>(callback));
    connect(this, &QLineEdit::editingFinished, this, [this] { call(callback); });
}

void CapNormalPayloadItem::set_value(const std::optional<QString>& value) {
    const QSignalBlocker blocker(this);
    setText(value.value_or(QString()));
}

// Always a value, possibly empty. text() leaves an empty payload out, which makes the message
// tone-only.
std::optional<QString> CapNormalPayloadItem::get_value() const {
    return text();
}

// ---- CapNormalItem ----

CapNormalItem::CapNormalItem(const QString& value, const CapItem& parent, CapPartCallback callback_,
                             bool tone_only_, QWidget* parent_widget)
    : QWidget(parent_widget), callback(std::move(callback_)), tone_only(tone_only_) {
    parent.copy_flag_attributes(*this);
    const bool editable = static_cast<bool>(callback);
    // Each part reads its own value back and then tells the owner; a part that did not change keeps the
    // parsed value, even one the control cannot show (a type code beyond the offered baud rates).
    auto part_callback = [this, editable](std::optional<QString> CapNormalItem::*part,
                                          auto* control) -> CapPartCallback {
        if (!editable) {
            return {};
        }
        return [this, part, control] {
            part_changed(this->*part, control->get_value());
        };
    };
    // The parts are built with no callback and get it afterwards, because each callback needs the
    // control's own pointer. Their lambdas read the callback member at call time, so the later
    // assignment takes effect.
    baud_widget = new CapNormalBaudItem(pocsag_baud_max, {}, this);
    address_widget = new CapNormalAddressItem({}, this);
    function_widget = new CapNormalFunctionItem({}, this);
    payload_widget = new CapNormalPayloadItem(input_mask, input_len_max, {}, this);
    baud_widget->callback = part_callback(&CapNormalItem::baud_value, baud_widget);
    address_widget->callback = part_callback(&CapNormalItem::address_value, address_widget);
    function_widget->callback = part_callback(&CapNormalItem::function_value, function_widget);
    payload_widget->callback = part_callback(&CapNormalItem::payload_value, payload_widget);
    // The part constructors disabled themselves for lacking a callback; this sets the real
    // editability for all four at once.
    for (QWidget* part : {static_cast<QWidget*>(baud_widget), static_cast<QWidget*>(address_widget),
                          static_cast<QWidget*>(function_widget), static_cast<QWidget*>(payload_widget)}) {
        part->setEnabled(editable);
    }

    QHBoxLayout* row = bare_row(this);
    row->addWidget(baud_widget);
    row->addWidget(address_widget);
    row->addWidget(function_widget);
    // A tone-only element hides the payload and keeps it out of the layout. has_payload() then
    // keeps it out of text() even if one was parsed.
    if (tone_only) {
        payload_widget->hide();
    } else {
        row->addWidget(payload_widget, 1);
    }
    // Loading through setText fills the controls with signals blocked, so construction reports no
    // edit.
    setText(value);
}

// All four stored parts are replaced, including ones a control cannot show, so text() recomposes
// what was parsed.
void CapNormalItem::setText(const QString& text) {
    const CapParts parts = CapParts::parse(text);
    baud_value = parts.baud;
    address_value = parts.address;
    function_value = parts.function;
    payload_value = parts.payload;
    set_parts();
}

void CapNormalItem::set_parts() {
    baud_widget->set_value(baud_value);
    address_widget->set_value(address_value);
    function_widget->set_value(function_value);
    payload_widget->set_value(payload_value);
}

// For example, "CA" + "1234567" + "2" + "HI" composes "CA1234567 2 HI". An empty payload gives
// "CA1234567 2", and any missing header part gives an empty text.
QString CapNormalItem::text() const {
    if (!has_valid_header()) {
        return QString();
    }
    // The three header parts are dereferenced only after has_valid_header() has confirmed all
    // three are present.
    QString composed = *baud_value + *address_value + QLatin1Char(' ') + *function_value;
    if (has_payload() && !payload_value->isEmpty()) {
        composed += QLatin1Char(' ') + *payload_value;
    }
    return composed;
}

bool CapNormalItem::has_valid_header() const {
    return baud_value && address_value && function_value;
}

bool CapNormalItem::has_payload() const {
    return !tone_only && payload_value.has_value();
}

// Each part gets the sheet passed through retarget_style_sheet, from this class's meta-object to
// the part's own.
void CapNormalItem::setStyleSheet(const QString& sheet) {
    const QMetaObject& own = CapNormalItem::staticMetaObject;
    baud_widget->setStyleSheet(retarget_style_sheet(sheet, own, CapNormalBaudItem::staticMetaObject));
    address_widget->setStyleSheet(retarget_style_sheet(sheet, own, CapNormalAddressItem::staticMetaObject));
    function_widget->setStyleSheet(retarget_style_sheet(sheet, own, CapNormalFunctionItem::staticMetaObject));
    payload_widget->setStyleSheet(retarget_style_sheet(sheet, own, CapNormalPayloadItem::staticMetaObject));
}

// The part is stored before the owner is told, so the owner's call to text() already includes the
// edit.
void CapNormalItem::part_changed(std::optional<QString>& part, std::optional<QString> value) {
    part = std::move(value);
    call(callback);
}

// ---- CapFreeformItem ----

CapFreeformItem::CapFreeformItem(const QString& value, const CapItem& parent, CapPartCallback callback_,
                                 QWidget* parent_widget)
    : QLineEdit(parent_widget), callback(std::move(callback_)) {
    parent.copy_flag_attributes(*this);
    // The limit allows the fixed header before the message as well as the longest message.
    setMaxLength(input_len_max + INPUT_MSG_HEADER_STRLEN);
    setInputMask(input_mask);
    setText(value);
    setToolTip(QString::fromUtf8(TOOLTIP_QUARLEN_MESSAGE));
    // Without a callback nothing typed here would be taken; the text stays selectable for copying.
    setReadOnly(!callback);
    if (callback) {
        connect(this, &QLineEdit::editingFinished, this, [this] { callback(); });
    }
}

// ---- CapCombinedItem ----

CapCombinedItem::CapCombinedItem(const QString& value_, CapItem* parent_, bool readonly, bool tone_only_,
                                 QWidget* parent_widget)
    : QWidget(parent_widget), parent(parent_), tone_only(tone_only_), value(value_),
      stacked_widget(new QStackedWidget(this)) {
    parent->copy_flag_attributes(*this);
    stacked_widget->setContentsMargins(0, 0, 0, 0);
    // A stacked layout claims every extra pixel in both directions; an element is one line high.
    stacked_widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A read-only element passes empty callbacks, so the normal parts stay disabled and the
    // free-form entry stays read-only.
    cap_widget_normal = new CapNormalItem(
        value, *parent, readonly ? CapPartCallback() : [this] { normal_has_changed(); }, tone_only);
    cap_widget_freeform = new CapFreeformItem(
        value, *parent, readonly ? CapPartCallback() : [this] { freeform_has_changed(); });
    cap_widget_normal->setContentsMargins(0, 0, 0, 0);
    cap_widget_freeform->setContentsMargins(0, 0, 0, 0);
    // The insertion order must match NORMAL_INDEX and FREEFORM_INDEX, which is_normal_view and
    // handle_stack rely on.
    stacked_widget->insertWidget(NORMAL_INDEX, cap_widget_normal);
    stacked_widget->insertWidget(FREEFORM_INDEX, cap_widget_freeform);
    stacked_widget->setCurrentIndex(NORMAL_INDEX);

    QHBoxLayout* row = bare_row(this);
    row->addWidget(stacked_widget);
    // The switch exists only when the free-form view is offered. Checked means the normal view,
    // which is why it starts checked along with the stack.
    if (has_freeform()) {
        freeform_switch = new QCheckBox(this);
        freeform_switch->setChecked(true);
        // The tooltip depends on whether the normal view may be used when the format is invalid.
        freeform_switch->setToolTip(QString::fromUtf8(allow_normal ? TOOLTIP_QUARLEN_NORMAL_SWITCH
                                                                   : TOOLTIP_QUARLEN_FREEFORM_SWITCH));
        connect(freeform_switch, &QCheckBox::stateChanged, this,
                [this](int state) { handle_stack(state == Qt::Checked); });
        row->addWidget(freeform_switch);
    }
    // A value whose header does not parse moves straight to the free-form view.
    select_freeform_or_normal_entry();
}

bool CapCombinedItem::has_freeform() const {
    return allow_freeform && !tone_only;
}

bool CapCombinedItem::is_normal_view() const {
    return stacked_widget->currentIndex() == NORMAL_INDEX;
}

// value is what both views reload from on every view switch or free-form edit, so it is set first.
void CapCombinedItem::setText(const QString& text) {
    value = text;
    cap_widget_normal->setText(value);
    cap_widget_freeform->setText(value);
}

void CapCombinedItem::setStyleSheet(const QString& sheet) {
    const QMetaObject& own = CapCombinedItem::staticMetaObject;
    cap_widget_normal->setStyleSheet(retarget_style_sheet(sheet, own, CapNormalItem::staticMetaObject));
    cap_widget_freeform->setStyleSheet(retarget_style_sheet(sheet, own, CapFreeformItem::staticMetaObject));
}

// An incomplete header keeps the previous value and emits nothing, so an edit stuck halfway is
// never stored.
void CapCombinedItem::normal_has_changed() {
    if (!cap_widget_normal->has_valid_header()) {
        // Nothing is taken from an incomplete header; the element shows that it holds no valid value.
        parent->set_error(this);
        return;
    }
    value = cap_widget_normal->text();
    Q_EMIT combined_has_changed();
}

// A free-form edit is always passed on. The view is then chosen again, because the new text may or
// may not parse.
void CapCombinedItem::freeform_has_changed() {
    value = cap_widget_freeform->text();
    select_freeform_or_normal_entry();
    Q_EMIT combined_has_changed();
}

// Each view is reloaded from value before it is shown, so it never displays text left over from
// before the other view's edits.
void CapCombinedItem::handle_stack(bool checked) {
    if (checked) {
        cap_widget_normal->setText(value);
        stacked_widget->setCurrentIndex(NORMAL_INDEX);
        if (allow_normal && !cap_widget_normal->has_valid_header()) {
            parent->set_error(this);
        }
    } else {
        cap_widget_freeform->setText(value);
        stacked_widget->setCurrentIndex(FREEFORM_INDEX);
    }
}

// freeform_switch is non-null whenever has_freeform() is true, since both are decided by the same
// condition in the constructor. A valid header unlocks the switch but leaves the current view as
// it is.
void CapCombinedItem::select_freeform_or_normal_entry() {
    cap_widget_normal->setText(value);
    const bool valid = cap_widget_normal->has_valid_header();
    if (has_freeform()) {
        if (valid) {
            freeform_switch->setEnabled(true);
            freeform_switch->setStyleSheet(QString());
        } else {
            if (freeform_switch->isChecked()) {
                freeform_switch->setChecked(false); // shows the free-form view through handle_stack
            } else {
                // The switch is already unchecked, so no stateChanged will fire; the free-form
                // view is reloaded here directly.
                handle_stack(false);
            }
            // When the normal view is not allowed for an invalid header, the switch is locked and
            // styled as locked.
            if (!allow_normal) {
                freeform_switch->setEnabled(false);
                freeform_switch->setStyleSheet(QString::fromLatin1(CAP_SWITCH_LOCKED_STYLE));
            }
        }
    } else if (!valid) {
        // Without a free-form view an invalid value has nowhere to be edited, so the element only
        // shows an error.
        parent->set_error(this);
    }
}

// ---- CapItem ----

CapItem::CapItem(const QString& label_, ValueListPtr value_original_, ValueListPtr value_current_,
                 Callback callback_, const std::optional<QStringList>&, const std::optional<QString>& help,
                 const std::optional<QStringList>& flags, int, QWidget* parent, bool tone_only_)
    : WidgetBaseItem(label_, std::move(value_original_), std::move(value_current_), std::move(callback_),
                     help, flags, parent),
      tone_only(tone_only_) {
    // Without values no element is built and combined_items stays empty.
    if (!has_values()) {
        return;
    }
    for (int i = 0; i < element_count(); ++i) {
        const std::optional<QString> current = current_at(i);
        auto* combined =
            new CapCombinedItem(format_value(current).value_or(QString()), this, readonly, tone_only);
        combined_items.push_back(combined);
        element_layout->addWidget(combined);
        if (callback) {
            // Only editable items connect the element's signal to its index.
            add_mapping(combined, &CapCombinedItem::combined_has_changed, i);
        }
        // A missing original or an unconvertible current value marks the element as erroneous from
        // the start.
        if (!original_at(i) || !is_convertible(current)) {
            set_error(combined);
        }
    }
}

// For example, "CA1234567 2" is usable in any element, while "HELLO" is usable only where the
// free-form view is offered.
bool CapItem::is_usable(int index) const {
    const std::optional<QString> current = current_at(index);
    if (!current || !is_convertible(current)) {
        return false;
    }
    // Without the free-form view a value whose header does not parse cannot be edited as it is.
    const CapCombinedItem* combined = combined_items.at(static_cast<std::size_t>(index));
    return combined->has_freeform() || CapParts::parse(format_value(current)).has_valid_header();
}

void CapItem::value_changed(int index) {
    CapCombinedItem* combined = combined_items.at(static_cast<std::size_t>(index));
    const std::optional<QString> current = current_at(index);
    // Only an edit is taken: the element still showing its value (a refresh after a write, or a slot
    // whose read failed and which shows empty) must not turn into an empty value that would be written.
    if (combined->text() == format_value(current).value_or(QString())) {
        show_state(combined, index, is_usable(index));
        return;
    }
    // When refuse_unsendable accepts no send, the element returns to the current value and nothing
    // is stored.
    if (refuse_unsendable(combined->text())) {
        combined->setText(format_value(current).value_or(QString()));
        show_state(combined, index);
        return;
    }
    // The element shows the text take_typed returns, and a value is stored only when it gives one.
    const TypedValue typed = take_typed(combined->text(), current);
    combined->setText(typed.shown);
    if (typed.value) {
        store_value(index, typed.value);
    }
    show_state(combined, index);
}

std::vector<QWidget*> CapItem::element_controls(int index) const {
    // An out-of-range index yields no controls rather than throwing.
    if (index < 0 || index >= static_cast<int>(combined_items.size())) {
        return {};
    }
    return {combined_items[static_cast<std::size_t>(index)]};
}

// The part classes are checked first. The only QCheckBox an element holds is the view switch, and
// any other control gets an empty name.
QString CapItem::part_name(const QWidget* control) const {
    const char* part = nullptr;
    if (qobject_cast<const CapNormalBaudItem*>(control) != nullptr) {
        part = PAGE_PART_CAP_BAUD;
    } else if (qobject_cast<const CapNormalAddressItem*>(control) != nullptr) {
        part = PAGE_PART_CAP_ADDRESS;
    } else if (qobject_cast<const CapNormalFunctionItem*>(control) != nullptr) {
        part = PAGE_PART_CAP_FUNCTION;
    } else if (qobject_cast<const CapNormalPayloadItem*>(control) != nullptr) {
        part = PAGE_PART_CAP_PAYLOAD;
    } else if (qobject_cast<const CapFreeformItem*>(control) != nullptr) {
        part = PAGE_PART_CAP_FREEFORM;
    } else if (qobject_cast<const QCheckBox*>(control) != nullptr) {
        part = PAGE_PART_CAP_SWITCH;
    }
    return part != nullptr ? QString::fromUtf8(part) : QString();
}

QString CapItem::error_reason(int index) const {
    // Missing or unconvertible values use the base reason. Otherwise the value is present but not
    // a usable CAP code.
    if (index >= 0 && (!original_at(index) || !is_convertible(current_at(index)))) {
        return WidgetBaseItem::error_reason(index);
    }
    return QString::fromUtf8(PAGE_ERROR_NOT_A_CAP_CODE);
}

void CapItem::show_current(int index) {
    CapCombinedItem* combined = combined_items.at(static_cast<std::size_t>(index));
    // The parts take the text with their signals blocked; the view follows what the new text allows.
    combined->setText(format_value(current_at(index)).value_or(QString()));
    combined->select_freeform_or_normal_entry();
    // The element's look follows is_usable, so a value only the hidden free-form view could take
    // is shown as an error.
    show_state(combined, index, is_usable(index));
}

// CAPMSG keeps the payload (tone_only false).
CapMsgItem::CapMsgItem(const QString& label, ValueListPtr value_original, ValueListPtr value_current,
                       Callback callback, const std::optional<QStringList>& range,
                       const std::optional<QString>& help, const std::optional<QStringList>& flags, int order,
                       QWidget* parent)
    : CapItem(label, std::move(value_original), std::move(value_current), std::move(callback), range, help,
              flags, order, parent, false) {}

// CAPONLY hides the payload (tone_only true), and has_freeform() is then false, so it never offers
// the free-form view.
CapOnlyItem::CapOnlyItem(const QString& label, ValueListPtr value_original, ValueListPtr value_current,
                         Callback callback, const std::optional<QStringList>& range,
                         const std::optional<QString>& help, const std::optional<QStringList>& flags,
                         int order, QWidget* parent)
    : CapItem(label, std::move(value_original), std::move(value_current), std::move(callback), range, help,
              flags, order, parent, true) {}

} // namespace mirelo
