// The values the page gallery shows: for every widget of a module, element 0 holds a good value that stays
// unchanged, element 1 a good value that the gallery then edits, element 2 (and any further one) a value
// that the widget's kind shows as an error (missing, not in its choices, not a number, not a CAP code).
// The number of elements is what the item's read array gives.
#pragma once

class QWidget;

namespace mirelo {

class DynamicTabBar;
class ModuleData;

// Fills every widget's value lists (and the device-side values) of the module.
void fill_gallery_values(ModuleData& module);
// Edits element 1 of every editable widget item on every page, nested pages included.
void edit_gallery_pages(DynamicTabBar& tabs);

} // namespace mirelo
