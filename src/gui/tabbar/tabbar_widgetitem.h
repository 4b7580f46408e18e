// The widget item base of the configuration pages. A page shows every model widget (WidgetItem) of a
// group as one widget item: a labelled block with one control, or one row of controls, per element of
// the widget's value array. WidgetBaseItem holds what every kind shares; the kinds (check, select,
// combo, text, CAP and bit items) build their controls on it.
//
// How a kind is built on it (the API in short):
// - Every kind's constructor takes the nine arguments of a widget row, in this order: label,
//   value_original, value_current, callback, range, help, flags, order, parent; it passes all but range
//   and order on to WidgetBaseItem. A null value list stands for an absent one: the item then shows its
//   label only (has_values() is false). A malformed value flag (INDEX=x, DIVIDE without "=") throws
//   ModuleConfigError naming the widget and the flag: such a widget cannot be built.
// - The value lists are the model widget's own (shared_ptr), never copies. A kind writes the new value of
//   element i into (*value_current)[i] before it emits value_updated(value, i).
// - For each element the kind adds its control or row to `element_layout`, calls add_mapping(control,
//   &Control::signal, i) when there is a callback, disables the control when `readonly`, and calls
//   set_error(control) when the element's value is unusable.
// - The kind overrides value_changed(i): read the element back from the control, store and announce it
//   when it differs, then set_unchanged / set_changed against value_original.
// - The page (`parent`) receives set_unchanged / set_changed / set_error for each control when it
//   implements ItemStateReceiver; any other parent takes no reports.
// - Colour sheets go through apply_style_sheet (tabbar_style.h), so a control made of parts
//   (StyledControl) colours its parts; the selector is the control's own class name as Qt's
//   style-sheet machinery knows it ("mirelo--ToggleSwitch" for ours).
// - commit_changes() is called after a successful write (the model has set the originals): every element
//   is compared again and normally shown unchanged.
// - The kind overrides show_current(i): put value_current[i] into the element's control(s), as the
//   constructor would, and recolour.
#pragma once

#include "model/module_items.h"
#include "tabbar/tabbar_style.h"

#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;

namespace mirelo {

// Maximum length of text entries and of a CAP payload, unless INPUTLENMAX says otherwise.
inline constexpr int INPUT_MSG_PAYLOAD_STRLEN = 40;
// Highest POCSAG baud rate the CAP baud selector offers, unless POCSAGBAUDMAX says otherwise.
inline constexpr int POCSAG_BAUD_MAX_DEFAULT = 1200;

// What a page offers its widget items: the state report of each control.
class ItemStateReceiver {
public:
    virtual ~ItemStateReceiver() = default;
    virtual void set_unchanged(QWidget* control) = 0;
    virtual void set_changed(QWidget* control) = 0;
    virtual void set_error(QWidget* control) = 0;
};

// The control class of on/off toggles (check items and bit items).
enum class ToggleWidget { CheckBox, PushButton, Switch };

// The settings a widget takes from its flag keywords, in the order of ATTRIBUTE_NAMES. Widget items
// carry them as their own fields; the CAP sub-controls carry copies (copy_flag_attributes).
struct FlagAttributes {
    ToggleWidget toggleWidget = ToggleWidget::CheckBox;
    std::optional<int> start_index;
    int decimal_places_gui = 0;
    int decimal_places_cfg = 0;
    std::optional<double> divide_by;
    std::optional<double> multiply_by;
    std::optional<double> offset_add;
    QString input_mask;
    int input_len_max = INPUT_MSG_PAYLOAD_STRLEN;
    int pocsag_baud_max = POCSAG_BAUD_MAX_DEFAULT;
    bool label_is_bold = false;
    bool add_scroll = false;
    bool is_ip_address = false;
    bool allow_freeform = false;
    bool allow_normal = false;

    // Resets every attribute to its default, then sets them from the flag list. `widget_label` names the
    // widget in the ModuleConfigError thrown for a malformed value flag.
    void set_flags(const std::optional<QStringList>& flags, const QString& widget_label);
    // Copies all fifteen attributes onto the target.
    void copy_flag_attributes(FlagAttributes& target) const { target = *this; }

    // Whether DIVIDE or MULTIPLY is set to something other than 0; only then do the conversions act.
    bool converts() const;
    // Configuration text -> display text. Without conversion the value as it is (absent stays absent).
    // A missing or empty value counts as 0; a value that is not a number is returned unconverted.
    std::optional<QString> format_value(const std::optional<QString>& value) const;
    // Display text -> configuration text, or nothing when the text is not a number. Without conversion
    // the text as it is.
    std::optional<QString> convert_to_config(const QString& text) const;
    // Whether a configuration value can be converted for display (always true without conversion).
    bool is_convertible(const std::optional<QString>& value) const;
};

inline constexpr std::array<const char*, 15> ATTRIBUTE_NAMES = {
    "toggleWidget",  "start_index", "decimal_places_gui", "decimal_places_cfg", "divide_by",
    "multiply_by",   "offset_add",  "input_mask",         "input_len_max",      "pocsag_baud_max",
    "label_is_bold", "add_scroll",  "is_ip_address",      "allow_freeform",     "allow_normal"};

// Flag keywords. A bare keyword counts when an entry equals it; a value keyword (KEY=value) is the first
// entry that contains the keyword, and its value runs from the first "=" to the next "=" or the end.
bool has_flag(const std::optional<QStringList>& flags, const char* keyword);
// The value text of a value keyword, or nothing when no entry holds the keyword. Throws
// ModuleConfigError when the entry has no "=".
std::optional<QString> flag_value(const std::optional<QStringList>& flags, const char* keyword,
                                  const QString& widget_label);
// The value as a whole number (optional sign, blanks around it allowed); throws ModuleConfigError when
// it is not one.
std::optional<int> flag_integer(const std::optional<QStringList>& flags, const char* keyword,
                                const QString& widget_label);

// Fixed-point text of `value` with `decimals` decimals, rounded to the nearest, ties to even on the
// binary value (as the C library's "%.*f" in the C locale); "-" before negatives, no grouping.
QString fixed_point_text(double value, int decimals);
// A decimal real number (optional sign, fraction and exponent, blanks around it), or nothing.
std::optional<double> parse_real(const QString& text);

// The element layout of an item: with a start number each added widget or layout becomes a row with its
// number, right-aligned in a field of three characters, in front of it.
class VBoxLayoutLineNumber : public QVBoxLayout {
    Q_OBJECT
public:
    explicit VBoxLayoutLineNumber(std::optional<int> start = std::nullopt, QWidget* parent = nullptr);

    void addWidget(QWidget* widget);
    void addLayout(QLayout* layout);

    // Setting both to nothing turns numbering off for later additions.
    std::optional<int> start;
    std::optional<int> index;

private:
    // The row that carries the next number, or nothing when not numbering.
    QHBoxLayout* numbered_row();
};

// The push-button form of a toggle: checkable. It offers a checked flag and `toggled`, not a check
// state; the items drive every toggle through QAbstractButton's checked flag.
class CheckableQPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit CheckableQPushButton(const QString& text = QString(), QWidget* parent = nullptr);
};

// The scroll area of an item flagged SCROLL: it scrolls vertically only, so it asks for the full width of
// its contents (computed afresh, as the item adds its controls after the area was made).
class ElementScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit ElementScrollArea(QWidget* contents);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class WidgetBaseItem : public QWidget, public FlagAttributes {
    Q_OBJECT
public:
    using Callback = WidgetItem::Callback;

    WidgetBaseItem(const QString& label, ValueListPtr value_original, ValueListPtr value_current,
                   Callback callback, const std::optional<QString>& help,
                   const std::optional<QStringList>& flags, QWidget* parent);

    // Both value lists are present: the kind builds its controls.
    bool has_values() const { return value_original && value_current; }
    // Number of elements (of value_current).
    int element_count() const;
    // value_original[i], or nothing beyond its end.
    std::optional<QString> original_at(int index) const;
    std::optional<QString> current_at(int index) const;

    std::optional<QString> format_value(const std::optional<QString>& value) const {
        return FlagAttributes::format_value(value);
    }
    // Display text -> configuration text; a text that is not a number (on a converting item) shows the
    // "Input must be a number" box and gives `default_value`.
    std::optional<QString> extract_value(const QString& text, const std::optional<QString>& default_value);

    // What a typed display text becomes: the text to show (the value in the display's rounding) and the
    // configuration value of that shown text, so that what is stored is what the control shows. A text
    // that is not a number shows the "Input must be a number" box once and gives `current` back to show,
    // with nothing to store.
    struct TypedValue {
        QString shown;
        std::optional<QString> value;
    };
    TypedValue take_typed(const QString& text, const std::optional<QString>& current);

    // Whether an edit to `text` must be refused because the device link could not carry it, or because it
    // holds one of `value_separators`; then a warning box has said why, and the caller keeps the
    // element's value.
    bool refuse_unsendable(const QString& text);

    // Clears the control's sheet and reports it, unless the item is read-only (then nothing happens).
    void set_unchanged(QWidget* control);
    void set_changed(QWidget* control);
    void set_error(QWidget* control);
    void set_bold(QWidget* control);

    // Wires the control's signal to value_changed(index); the first call also wires value_updated to the
    // model's callback. One connection per control that carries its element index: a page holds tens of
    // thousands of controls, and a QSignalMapper per item (with its look-up table and a destroyed()
    // connection per control) costs more than the controls' own wiring.
    template <typename Source, typename Signal> void add_mapping(Source* source, Signal signal, int index) {
        connect(source, signal, this, [this, index] { mapped(index); });
        connect_mapper_once();
    }

    // Stores a value that differs from value_current[index] there, then announces it (the model reads
    // the list in its callback). Returns whether it differed.
    bool store_value(int index, const std::optional<QString>& value);
    // Colours the control changed when value_current[index] differs from value_original[index];
    // otherwise unchanged, or error when the element's value is not `usable`.
    void show_state(QWidget* control, int index, bool usable = true);

    // Reads element `index` back from its control(s), stores and announces a new value, recolours.
    virtual void value_changed(int index);
    // Gives element `index` this value as an undo or redo of an edit does: stores and announces it as an
    // edit would, shows it in the control(s) and recolours; announces no new edit (element_edited).
    void restore_element(int index, const std::optional<QString>& value);
    // The controls of element `index` in reading order (a composed control stands for its parts): they
    // carry the element's accessible name and its edit-state cue. The base item has none.
    virtual std::vector<QWidget*> element_controls(int index) const;
    // What tells a control apart from the other controls of its element in its accessible name (a
    // choice's text, a bit, a part of a CAP code); empty when it is the whole element.
    virtual QString part_name(const QWidget* control) const;
    // Why element `index` (-1: not known) is shown as an error, in words.
    virtual QString error_reason(int index) const;
    // The element that `control` belongs to (it or one of its parts), or -1.
    int element_of(const QWidget* control) const;
    // Calls value_changed for every element in order.
    virtual void commit_changes();
    // Shows element `index`'s current value in its control(s) after the model's value list was changed
    // outside the page (another configuration's values taken as edits), and colours it as changed or not.
    // The value is the model's already: nothing is announced again. The base has no controls.
    virtual void show_current(int index);

    // A new toggle control of the item's toggle class.
    QAbstractButton* create_toggle(const QString& text, QWidget* parent = nullptr) const;

    QWidget* page;               // the page (Qt's own parent())
    ItemStateReceiver* receiver; // the page's report interface, or none
    ValueListPtr value_original;
    ValueListPtr value_current;
    Callback callback;
    bool readonly;
    QVBoxLayout* toplayout;
    QLabel* label;
    VBoxLayoutLineNumber* element_layout; // not `layout`: QWidget::layout() keeps its meaning
    // Whether a control has been wired to value_changed (add_mapping); never for a read-only item.
    bool mapper_connected = false;
    // The texts that part this widget's values from others in a command (an element of a joined list):
    // a value holding one would be split by the device, so an edit holding one is refused.
    QStringList value_separators;

Q_SIGNALS:
    void value_updated(const QString& value, int index);
    // An edit of element `index` from `before` to `after`, after the model was told of it (the undo
    // history records it). Not sent while restore_element applies a value.
    void element_edited(int index, const std::optional<QString>& before, const std::optional<QString>& after);

private:
    void connect_mapper_once();
    // A wired control's signal for element `index`: runs value_changed(index) as an entry from the event
    // loop.
    void mapped(int index);
    bool in_value_changed = false;
    bool restoring = false;
};

// Changes the text of any toggle; a switch also shows it in its label.
void set_toggle_text(QAbstractButton* toggle, const QString& text);

// The class of the widget type NONE: takes the nine arguments and builds nothing.
class NoItem {
public:
    NoItem(const QString& label, ValueListPtr value_original, ValueListPtr value_current,
           WidgetItem::Callback callback, const std::optional<QStringList>& range,
           const std::optional<QString>& help, const std::optional<QStringList>& flags, int order,
           QWidget* parent);
};

} // namespace mirelo
