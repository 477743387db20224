#pragma once
// The DTC Lookup page: fills the trouble-code list at start-up, selects the first code that
// contains the text typed in the search box, and shows a code's description on a double click.
// Beside the list, one line answers what the list alone cannot: what a code tells by its
// structure (above all a code the list lacks), that a text is not a code, or which description
// holding the typed words is selected; Enter or F3 moves to the next match.
#include "content/dtc_answer.h"
#include "core/ports.h"

#include "content/dtc_database.h"

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class TDtcListView;

class DtcPage final : public QObject {
    Q_OBJECT
public:
    // Pixels between the top of the list and a row that the search brings into view.
    static constexpr int kFoundRowTop = 20;

    // `executableDir` is where the database is looked for when the working folder has none;
    // `answer` is the line beside the list.
    DtcPage(TDtcListView* list, QLineEdit* search, QLabel* answer, IMessageBox* messageBox,
            std::string executableDir, QObject* parent = nullptr);
    // The same with a list that is made on first need: `makeList` builds it (the window builds
    // it once its first frame is out, or when the page is shown).
    DtcPage(std::function<TDtcListView*()> makeList, QLineEdit* search, QLabel* answer,
            IMessageBox* messageBox, std::string executableDir, QObject* parent = nullptr);

    // Reads the database and fills the list from it (a list not made yet is filled when it is
    // made); no database leaves it empty.
    void LoadDtcList();
    // The list, made now if it was not yet.
    TDtcListView* List();
    // The answers' texts in the user's language (English until then).
    void SetTexts(DtcTexts texts);
    // Handler of the search box, run on every change of its text.
    void EditSearchChange();
    // Selects the next row that matches the search, after the last one the first again.
    void NextMatch();
    // Shows the selected row's description.
    void DTCLookupListDblClick();

    // The database file the list was filled from; empty when none was found.
    const std::string& DatabasePath() const { return databasePath_; }

private:
    void ShowRow(int row);
    void ShowAnswer();
    void SetUpList();

    TDtcListView* list_ = nullptr;
    std::function<TDtcListView*()> makeList_;
    std::vector<DtcEntry> pending_; // the database's entries until the list is made
    QLineEdit* search_;
    QLabel* answer_;
    IMessageBox* messageBox_;
    std::string executableDir_;
    std::string databasePath_;
    DtcTexts texts_ = EnglishDtcTexts();
    DtcAnswer lookup_;
    // The rows the search matches, in list order, and which of them is shown.
    std::vector<int> matches_;
    std::size_t current_ = 0;
};
