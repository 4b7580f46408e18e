#include "tabbar/tabbar_textitems.h"

#include <QFontMetrics>
#include <QLineEdit>

namespace mirelo {

namespace {
// The widest an entry grows for a long maximum length: wider than that it would only push the other
// items off the page.
constexpr int TEXT_ENTRY_CHARS_MAX = 48;

// The width at which an entry shows `characters` characters of ordinary text whole: its own size hint
// (made for a fixed number of characters) with the text part widened or narrowed to `characters`.
int entry_width_for(const QLineEdit* entry, int characters) {
    const QFontMetrics metrics(entry->font());
    const int own_chars = 17; // what QLineEdit's size hint is made for
    const int own = entry->sizeHint().width() - metrics.horizontalAdvance(QLatin1Char('x')) * own_chars;
    const int per_char = qMax(metrics.horizontalAdvance(QLatin1Char('x')), metrics.averageCharWidth());
    return own + per_char * characters;
}

constexpr int IP4_OCTETS = 4;
constexpr int IP4_OCTET_MAX = 255;

bool is_empty_octet(const QString& part) {
    return part.isEmpty() || part == QLatin1String("___") || part == QLatin1String("   ");
}

QString strip_blanks_and_underscores(const QString& part) {
    int first = 0;
    int last = int(part.size());
    auto is_filler = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('_');
    };
    while (first < last && is_filler(part.at(first)))
        ++first;
    while (last > first && is_filler(part.at(last - 1)))
        --last;
    return part.mid(first, last - first);
}
} // namespace

QValidator::State IP4Validator::validate(QString& text, int&) const {
    if (text.isEmpty())
        return Acceptable;
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() > IP4_OCTETS)
        return Invalid;
    bool any_empty = false;
    for (const QString& part : parts) {
        if (is_empty_octet(part)) {
            any_empty = true;
            continue;
        }
        const QString digits = strip_blanks_and_underscores(part);
        bool ok = !digits.isEmpty();
        for (QChar c : digits)
            ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!ok)
            return Intermediate;
        // Up to three digits reach here through the mask; longer runs are compared without overflow.
        const int value = digits.size() > 3 ? IP4_OCTET_MAX + 1 : digits.toInt();
        if (value > IP4_OCTET_MAX)
            return Invalid;
    }
    return parts.size() < IP4_OCTETS || any_empty ? Intermediate : Acceptable;
}

TextItem::TextItem(const QString& label, ValueListPtr value_original, ValueListPtr value_current,
                   Callback callback, const std::optional<QStringList>&, const std::optional<QString>& help,
                   const std::optional<QStringList>& flags, int, QWidget* parent)
    : WidgetBaseItem(label, std::move(value_original), std::move(value_current), std::move(callback), help,
                     flags, parent) {
    if (!has_values())
        return;
    // A length the definition sets is shown: the entry is as wide as that many characters (within
    // reason), so a name can be read whole. Masked and address entries take the width of their form.
    const std::optional<int> shown_length = input_mask.isEmpty() && !is_ip_address
                                                ? flag_integer(flags, WG_FLAG_INPUTLENMAX, label)
                                                : std::nullopt;
    for (int i = 0; i < element_count(); ++i) {
        // The text goes in once the length is set: a text given to the constructor would be laid out
        // twice, since setting the length sets the text again.
        auto* entry = new QLineEdit;
        entry->setMaxLength(input_len_max);
        entry->setText(format_value(current_at(i)).value_or(QString()));
        entry->setInputMask(input_mask);
        if (shown_length)
            entry->setMinimumWidth(entry_width_for(entry, qMin(*shown_length, TEXT_ENTRY_CHARS_MAX)));
        text_items.push_back(entry);
        element_layout->addWidget(entry);
        if (this->callback)
            add_mapping(entry, &QLineEdit::editingFinished, i);
        if (readonly) {
            entry->setReadOnly(true);
            entry->setStyleSheet(style_sheet_for(entry, STYLE_READONLY_RULE));
        }
        if (!original_at(i) || !is_usable(current_at(i)))
            set_error(entry);
        if (is_ip_address) {
            entry->setInputMask(QString::fromLatin1(IP4_INPUT_MASK));
            entry->setValidator(new IP4Validator(entry));
        }
    }
}

bool TextItem::is_usable(const std::optional<QString>& value) const {
    return value.has_value() && is_convertible(value);
}

void TextItem::value_changed(int index) {
    QLineEdit* entry = text_items.at(size_t(index));
    const std::optional<QString> current = current_at(index);
    // Only a typed text is taken: leaving an entry untouched (or a refresh) must neither turn a missing
    // value into an empty one nor re-round a value that the display shows rounded.
    if (entry->isModified() && refuse_unsendable(entry->text())) {
        entry->setText(format_value(current).value_or(QString()));
    } else if (entry->isModified()) {
        const TypedValue typed = take_typed(entry->text(), current);
        entry->setText(typed.shown);
        if (typed.value)
            store_value(index, typed.value);
    }
    show_state(entry, index, is_usable(current_at(index)));
}

std::vector<QWidget*> TextItem::element_controls(int index) const {
    if (index < 0 || index >= int(text_items.size()))
        return {};
    return {text_items[size_t(index)]};
}

void TextItem::show_current(int index) {
    QLineEdit* entry = text_items.at(size_t(index));
    // setText clears the entry's modified mark, so leaving the entry later takes nothing from it.
    entry->setText(format_value(current_at(index)).value_or(QString()));
    show_state(entry, index, is_usable(current_at(index)));
}

} // namespace mirelo
