#pragma once
// Small behaviours the lists share:
//
//   enterAsTab      Enter in a list moves on like Tab and hands the focus on
//                   to the next control of the window's entry sequence (the
//                   body of a list's ue_enter)
//   highlightRow    a click in a lines grid leaves exactly the clicked row
//                   selected (row 0, outside the rows: every row)
//   QuietRowEvents  holds back a list's row events while the window itself
//                   moves its rows (a refresh under a document in
//                   progress must neither ask its question nor reload)
//   findRowById     the row whose `id` column is a given id
//   withEveryRowShown  the list's filter lifted while the window works on
//                   every row, then put back with the current row kept
//   CodeList        the codes of the sheet rows an import passed over, for
//                   its message at the end

#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace rt {
class DataWindow;
}

namespace app {

// Enter as Tab for list L with its go-on action G: when the current column
// is more than 70 layout units high, returns 0 and does nothing; on the
// data object's last column it hands the focus on only from the last row
// (otherwise it moves on like Tab); on any other column, or with no column
// (lists whose columns take no focus), it moves on like Tab and then runs
// G. Returns 1 when it dealt with the key.
long enterAsTab(rt::DataWindow& list, const std::function<void()>& goOn);

// Gives the keyboard to the list, unless the list lies on a page of its
// window that is not shown: there it would take keys the user types
// without seeing where they go (an unseen edit). Such a request does
// nothing, and the page shown stays.
void focusIfShown(rt::DataWindow& list);

// Deselects every row of the grid, then selects `row` (0 selects all).
void highlightRow(rt::DataWindow& grid, long row);

// While alive, the list's rowfocuschanging and rowfocuschanged handlers are
// set aside (restored on destruction), so that a retrieve, a filter, a sort
// or a scroll made by the window moves the current row without asking and
// without reloading what hangs on the list.
class QuietRowEvents {
public:
    explicit QuietRowEvents(rt::DataWindow& list);
    ~QuietRowEvents();
    QuietRowEvents(const QuietRowEvents&) = delete;
    QuietRowEvents& operator=(const QuietRowEvents&) = delete;

private:
    rt::DataWindow& list_;
    std::function<int(long, long)> changing_;
    std::function<void(std::optional<long>)> changed_;
};

// The first row of the list (from 1 to its row count) whose column `column`
// equals id; 0 when none.
long findRowById(const rt::DataWindow& list, long long id, const QString& column = QStringLiteral("id"));

// Runs `work` with the list's filter lifted (every row in the primary
// buffer, the row events held back), then filters again and makes the row
// current before current again.
void withEveryRowShown(rt::DataWindow& list, const std::function<void()>& work);

// A heading and the codes given to add(): each once (cut at `length`
// characters when it is above 0), at most 50 of them, then " - …":
// "Códigos nuevos: A - B - …". Empty while no code was added.
class CodeList {
public:
    explicit CodeList(const QString& heading, int length = 0) : heading_(heading), length_(length) {}
    void add(const QString& code);
    bool isEmpty() const { return seen_.isEmpty(); }
    QString text() const;

private:
    QString heading_;
    int length_;
    QSet<QString> seen_;
    QString text_;
    bool more_ = false;
};

} // namespace app
