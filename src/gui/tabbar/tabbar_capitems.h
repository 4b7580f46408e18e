// Pager addresses on the configuration pages: the widget types CAPMSG (an address with a message) and
// CAPONLY (an address for a tone-only call). Each element is shown as a row of parts (baud and type,
// seven-digit CAP address, function code, message) and, where the definition allows it, as a free-form
// entry of the whole text with a switch between the two views. Built by the pages (tabbar.h).
#pragma once

#include "tabbar/tabbar_style.h"
#include "tabbar/tabbar_widgetitem.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QStackedWidget;

namespace mirelo {

class CapItem;

// The text before the message: type code, address, blank, function code, blank.
inline constexpr int INPUT_MSG_HEADER_STRLEN = 12;

inline constexpr const char CAP_BAUD_REGEX[] = "^(CA|CN|ca|cn|Ca|Cn)";
inline constexpr const char CAP_ADDRESS_REGEX[] = "^[Cc][AaNn]([0-2][0-9]{6})";
inline constexpr const char CAP_FUNCTION_REGEX[] = "^[Cc][AaNn][0-9]{7} ([1-4])";
inline constexpr const char CAP_PAYLOAD_REGEX[] = "^[Cc][AaNn][0-9]{7} [1-4] (.*[^\\r])";

inline constexpr const char TOOLTIP_QUARLEN_BAUD[] =
    "Format: <baud> <type>\n"
    "Where <baud> is 512, 1200 or 2400 (if supported by your device)\n"
    "and <type> is 'A' for Alphanumeric and 'N' for Numeric";
inline constexpr const char TOOLTIP_QUARLEN_CAP[] =
    "CAP (Channel Access Protocol) code: Address of the receiving device\n"
    "Valid range is normally 0000008 to 2000000";
inline constexpr const char TOOLTIP_QUARLEN_FUNCTION[] =
    "Function code, also known as pager beep level or pager sub-address";
inline constexpr const char TOOLTIP_QUARLEN_PAYLOAD[] =
    "Message payload; if left empty, the message will be tone-only";
inline constexpr const char TOOLTIP_QUARLEN_MESSAGE[] = "Free format entry";
inline constexpr const char TOOLTIP_QUARLEN_FREEFORM_SWITCH[] =
    "Switch between normal and freeform entry\n"
    "Normal entry is only allowed if the format is valid";
inline constexpr const char TOOLTIP_QUARLEN_NORMAL_SWITCH[] = "Switch between normal and freeform entry";

// The look of the view switch while only the free-form view may be used.
inline constexpr const char CAP_SWITCH_LOCKED_STYLE[] =
    "QCheckBox { spacing: 0px; }QCheckBox::indicator { border: 1px solid black; }"
    "QCheckBox::indicator { background-color : rgb(255, 200, 200); }";

using CapPartCallback = std::function<void()>;

// Baud rate and pager type selector.
class CapNormalBaudItem : public QComboBox {
    Q_OBJECT
public:
    static const char* const BAUD_RANGE[6];
    static const char* const BAUD_TEXT[6];

    CapNormalBaudItem(int pocsag_baud_max, CapPartCallback callback, QWidget* parent = nullptr);

    // Offers the type codes up to the highest baud rate: 512, 1200, or all three rates.
    void set_baud_range_and_texts(int pocsag_baud_max);
    void set_value(const std::optional<QString>& value);
    std::optional<QString> get_value() const;

    QStringList baud_range;
    QStringList baud_text;
    CapPartCallback callback;
};

// The seven-digit CAP address.
class CapNormalAddressItem : public QLineEdit {
    Q_OBJECT
public:
    static constexpr const char CAP_CODE_INPUT_MASK[] = "9999999;?";

    CapNormalAddressItem(CapPartCallback callback, QWidget* parent = nullptr);

    void set_value(const std::optional<QString>& value);
    std::optional<QString> get_value() const;

    CapPartCallback callback;
};

// The function code, 1 to 4.
class CapNormalFunctionItem : public QComboBox {
    Q_OBJECT
public:
    static const char* const FUNCTION_RANGE[4];

    CapNormalFunctionItem(CapPartCallback callback, QWidget* parent = nullptr);

    void set_value(const std::optional<QString>& value);
    std::optional<QString> get_value() const;

    CapPartCallback callback;
};

// The message text.
class CapNormalPayloadItem : public QLineEdit {
    Q_OBJECT
public:
    CapNormalPayloadItem(const QString& input_mask, int input_len_max, CapPartCallback callback,
                         QWidget* parent = nullptr);

    void set_value(const std::optional<QString>& value);
    std::optional<QString> get_value() const;

    CapPartCallback callback;
};

// The parts of one CAP value, parsed from its text and composed back.
struct CapParts {
    std::optional<QString> baud;
    std::optional<QString> address;
    std::optional<QString> function;
    std::optional<QString> payload;

    static CapParts parse(const std::optional<QString>& text);
    bool has_valid_header() const { return baud && address && function; }
};

// The normal view of one element: the four part controls in a row.
class CapNormalItem : public QWidget, public FlagAttributes, public StyledControl {
    Q_OBJECT
public:
    // Without a callback the parts are disabled.
    CapNormalItem(const QString& value, const CapItem& parent, CapPartCallback callback, bool tone_only,
                  QWidget* parent_widget = nullptr);

    void setText(const QString& text);
    // The composed value; empty when the header is not valid.
    QString text() const;
    bool has_valid_header() const;
    bool has_payload() const;
    void setStyleSheet(const QString& sheet) override;

    CapPartCallback callback;
    bool tone_only;
    CapNormalBaudItem* baud_widget;
    CapNormalAddressItem* address_widget;
    CapNormalFunctionItem* function_widget;
    CapNormalPayloadItem* payload_widget;
    std::optional<QString> baud_value;
    std::optional<QString> address_value;
    std::optional<QString> function_value;
    std::optional<QString> payload_value;

private:
    void set_parts();
    void part_changed(std::optional<QString>& part, std::optional<QString> value);
};

// The free-form view of one element: the whole text in one entry.
class CapFreeformItem : public QLineEdit, public FlagAttributes {
    Q_OBJECT
public:
    // Without a callback the entry is read-only.
    CapFreeformItem(const QString& value, const CapItem& parent, CapPartCallback callback,
                    QWidget* parent_widget = nullptr);

    CapPartCallback callback;
};

// One element of a CAP item: the normal and the free-form view in a stack, and the switch between them
// when the free-form view is offered.
class CapCombinedItem : public QWidget, public FlagAttributes, public StyledControl {
    Q_OBJECT
public:
    static constexpr int NORMAL_INDEX = 0;
    static constexpr int FREEFORM_INDEX = 1;

    CapCombinedItem(const QString& value, CapItem* parent, bool readonly, bool tone_only,
                    QWidget* parent_widget = nullptr);

    QString text() const { return value; }
    void setText(const QString& text);
    void setStyleSheet(const QString& sheet) override;
    bool has_freeform() const;
    bool is_normal_view() const;

    void normal_has_changed();
    void freeform_has_changed();
    void handle_stack(bool checked);
    void select_freeform_or_normal_entry();

    CapItem* parent;
    bool tone_only;
    QString value;
    QStackedWidget* stacked_widget;
    CapNormalItem* cap_widget_normal;
    CapFreeformItem* cap_widget_freeform;
    QCheckBox* freeform_switch = nullptr;

Q_SIGNALS:
    void combined_has_changed();
};

// The widget item of the CAP types: one combined entry per element.
class CapItem : public WidgetBaseItem {
    Q_OBJECT
public:
    CapItem(const QString& label, ValueListPtr value_original, ValueListPtr value_current, Callback callback,
            const std::optional<QStringList>& range, const std::optional<QString>& help,
            const std::optional<QStringList>& flags, int order, QWidget* parent, bool tone_only);

    void value_changed(int index) override;
    std::vector<QWidget*> element_controls(int index) const override;
    // Which part of a CAP code the control edits.
    QString part_name(const QWidget* control) const override;
    QString error_reason(int index) const override;
    void show_current(int index) override;
    // Whether the element's value can be shown for editing as it is: present, convertible, and in the
    // normal form unless the free-form view is offered.
    bool is_usable(int index) const;

    bool tone_only;
    std::vector<CapCombinedItem*> combined_items;
};

// CAPMSG: address and message.
class CapMsgItem : public CapItem {
    Q_OBJECT
public:
    CapMsgItem(const QString& label, ValueListPtr value_original, ValueListPtr value_current,
               Callback callback, const std::optional<QStringList>& range, const std::optional<QString>& help,
               const std::optional<QStringList>& flags, int order, QWidget* parent);
};

// CAPONLY: address for a tone-only call.
class CapOnlyItem : public CapItem {
    Q_OBJECT
public:
    CapOnlyItem(const QString& label, ValueListPtr value_original, ValueListPtr value_current,
                Callback callback, const std::optional<QStringList>& range,
                const std::optional<QString>& help, const std::optional<QStringList>& flags, int order,
                QWidget* parent);
};

} // namespace mirelo
