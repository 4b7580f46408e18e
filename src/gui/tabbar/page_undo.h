// The undo commands of page edits: one element of one widget item going from one value to another. There
// is one command class per kind of edit (typed text, choice, check, toggle, CAP part, bit); they differ in
// how they name the edit in the Edit menu, and all apply a value the same way, through the item's
// restore_element, so that the control, its colour, the tab colours and the model follow. The main
// window's edit history (edit_history.h) makes them with make_element_edit and keeps them in its stack.
#pragma once

#include <QPointer>
#include <QString>
#include <QUndoCommand>

#include <memory>
#include <optional>

namespace mirelo {

class WidgetBaseItem;

// How the Edit menu names an edit; "{}" is the widget's label (with its element number for an array) or,
// for a bit or a CAP part, the part first and then that.
inline constexpr const char EDIT_TEXT_TYPED[] = "typing in {}";
inline constexpr const char EDIT_TEXT_CHOICE[] = "choice of {}";
inline constexpr const char EDIT_TEXT_CHECK[] = "check of {}";
inline constexpr const char EDIT_TEXT_TOGGLE[] = "toggle of {}";
inline constexpr const char EDIT_TEXT_CAP_PART[] = "{} of {}";
inline constexpr const char EDIT_TEXT_BIT[] = "bit {} of {}";
// A widget of several elements: its label and the element's number.
inline constexpr const char EDIT_TEXT_ELEMENT[] = "{} ({})";
// The parts of a CAP value, and the whole value when more than one part changed.
inline constexpr const char EDIT_CAP_BAUD[] = "baud and type";
inline constexpr const char EDIT_CAP_ADDRESS[] = "CAP address";
inline constexpr const char EDIT_CAP_FUNCTION[] = "function code";
inline constexpr const char EDIT_CAP_PAYLOAD[] = "message";
inline constexpr const char EDIT_CAP_WHOLE[] = "CAP entry";

// One element's edit. Made after the edit happened (the pages make it, the history records it), so the
// first redo, which QUndoStack::push runs, does nothing.
class ElementEdit : public QUndoCommand {
public:
    ElementEdit(WidgetBaseItem& item, int index, std::optional<QString> before, std::optional<QString> after);

    void undo() override;
    void redo() override;

    WidgetBaseItem* item() const { return item_; }
    int index() const { return index_; }
    const std::optional<QString>& before() const { return before_; }
    const std::optional<QString>& after() const { return after_; }

protected:
    // The widget's label, with the element's number when the widget has several elements.
    QString element_name() const;

private:
    void apply(const std::optional<QString>& value);

    // Pages are rebuilt on every read and restore, and the history is cleared then; a command whose item
    // went anyway does nothing.
    QPointer<WidgetBaseItem> item_;
    int index_;
    std::optional<QString> before_;
    std::optional<QString> after_;
    bool applied_ = true;
};

// A text committed in a text entry (LINEEDIT): one step per commit, not per keystroke.
class TypedEdit : public ElementEdit {
public:
    TypedEdit(WidgetBaseItem& item, int index, std::optional<QString> before, std::optional<QString> after);
};

// A choice of a radio button (SELECT) or of a list entry (COMBOBOX).
class ChoiceEdit : public ElementEdit {
public:
    ChoiceEdit(WidgetBaseItem& item, int index, std::optional<QString> before, std::optional<QString> after);
};

// A check box of a CHECKBOX item clicked.
class CheckEdit : public ElementEdit {
public:
    CheckEdit(WidgetBaseItem& item, int index, std::optional<QString> before, std::optional<QString> after);
};

// A switch or push button of a CHECKBOX item (TOGGLE_IS_SWITCH, TOGGLE_IS_BUTTON) toggled.
class ToggleEdit : public ElementEdit {
public:
    ToggleEdit(WidgetBaseItem& item, int index, std::optional<QString> before, std::optional<QString> after);
};

// A part of a CAP value (baud and type, address, function code, message) or its free-form text changed.
class CapPartEdit : public ElementEdit {
public:
    CapPartEdit(WidgetBaseItem& item, int index, std::optional<QString> before, std::optional<QString> after);

    // The part that differs between the two values, or EDIT_CAP_WHOLE when several (or none) do.
    static QString changed_part(const std::optional<QString>& before, const std::optional<QString>& after);
};

// A bit of a DECBITS or HEXBITS field toggled.
class BitEdit : public ElementEdit {
public:
    BitEdit(WidgetBaseItem& item, int index, std::optional<QString> before, std::optional<QString> after);
};

// The command of the item's kind for an edit that has happened.
std::unique_ptr<ElementEdit> make_element_edit(WidgetBaseItem& item, int index,
                                               const std::optional<QString>& before,
                                               const std::optional<QString>& after);

} // namespace mirelo
