/*
 * Gives the window tests their session and plays the user's part in it. startWindowTests makes the
 * database, points the reconnection globals at it and sets up the unattended boxes and key
 * tracker. Each test can then have freshDatabase rebuild the rows and connect the shared
 * rt::sqlca(), before sheets are opened in a frame. The input helpers drive the real editors and
 * surfaces of a DataWindow with QTest events, and settle() lets the posted work run between steps.
 */
#include "tests/support/windowtest.h"

#include "app/globals.h"
#include "app/w_barra_progreso.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/messagebox.h"
#include "shell/w_principal.h"
#include "tests/support/privateserver.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

namespace testsupport {

void settle()
{
    // processEvents() alone leaves deleteLater() objects alive when no event loop is running, so
    // their deletions are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void useForReconnection(const TestDatabase& db)
{
    gs_dbms = QStringLiteral("ODBC");
    gs_database = db.dsn();
    gs_userid = db.user();
    gs_pass = db.password();
}

void useForReconnection(const PrivateServer& server)
{
    gs_dbms = QStringLiteral("ODBC");
    gs_database = server.dsn();
    gs_userid = server.user();
    gs_pass = server.password();
}

std::unique_ptr<TestDatabase> startWindowTests(const QString& name, const QStringList& sql, Connect connect)
{
    if (!databaseAvailable()) {
        // qFail only records the failure and does not leave the function, so each one here is
        // followed by its own return.
        QTest::qFail("the test database server is not running", __FILE__, __LINE__);
        return nullptr;
    }
    auto db = std::make_unique<TestDatabase>(name);
    if (!db->isValid()) {
        QTest::qFail(qPrintable(QStringLiteral("the test database t_%1 could not be made").arg(name)), __FILE__,
                     __LINE__);
        return nullptr;
    }
    for (const QString& text : sql)
        if (!db->exec(text)) {
            QTest::qFail("the test program's rows could not be stored", __FILE__, __LINE__);
            return nullptr;
        }
    // Done even with Connect::Later, so that a reconnection finds this database although sqlca is
    // not connected yet.
    useForReconnection(*db);
    if (connect == Connect::Now && !db->connect(rt::sqlca())) {
        QTest::qFail("sqlca could not connect to the test database", __FILE__, __LINE__);
        return nullptr;
    }
    rt::test::setUnattended(true);
    rt::installKeyTracker();
    return db;
}

bool freshDatabase(TestDatabase& db, const QStringList& sql)
{
    if (!db.reset()) {
        QTest::qFail("the test database could not be recreated", __FILE__, __LINE__);
        return false;
    }
    for (const QString& text : sql)
        if (!db.exec(text)) {
            QTest::qFail("the test's rows could not be stored", __FILE__, __LINE__);
            return false;
        }
    if (!db.connect(rt::sqlca())) {
        QTest::qFail("sqlca could not connect to the test database", __FILE__, __LINE__);
        return false;
    }
    return true;
}

void resetSeams()
{
    // Clears only what a test accumulates; the unattended mode and the key tracker set by
    // startWindowTests stay in force.
    rt::test::clearShownBoxes();
    rt::test::clearQueuedAnswers();
    rt::test::clearShownFileDialogs();
    rt::test::clearShownColorDialogs();
    rt::clearKeys();
}

rt::Frame* openTestFrame(QSize size)
{
    auto* frame = new rt::Frame(QStringLiteral("w_principal"));
    rt::openFrame(frame);
    // A QSize is empty when either side is 0 or less, so the default (-1, -1) and also (1200, 0)
    // keep the frame's own size.
    if (!size.isEmpty()) frame->resize(size);
    if (!QTest::qWaitForWindowActive(frame)) {
        QTest::qFail("the frame did not become active", __FILE__, __LINE__);
        // The caller gets only nullptr and could not delete the frame itself.
        delete frame;
        return nullptr;
    }
    return frame;
}

rt::Frame* openProgramFrame()
{
    rt::openFrame(new w_principal);
    settle();
    // Asked of the runtime after the events have run, so null here means that no frame is open.
    rt::Frame* frame = rt::frame();
    if (!frame) {
        QTest::qFail("the program's frame did not open", __FILE__, __LINE__);
        return nullptr;
    }
    frame->activateWindow();
    if (!QTest::qWaitForWindowActive(frame)) {
        QTest::qFail("the program's frame did not become active", __FILE__, __LINE__);
        return nullptr;
    }
    settle();
    return frame;
}

void closeFrame(rt::Frame* frame)
{
    delete frame;
}

void closeProgramFrame()
{
    w_barra_progreso::closeIfOpen();
    rt::quit();
    settle();
}

void openSheetWindow(rt::Window* window)
{
    rt::openSheet(window);
    settle();
}

void closeSheet(rt::Window* window)
{
    // The check helps a caller holding a QPointer, which turns null when the window is deleted; a
    // raw pointer would not.
    if (window) window->closeWindow();
    settle();
}

void typeInto(rt::DataWindow* dw, const QString& column, const QString& text)
{
    dw->setFocus();
    // Works on the control's current row. A failed QCOMPARE or QVERIFY2 returns from this helper
    // only, and the calling test carries on.
    QCOMPARE(dw->setColumn(column), 1);
    auto* le = qobject_cast<QLineEdit*>(dw->editor());
    QVERIFY2(le, qPrintable(column));
    // With everything selected, the first key replaces the old text: typing "12" over "345" leaves
    // "12", and Delete empties the field.
    le->selectAll();
    if (text.isEmpty()) QTest::keyClick(le, Qt::Key_Delete);
    else QTest::keyClicks(le, text);
}

void pressKey(rt::DataWindow* dw, Qt::Key key)
{
    QWidget* target = dw->editor() ? dw->editor() : static_cast<QWidget*>(dw);
    QTest::keyClick(target, key);
}

void pressEnter(rt::DataWindow* dw) { pressKey(dw, Qt::Key_Return); }

void pressTab(rt::DataWindow* dw) { pressKey(dw, Qt::Key_Tab); }

void clickObject(rt::DataWindow* dw, long row, const QString& object, Qt::KeyboardModifiers modifiers)
{
    const QRect r = dw->objectRect(row, object);
    QVERIFY2(!r.isEmpty(), qPrintable(object));
    // The rectangle is in the surface's coordinates: one at (10, 20) sized 30 by 10 is clicked at
    // (24, 24). Events posted by the click are not run here, unlike in click().
    QTest::mouseClick(dw->surface(), Qt::LeftButton, modifiers, r.center());
}

void click(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
}

QWidget* enterCell(rt::DataWindow* dw, long row, const QString& column)
{
    dw->setFocus();
    dw->setRow(row);
    dw->setColumn(column);
    settle();
    // Read after settle(), since the pending events may change the editor.
    return dw->editor();
}

void chooseInDropDown(rt::DataWindow* dw, long row, const QString& column, const QString& shown)
{
    // The cast gives null both when no editor is open and when it is not a combo box.
    auto* cb = qobject_cast<QComboBox*>(enterCell(dw, row, column));
    QVERIFY(cb);
    const int i = cb->findText(shown);
    QVERIFY2(i >= 0, qPrintable(shown));
    cb->showPopup();
    // Set after showPopup(), which puts the view back on the combo's current entry. Return then
    // commits the choice as a user's would.
    cb->view()->setCurrentIndex(cb->model()->index(i, cb->modelColumn()));
    QTest::keyClick(cb->view(), Qt::Key_Return);
    settle();
}

QStringList boxTexts()
{
    QStringList out;
    for (const auto& b : rt::test::shownBoxes()) out << b.title + ": " + b.text;
    return out;
}

qint64 connectionId()
{
    QList<rt::Value> row;
    if (rt::sqlca().selectInto(QStringLiteral("SELECT CONNECTION_ID()"), {}, &row) != 0 || row.isEmpty()) return -1;
    return row.constFirst().toInt();
}

} // namespace testsupport
