// The window's comparison of the shown configuration with a saved file or a back-up: the Device menu's
// "Compare with file..." asks for the file, the compare window lists the elements that differ (tab,
// label, position, the shown value and the file's, as `mirelo-cli diff` does) and can take the file's
// values into the pages as edits, which the next "Write changes to device" sends.
#pragma once

#include "safety/config_diff.h"

#include <QDialog>
#include <QString>
#include <QTableWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace mirelo {

class DynamicTabBar;
class Interaction;
class ModuleData;
class Settings;

// The folder the file dialog of a comparison starts in: the back-up folder of the device the settings
// name, when it has one; else the folder of the last file read or written.
QString compare_start_folder(const Settings& settings);

// Takes the file's values of the rows into the shown configuration as edits (the model first, as the
// core takes them), then shows each taken element on its page, which colours it and its tabs as
// changed. Returns the rows taken. One call is one step for the user, and one to undo.
std::vector<DiffRow> take_file_values(ModuleData& shown, DynamicTabBar& tabs,
                                      const std::vector<DiffRow>& rows);

// The table of differences: it asks for room to show every row and column whole, and scrolls where its
// window gets less.
class CompareTable : public QTableWidget {
    Q_OBJECT
public:
    explicit CompareTable(const std::vector<DiffRow>& rows, QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

class CompareWindow : public QDialog {
    Q_OBJECT
public:
    // Takes the rows' file values into the shown configuration; returns the rows taken.
    using Take = std::function<std::vector<DiffRow>(const std::vector<DiffRow>& rows)>;

    // `file` names the compared file in the title and the summary.
    CompareWindow(const QString& file, std::vector<DiffRow> rows, Take take, QWidget* parent = nullptr);

    CompareTable* table() const { return table_; }
    QPushButton* take_button() const { return take_button_; }
    QPushButton* close_button() const { return close_button_; }
    QLabel* summary() const { return summary_; }

private:
    void take_values();

    std::vector<DiffRow> rows_;
    Take take_;
    QLabel* summary_;
    CompareTable* table_;
    QPushButton* take_button_;
    QPushButton* close_button_;
};

// The whole request: asks for a file (a cancelled dialog ends it quietly), restores it aside (the shown
// configuration stays as it is), compares and shows the compare window until the user closes it. A file
// that cannot be restored is reported in a warning box.
void compare_with_file(QWidget* parent, Interaction& interaction, const Settings& settings,
                       const ModuleData& shown, const CompareWindow::Take& take);

} // namespace mirelo
