#pragma once
// The rules every window follows with the database and the user, written
// once: reconnect-and-retry for a list, the database-error handler that
// reconnects, the fresh connection before a long job and the connection
// probe, the save pattern
// (one transaction, a test after each write, the failure message and
// rollback in the window's order, a tested commit), and the questions and
// messages with their titles and default buttons.

#include "runtime/data/datastore.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/messagebox.h"

#include <QList>
#include <QString>
#include <functional>
#include <initializer_list>

namespace app {

// --- reconnect-and-retry ---------------------------------------------------

enum class DisconnectFirst { No, Yes };
enum class RetryWhen { Negative, ZeroOrNegative };

// Retrieves `list` with args. When the result is negative (or, with
// RetryWhen::ZeroOrNegative, also when no row came), reconnects silently
// (f_desconectar first when asked, then f_reconectar), binds the list to
// sqlca again and retrieves once more; that second result is not tested
// (a failure leaves the list empty, with no message). beforeRetry, when
// given, runs after the failed retrieve and before the reconnection (for a
// window that tells the user, or that notes the list was read again).
// Returns the result of the last retrieve.
long retrieveWithRetry(rt::DataStore& list, const QList<rt::Value>& args = {},
                       DisconnectFirst disconnect = DisconnectFirst::No, RetryWhen when = RetryWhen::Negative,
                       const std::function<void()>& beforeRetry = nullptr);

// --- database-error reconnection ------------------------------------------

// The body of a list's database-error handler: on code 2006 (the server
// closed the connection) it disconnects, reconnects and binds `rebind` to
// sqlca again; for every code it returns 1, so the layer shows no message
// of its own. The failed statement is not repeated.
int reconnectOnLostConnection(const rt::DbError& e, std::initializer_list<rt::DataStore*> rebind = {});
// A ready handler for list.dberror doing the above for that list; `after`
// runs after the reconnection (for the windows that do more on 2006), when
// it succeeded.
std::function<int(const rt::DbError&)> dbErrorReconnecting(rt::DataStore* list,
                                                           std::function<void()> after = nullptr);
// The handler of the lists that only suppress the message (no reconnection).
int dbErrorSuppressed(const rt::DbError& e);

// --- fresh connection --------------------------------------------------------

// f_desconectar then f_reconectar: a long job starts on a connection the
// server has not closed yet.
void freshConnection();

// The cheap read a window runs on activation to learn whether sqlca still
// works: row 1 of parametros. False only when the read failed; a missing
// row is a working connection.
bool probeConnection();

// --- save pattern --------------------------------------------------------------

// What a save whose commit's answer was lost finds when it reads its own
// voucher back on a new connection.
enum class Stored { Yes, No, CannotTell };

// One save: every statement in one transaction's open transaction (sqlca's,
// unless another is given), each write tested on that transaction. No box
// is shown while the transaction is open: an OK box asked for during the
// save (the data layer's error box of an update(), for one) is held back.
// A failing step rolls back, closes the progress window, shows the held
// boxes and then its own message under the save's title.
//
//   app::Save save;
//   rt::sqlca().execute("INSERT ...", {...});
//   if (!save.ok("Error al guardar item. ")) return;
//   ...
//   if (!save.finish("Grabación Ok")) return;       // commit, close, "Sistema" message
class Save {
public:
    explicit Save(rt::Transaction& t = rt::sqlca(), const QString& failureTitle = QStringLiteral("Error"));
    // Ends the transaction's save (its idle limit) should neither commit nor
    // rollback have.
    ~Save();

    // After an INSERT, UPDATE, DELETE or the voucher counter's read: true
    // when the transaction's code is not negative; otherwise the failure,
    // with failureText followed by the database's error text.
    bool ok(const QString& failureText);
    // After a step that tells itself whether it went through (a posting
    // step of several statements): a step that did not, or a negative code,
    // is the failure, reported as ok() does.
    bool passed(bool done, const QString& failureText);
    // After a DataWindow or data store update(): a result below 1 is a
    // failure, reported as ok() does.
    bool updated(int result, const QString& failureText);
    // After a write whose failure shows the window's own text alone (no
    // database text): true when the transaction's code is not negative
    // (checkCode) or when `done` (check); otherwise the failure with exactly
    // `text`, under `title` (the save's own title when empty).
    bool checkCode(const QString& text, const QString& title = QString());
    bool check(bool done, const QString& text, const QString& title = QString());
    // A text where `done` belongs would read as true: not allowed.
    bool check(const char* text, const QString& title = QString()) = delete;
    // A failure whose message is exactly `text` (steps that show no
    // database text).
    void fail(const QString& text);
    // A failure with no message of its own: rollback, progress window
    // closed, the held boxes (a step that has told the user already).
    void fail();
    // The same, under another title than the save's (a window whose steps
    // fail under different titles).
    void fail(const QString& title, const QString& text) { showFailure(title, text); }
    // The tested commit: true when it succeeded. When the commit fails:
    // rollback, progress window closed, "Error al confirmar los cambios. "
    // followed by the database's text under "Error"; never a success message.
    // When the connection was lost on the commit and the save has a read-back
    // (setReadBack), the outcome is unknown: the transaction object connects
    // again and the read-back tells. Stored: true, as a commit that answered.
    // Not stored: the failure above. Cannot tell: the failure above, and
    // unresolved() is true.
    // A save that draws no voucher gives setReloadOnLostCommit instead: on
    // a lost connection at the commit the transaction object connects
    // again, the window reads again what it shows (so the screen shows what
    // is stored, whichever way the commit went), that read's transaction
    // ends, and then the failure above is shown.
    bool commit();
    // What follows a save in one order: commit(); then `reload` (the window
    // reads again what it shows), the progress window closed and
    // `successText` under "Sistema" (an empty text shows nothing). False,
    // with nothing of that done, when the commit failed.
    bool finish(const QString& successText, const std::function<void()>& reload = nullptr);

    // How a save that draws a voucher number tells whether a commit whose
    // answer was lost stored it (app::posting::readBack); it runs on the
    // transaction, connected again, and ends its own reads' transaction.
    void setReadBack(std::function<Stored(rt::Transaction&)> readBack) { readBack_ = std::move(readBack); }
    // What the commit checks first, inside the transaction: an empty text
    // when what the save wrote first is still there, otherwise the reason
    // (the commit then fails with "Error al confirmar los cambios. " and
    // it). Set before the save's first statement; without it the save
    // writes a marker row first and checks that (rt::Transaction::markSave).
    void setCommitCheck(rt::Transaction::CommitCheck check) { t_.setCommitCheck(std::move(check)); }
    // How a save that draws no voucher shows what is stored after a commit
    // whose answer was lost (see commit()); it runs on the transaction,
    // connected again.
    void setReloadOnLostCommit(std::function<void()> reload) { reloadOnLostCommit_ = std::move(reload); }
    bool failed() const { return failed_; }
    // The last commit's outcome could not be told: the window keeps what it
    // needs to read it back at its next save.
    bool unresolved() const { return unresolved_; }

private:
    void showFailure(const QString& title, const QString& text);
    void reloadAfterLostCommit();
    rt::Transaction& t_;
    QString title_;
    rt::HeldBoxes held_;
    std::function<Stored(rt::Transaction&)> readBack_;
    std::function<void()> reloadOnLostCommit_;
    bool failed_ = false;
    bool unresolved_ = false;
};

// --- questions and messages --------------------------------------------------

// The kinds of question the windows ask, each with its title and default
// button: No for deletions and for setting stock to zero, Yes for the rest.
enum class Question {
    Delete,               // deleting a customer, product, supplier or list line  (default No)
    StockToZero,          // setting a product's stock to zero                    (default No)
    CancelDocument,       // dropping the lines of a sale or purchase in progress (default Yes)
    StockShortage,        // adding a line with too little stock                  (default Yes)
    DeleteSupplierLink,   // removing a product's supplier link, under "Sistema"  (default Yes)
    ChangeLink,           // the link change of the supplier-list save            (default Yes)
};
// Asks with the question icon and the buttons Yes and No; true only for Yes.
bool ask(Question kind, const QString& text);
// The default button (1 Yes, 2 No) and title of a kind of question.
int defaultButtonOf(Question kind);
QString titleOf(Question kind);

// A message with a single OK button and the default icon, waiting for the user.
void showMessage(const QString& title, const QString& text);
inline void showError(const QString& text) { showMessage(QStringLiteral("Error"), text); }
inline void showWarning(const QString& text) { showMessage(QStringLiteral("Atención"), text); }
inline void showSuccess(const QString& text) { showMessage(QStringLiteral("Sistema"), text); }

} // namespace app
