/*
 * Runs the windows' database work on a transaction and turns a failure into a reconnection or a
 * message. The list functions go through f_desconectar and f_reconectar and then bind their lists
 * to sqlca again, while Save reconnects its own transaction, and only inside commit(). The tests
 * of Save share one failure path that rolls back, so a caller must stop at the first false:
 * statements run after it would no longer belong to the save.
 */
#include "conventions.h"

#include "app/connection.h"
#include "app/w_barra_progreso.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/messagebox.h"

namespace app {

long retrieveWithRetry(rt::DataStore& list, const QList<rt::Value>& args, DisconnectFirst disconnect,
                       RetryWhen when, const std::function<void()>& beforeRetry)
{
    long result = list.retrieve(args);
    // A result of 0 leads to a retry only under ZeroOrNegative, where a list that is truly empty
    // costs one reconnection and a second read; -1 retries under both settings.
    const bool retry = when == RetryWhen::ZeroOrNegative ? result <= 0 : result < 0;
    if (!retry) return result;
    if (beforeRetry) beforeRetry();
    if (disconnect == DisconnectFirst::Yes) f_desconectar();
    f_reconectar();
    list.setTransObject(&rt::sqlca());
    return list.retrieve(args);
}

int reconnectOnLostConnection(const rt::DbError& e, std::initializer_list<rt::DataStore*> rebind)
{
    if (e.code == rt::Transaction::kLostConnection) {
        freshConnection();
        for (rt::DataStore* s : rebind)
            if (s) s->setTransObject(&rt::sqlca());
    }
    return 1;
}

std::function<int(const rt::DbError&)> dbErrorReconnecting(rt::DataStore* list, std::function<void()> after)
{
    // The list is captured as a plain pointer, so it must outlive the handler; a null one is
    // skipped when binding.
    return [list, after](const rt::DbError& e) {
        reconnectOnLostConnection(e, {list});
        // After a failed reconnection there is nothing more to read.
        if (e.code == rt::Transaction::kLostConnection && after && rt::sqlca().isConnected()) after();
        return 1;
    };
}

int dbErrorSuppressed(const rt::DbError&) { return 1; }

void freshConnection()
{
    f_desconectar();
    f_reconectar();
}

bool probeConnection()
{
    QList<rt::Value> row;
    rt::sqlca().selectInto(QStringLiteral("SELECT habilitado from parametros where parametro =1 "), {}, &row);
    return rt::sqlca().sqlCode() >= 0;
}

// --- Save ---------------------------------------------------------------------

Save::Save(rt::Transaction& t, const QString& failureTitle) : t_(t), title_(failureTitle)
{
    t_.beginSave();
    t_.markSave();
}

Save::~Save()
{
    t_.endSave();
}

bool Save::ok(const QString& failureText)
{
    if (t_.sqlCode() >= 0) return true;
    // The error text is read while the argument is built, before showFailure rolls back on the
    // same transaction.
    fail(failureText + t_.sqlErrText());
    return false;
}

bool Save::passed(bool done, const QString& failureText)
{
    // Both must hold: a step that reports success still fails when it left a negative code.
    if (done && t_.sqlCode() >= 0) return true;
    fail(failureText + t_.sqlErrText());
    return false;
}

bool Save::updated(int result, const QString& failureText)
{
    if (result >= 1) return true;
    fail(failureText + t_.sqlErrText());
    return false;
}

void Save::showFailure(const QString& title, const QString& text)
{
    failed_ = true;
    // The rollback comes first so that no box waits for the user with the transaction open. The
    // held boxes are released before showMessage, which would otherwise be held back too and come
    // out of order.
    t_.rollback();
    w_barra_progreso::closeIfOpen();
    held_.release();
    showMessage(title, text);
}

void Save::fail(const QString& text) { showFailure(title_, text); }

void Save::fail()
{
    failed_ = true;
    t_.rollback();
    w_barra_progreso::closeIfOpen();
    held_.release();
}

bool Save::checkCode(const QString& text, const QString& title) { return check(t_.sqlCode() >= 0, text, title); }

bool Save::check(bool done, const QString& text, const QString& title)
{
    if (done) return true;
    showFailure(title.isEmpty() ? title_ : title, text);
    return false;
}

bool Save::commit()
{
    if (t_.commit() >= 0) {
        held_.release();
        return true;
    }
    // Copied now, because the rollback and reconnection below work on the same transaction and may
    // replace its error text.
    const QString why = t_.sqlErrText();
    // With both callbacks set, the read-back wins. It also covers an unknown outcome without a
    // lost connection, which the reload does not.
    if ((t_.commitOutcomeUnknown() || t_.sqlDbCode() == rt::Transaction::kLostConnection) && readBack_) {
        // The server may have committed before the connection went (or
        // before it answered with a warning that it ended the transaction):
        // a new connection reads the save back. The old transaction is ended
        // first on this object (it is gone on the server either way).
        t_.rollback();
        // A reconnection that fails counts as CannotTell, so the save ends both failed and
        // unresolved.
        const Stored stored = t_.connect() == 0 ? readBack_(t_) : Stored::CannotTell;
        if (stored == Stored::Yes) {
            held_.release();
            return true;
        }
        unresolved_ = stored == Stored::CannotTell;
    } else if (t_.sqlDbCode() == rt::Transaction::kLostConnection && reloadOnLostCommit_) {
        reloadAfterLostCommit();
    }
    showFailure(QStringLiteral("Error"), QStringLiteral("Error al confirmar los cambios. ") + why);
    return false;
}

void Save::reloadAfterLostCommit()
{
    // Stored or not, the screen shows what the server holds now: the old
    // transaction is ended on this object, a new connection reads, and
    // that read's transaction ends before the failure's box.
    t_.rollback();
    // Without a connection the reload is skipped and the window keeps what it showed.
    if (t_.connect() == 0) reloadOnLostCommit_();
    t_.rollback();
}

bool Save::finish(const QString& successText, const std::function<void()>& reload)
{
    // A successful commit has already released the held boxes, so the reload and the success
    // message run with nothing held back.
    if (!commit()) return false;
    if (reload) reload();
    w_barra_progreso::closeIfOpen();
    if (!successText.isEmpty()) showSuccess(successText);
    return true;
}

// --- questions and messages -----------------------------------------------------

int defaultButtonOf(Question kind)
{
    switch (kind) {
    case Question::Delete:
    case Question::StockToZero:
        return 2;
    default:
        return 1;
    }
}

QString titleOf(Question kind)
{
    return kind == Question::DeleteSupplierLink ? QStringLiteral("Sistema") : QStringLiteral("Atención");
}

bool ask(Question kind, const QString& text)
{
    // The result is the number of the button, 1 for Yes; anything else counts as a refusal.
    return rt::messageBox(titleOf(kind), text, rt::Icon::Question, rt::Buttons::YesNo, defaultButtonOf(kind)) == 1;
}

void showMessage(const QString& title, const QString& text)
{
    rt::messageBox(title, text, rt::Icon::Information, rt::Buttons::OK, 1);
}

} // namespace app
