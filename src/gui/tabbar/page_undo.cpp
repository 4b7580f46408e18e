#include "tabbar/page_undo.h"

#include "app/text_format.h"
#include "app/unhandled_error.h"
#include "tabbar/tabbar.h"
#include "tabbar/tabbar_bititems.h"
#include "tabbar/tabbar_capitems.h"
#include "tabbar/tabbar_clickitems.h"
#include "tabbar/tabbar_textitems.h"

#include <QLabel>
#include <QTabWidget>

namespace mirelo {

namespace {

// Shows the page that holds `item`, in every tab widget above it, and scrolls the item into view there,
// so that an undone or redone edit is seen where it happens.
void bring_into_view(WidgetBaseItem& item) {
    QWidget* child = &item;
    bool scrolled = false;
    for (QWidget* above = item.parentWidget(); above != nullptr; above = above->parentWidget()) {
        if (auto* page = qobject_cast<DynamicTabPage*>(above); page != nullptr && !scrolled) {
            if (page->scroll_area() != nullptr) {
                page->scroll_area()->ensureWidgetVisible(&item);
            }
            scrolled = true;
        }
        if (auto* tabs = qobject_cast<QTabWidget*>(above)) {
            // Of the widgets passed on the way up, the page of this tab widget is the one it knows.
            const int index = tabs->indexOf(child);
            if (index >= 0) {
                tabs->setCurrentIndex(index);
            }
        }
        if (qobject_cast<DynamicTabPage*>(above) != nullptr) {
            child = above;
        }
    }
}

} // namespace

ElementEdit::ElementEdit(WidgetBaseItem& item, int index, std::optional<QString> before,
                         std::optional<QString> after)
    : item_(&item), index_(index), before_(std::move(before)), after_(std::move(after)) {}

void ElementEdit::undo() {
    apply(before_);
}

void ElementEdit::redo() {
    // The first redo is the push of an edit the page has made already.
    if (applied_) {
        applied_ = false;
        return;
    }
    apply(after_);
}

void ElementEdit::apply(const std::optional<QString>& value) {
    if (!item_) {
        return;
    }
    // Reached from an Edit menu action: an error goes to the unhandled-error handler, not into Qt.
    guarded([&] {
        item_->restore_element(index_, value);
        bring_into_view(*item_);
    });
}

QString ElementEdit::element_name() const {
    if (!item_) {
        return {};
    }
    const QString label = item_->label->text();
    if (item_->element_count() < 2) {
        return label;
    }
    // The number the page shows beside the element when it numbers them, else counting from 1.
    return format(QString::fromUtf8(EDIT_TEXT_ELEMENT), label, item_->start_index.value_or(1) + index_);
}

TypedEdit::TypedEdit(WidgetBaseItem& item, int index, std::optional<QString> before,
                     std::optional<QString> after)
    : ElementEdit(item, index, std::move(before), std::move(after)) {
    setText(format(QString::fromUtf8(EDIT_TEXT_TYPED), element_name()));
}

ChoiceEdit::ChoiceEdit(WidgetBaseItem& item, int index, std::optional<QString> before,
                       std::optional<QString> after)
    : ElementEdit(item, index, std::move(before), std::move(after)) {
    setText(format(QString::fromUtf8(EDIT_TEXT_CHOICE), element_name()));
}

CheckEdit::CheckEdit(WidgetBaseItem& item, int index, std::optional<QString> before,
                     std::optional<QString> after)
    : ElementEdit(item, index, std::move(before), std::move(after)) {
    setText(format(QString::fromUtf8(EDIT_TEXT_CHECK), element_name()));
}

ToggleEdit::ToggleEdit(WidgetBaseItem& item, int index, std::optional<QString> before,
                       std::optional<QString> after)
    : ElementEdit(item, index, std::move(before), std::move(after)) {
    setText(format(QString::fromUtf8(EDIT_TEXT_TOGGLE), element_name()));
}

CapPartEdit::CapPartEdit(WidgetBaseItem& item, int index, std::optional<QString> before,
                         std::optional<QString> after)
    : ElementEdit(item, index, std::move(before), std::move(after)) {
    setText(format(QString::fromUtf8(EDIT_TEXT_CAP_PART), changed_part(this->before(), this->after()),
                   element_name()));
}

QString CapPartEdit::changed_part(const std::optional<QString>& before, const std::optional<QString>& after) {
    const CapParts old_parts = CapParts::parse(before);
    const CapParts new_parts = CapParts::parse(after);
    // A value that is not in the normal form on either side was edited as free text.
    if (!old_parts.has_valid_header() || !new_parts.has_valid_header()) {
        return QString::fromUtf8(EDIT_CAP_WHOLE);
    }
    const std::pair<bool, const char*> parts[] = {
        {old_parts.baud != new_parts.baud, EDIT_CAP_BAUD},
        {old_parts.address != new_parts.address, EDIT_CAP_ADDRESS},
        {old_parts.function != new_parts.function, EDIT_CAP_FUNCTION},
        {old_parts.payload != new_parts.payload, EDIT_CAP_PAYLOAD},
    };
    const char* changed = nullptr;
    for (const auto& [differs, name] : parts) {
        if (differs) {
            if (changed != nullptr) {
                return QString::fromUtf8(EDIT_CAP_WHOLE);
            }
            changed = name;
        }
    }
    return QString::fromUtf8(changed != nullptr ? changed : EDIT_CAP_WHOLE);
}

namespace {

// The name of the one bit of the field that differs between the two register values: its text when the
// bit shows the same text on and off, else its position in the field; empty when not exactly one differs.
QString changed_bit(const BitsItem& item, const std::optional<QString>& before,
                    const std::optional<QString>& after) {
    const std::optional<quint64> old_value = item.register_value(before);
    const std::optional<quint64> new_value = item.register_value(after);
    if (!old_value || !new_value || item.bit_offset >= BITS_REGISTER_WIDTH) {
        return {};
    }
    const quint64 differing = ((*old_value ^ *new_value) & ~item.bit_mask) >> item.bit_offset;
    if (differing == 0 || (differing & (differing - 1)) != 0) {
        return {};
    }
    int position = 0;
    while (((differing >> position) & 1) == 0) {
        ++position;
    }
    if (position < int(item.range.size())) {
        const auto& [off_text, on_text] = item.range[std::size_t(position)];
        if (off_text == on_text && !off_text.isEmpty()) {
            return off_text;
        }
    }
    return QString::number(position);
}

} // namespace

BitEdit::BitEdit(WidgetBaseItem& item, int index, std::optional<QString> before, std::optional<QString> after)
    : ElementEdit(item, index, std::move(before), std::move(after)) {
    const auto* bits = qobject_cast<const BitsItem*>(&item);
    const QString bit = bits != nullptr ? changed_bit(*bits, this->before(), this->after()) : QString();
    setText(bit.isEmpty() ? format(QString::fromUtf8(EDIT_TEXT_CHOICE), element_name())
                          : format(QString::fromUtf8(EDIT_TEXT_BIT), bit, element_name()));
}

std::unique_ptr<ElementEdit> make_element_edit(WidgetBaseItem& item, int index,
                                               const std::optional<QString>& before,
                                               const std::optional<QString>& after) {
    if (qobject_cast<TextItem*>(&item) != nullptr) {
        return std::make_unique<TypedEdit>(item, index, before, after);
    }
    if (qobject_cast<CheckItem*>(&item) != nullptr) {
        if (item.toggleWidget == ToggleWidget::CheckBox) {
            return std::make_unique<CheckEdit>(item, index, before, after);
        }
        return std::make_unique<ToggleEdit>(item, index, before, after);
    }
    if (qobject_cast<CapItem*>(&item) != nullptr) {
        return std::make_unique<CapPartEdit>(item, index, before, after);
    }
    if (qobject_cast<BitsItem*>(&item) != nullptr) {
        return std::make_unique<BitEdit>(item, index, before, after);
    }
    // Radio buttons, list entries, and any kind that chooses among values.
    return std::make_unique<ChoiceEdit>(item, index, before, after);
}

} // namespace mirelo
