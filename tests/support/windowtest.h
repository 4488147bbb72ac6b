#pragma once
// The set-up every window test shares: a session on the program's own test
// database, the frame the windows open in, the per-test reset of the test
// seams (message boxes, file and colour dialogs, keys), and the input a user
// gives a window (typing into a control, Enter and Tab, a click on an object
// of a DataWindow, a button), with the texts of the boxes shown.
//
// A program typically does:
//   initTestCase: db_ = startWindowTests("my_test"); QVERIFY(db_);
//                 frame_ = openTestFrame({1200, 800}); QVERIFY(frame_);
//   init:         QVERIFY(freshDatabase(*db_, {kSql})); resetSeams();
//                 w_ = openSheet(new w_something);
//   cleanup:      closeSheet(w_); rt::sqlca().disconnect();
//   cleanupTestCase: closeFrame(frame_);
//
// The functions that can fail record the failure in the running test (as
// QVERIFY does) and return false or nullptr, so that the caller stops with
// QVERIFY(...) or a check of the result.

#include "runtime/ui/datawindow.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/window.h"
#include "tests/support/testdb.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

namespace testsupport {

// Lets the posted events run, deferred deletions first.
void settle();

// The settings f_reconectar connects with: those of the test database.
void useForReconnection(const TestDatabase& db);
// The same for a server of the test's own.
class PrivateServer;
void useForReconnection(const PrivateServer& server);

enum class Connect { Later, Now };

// The start of a window-test program: the test server must be running (the
// test fails otherwise); the database "t_<name>" is created with the schema
// and each text of `sql` run on it; the reconnection settings point at it;
// message boxes answer unattended and the key tracker is installed. With
// Connect::Now the transaction object sqlca is connected to it as well.
// nullptr (with the failure recorded) when anything of it fails.
std::unique_ptr<TestDatabase> startWindowTests(const QString& name, const QStringList& sql = {},
                                               Connect connect = Connect::Later);

// The database as a test starts it: recreated with the schema, each text of
// `sql` run on it, and sqlca connected to it.
bool freshDatabase(TestDatabase& db, const QStringList& sql);

// The seams a test starts with: no box shown or answer queued, no file or
// colour dialog shown, no key held. (A message box observer is the test's
// own to set and remove.)
void resetSeams();

// A frame of the runtime named "w_principal" (the name the windows look for),
// opened, resized to `size` unless it is empty, and active. nullptr (with the
// failure recorded) when it does not become active.
rt::Frame* openTestFrame(QSize size = {});
// The program's own frame, w_principal, with its menu and its first sheet,
// opened as the program opens it once connected (the caller connects and
// sets what the first sheet depends on); active. nullptr (with the failure
// recorded) when it does not open or become active.
rt::Frame* openProgramFrame();
// Deletes a frame of openTestFrame (nothing when it is gone already).
void closeFrame(rt::Frame* frame);
// Ends the program's own frame as the program ends: the progress window
// closed and rt::quit (which calls the exit function), events let run.
void closeProgramFrame();

// Opens a window as a sheet of the frame and lets its opening run.
void openSheetWindow(rt::Window* window);
template <class W>
W* openSheet(W* window)
{
    openSheetWindow(window);
    return window;
}
// Closes a sheet (nothing when it is gone already) and lets the close run.
void closeSheet(rt::Window* window);

// Types text into a column of a control as the user does, replacing what it
// held; "" presses Delete instead. The text stays in the editor.
void typeInto(rt::DataWindow* dw, const QString& column, const QString& text);
// A key pressed in a control: in its editor when one is open.
void pressKey(rt::DataWindow* dw, Qt::Key key);
void pressEnter(rt::DataWindow* dw);
void pressTab(rt::DataWindow* dw);
// A click on an object of a row of a DataWindow (a button, a text, a column).
void clickObject(rt::DataWindow* dw, long row, const QString& object, Qt::KeyboardModifiers modifiers = {});
// A click on a button (any widget), then the events it posted let run.
void click(QWidget* button);
// Puts the cursor into a cell as a click would; returns its editor.
QWidget* enterCell(rt::DataWindow* dw, long row, const QString& column);
// Chooses the entry shown as `shown` in a drop-down cell through its popup.
void chooseInDropDown(rt::DataWindow* dw, long row, const QString& column, const QString& shown);

// The boxes shown since the last reset, each "title: text".
QStringList boxTexts();

// The server's id of sqlca's connection, -1 when it cannot be read.
qint64 connectionId();

} // namespace testsupport
