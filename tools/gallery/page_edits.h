// Edits made the way a user makes them, on the controls of a built page: used by the page gallery to show
// changed elements and by the page tests to edit one element of every kind.
#pragma once

class QWidget;

namespace mirelo {

class WidgetBaseItem;

// Changes element `index` of a widget item through its first usable control: a text entry gets a new
// text and is finished, a selector moves to its next entry, an unchecked toggle or choice is clicked.
// Returns false when the element has no control that can be edited (read-only item, no such element).
bool edit_element(WidgetBaseItem& item, int index);

} // namespace mirelo
