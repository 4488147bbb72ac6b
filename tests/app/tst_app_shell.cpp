// The application shell against the real server: start-up from
// "connect.ini", the frame, the launcher and its tiles, the way back, the
// system-error handler, and the ends of the program.
#include "app/connection.h"
#include "app/globals.h"
#include "shell/m_menu_general.h"
#include "shell/molvek.h"
#include "app/w_barra_progreso.h"
#include "app/menupicture.h"
#include "shell/w_menu.h"
#include "shell/w_principal.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/messagebox.h"
#include "runtime/core/systemerror.h"
#include "tests/support/testdb.h"
#include "tests/support/windowtest.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

using testsupport::settle;

namespace {

// Captures what the program writes to standard error meanwhile.
class StderrCapture {
public:
    // Takes over at once: a duplicate of descriptor 2 goes into saved_, then descriptor 2 is
    // pointed at the file, so writes through stderr and writes straight to the descriptor both
    // land there. An existing file at that path is emptied.
    explicit StderrCapture(const QString& path) : path_(path)
    {
        // Text still buffered for the real standard error has to leave before the switch, or it
        // would turn up in the captured file.
        std::fflush(stderr);
        saved_ = dup(2);
        FILE* f = std::fopen(QFile::encodeName(path).constData(), "w");
        dup2(fileno(f), 2);
        // Closing f does not end the capture: dup2() has made descriptor 2 a second, independent
        // handle on the same open file.
        std::fclose(f);
    }
    // Call this exactly once per capture. It alone puts descriptor 2 back and closes saved_, so
    // until then the test's own diagnostics go into the file as well.
    QString finish()
    {
        // Flushed while descriptor 2 still means the file; after the dup2() below, the remaining
        // text would go to the real standard error and be missing from the result.
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        QFile f(path_);
        f.open(QIODevice::ReadOnly);
        return QString::fromLocal8Bit(f.readAll());
    }

private:
    QString path_;
    int saved_;
};

} // namespace

// One database and one working directory serve the whole class, while init() makes a fresh molvek
// for each test and cleanup() takes it down. A test usually calls start(), which writes
// connect.ini and opens the program, moves about with click(), and then reads the program's state
// through sheet(), the rt functions and the gs_ globals. Message boxes and exit codes are recorded
// instead of stopping the run, so a test can also check that none came.
class TestShell : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TestDatabase> db_;
    // This is the process's current directory from initTestCase() to cleanupTestCase(), which is
    // how the program comes to read the connect.ini written here.
    QTemporaryDir dir_;
    QString oldDir_;
    std::unique_ptr<molvek> app_;
    // Codes handed to the exit function, in order. An empty list means that nothing asked to end
    // the program, and the list form also shows a second request.
    QList<int> exits_;

    // The password is a parameter, so that a test can write one the server refuses; user and
    // database name are always those of the test database.
    void writeIni(const QString& tipo, const QString& password)
    {
        QFile f(dir_.filePath("connect.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QString text = "[Publico]\ndbms=ODBC\nUserId=" + db_->user() + "\nDBPass=" + password + "\nDatabase="
            + db_->dsn() + "\n";
        // Null and empty differ here: QString() leaves the key out of the file, while "" writes a
        // bare "tipo=" line. The role test has a row for each.
        if (!tipo.isNull()) text += "tipo=" + tipo + "\n";
        f.write(text.toUtf8());
    }
    // Starts the program as its open handler does.
    void start(const QString& tipo = "1")
    {
        writeIni(tipo, db_->password());
        app_->open();
        // A failed QVERIFY returns from start() only. The calling test is marked as failed but
        // goes on with its next statement.
        QVERIFY(!rt::halted());
        QVERIFY(rt::frame());
    }
    w_principal* frame() { return qobject_cast<w_principal*>(rt::frame()); }
    // Gives the sheet only if there is exactly one. No sheet and two sheets both come back as
    // null, so a test that uses the result also checks the rule of one sheet at a time.
    rt::Window* sheet()
    {
        const auto s = frame()->sheets();
        return s.size() == 1 ? s.constFirst() : nullptr;
    }
    // A click on the control of that name in a window.
    void click(rt::Window* w, const QString& control)
    {
        auto* c = w->findChild<QWidget*>(control);
        QVERIFY2(c, qPrintable(control));
        testsupport::click(c);
    }
    // The marker text keeps two cases apart: an empty string is a valid caption, as when the row
    // is missing, whereas no launcher must not pass for one. A null sheet() ends in the marker
    // too, since qobject_cast of null is null.
    QString caption()
    {
        auto* m = qobject_cast<w_menu*>(sheet());
        return m ? m->st_base->text() : QStringLiteral("<no launcher>");
    }
    // Object name and class are put together so that a failing check says which window was left on
    // the screen.
    QStringList visibleTopLevels()
    {
        QStringList out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) out << w->objectName() + "/" + w->metaObject()->className();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testsupport::databaseAvailable()) QFAIL("the test database server is not running");
        db_ = std::make_unique<testsupport::TestDatabase>("app_shell");
        QVERIFY(db_->isValid());
        // The current directory belongs to the whole process. It is remembered before the change
        // so that cleanupTestCase() can leave the temporary directory before that directory is
        // removed.
        oldDir_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
    }
    void cleanupTestCase() { QDir::setCurrent(oldDir_); }

    void init()
    {
        // Halt flag, recorded boxes and queued answers are global to the process and outlive a
        // molvek, so they are cleared before the new one is made.
        rt::test::resetHalt();
        exits_.clear();
        // With this in place an exit request adds to exits_ and the test process lives on. The
        // lambda holds this object's address, and cleanup() takes it out again.
        rt::setExitFunction([this](int code) { exits_ << code; });
        rt::test::clearShownBoxes();
        rt::test::clearQueuedAnswers();
        // Delete and insert, not update: an earlier test may have changed the row, set it to NULL
        // or removed it, and this gives the same start in each case.
        QVERIFY(db_->exec("DELETE FROM parametros WHERE parametro = 2;"
                          "INSERT INTO parametros (PARAMETRO, VALOR, HABILITADO) VALUES (2, 'Sucursal Centro', 1);"));
        app_ = std::make_unique<molvek>();
    }
    void cleanup()
    {
        // The order matters: quit first, let pending events run, and only then destroy the
        // application. The recording exit function stays set until after that, so an exit code
        // given during the teardown cannot end the test process.
        rt::quit();
        settle();
        app_.reset();
        rt::test::resetHalt();
        rt::setExitFunction(nullptr);
        // The "no connect.ini" row counts on finding no file left behind by the test before it.
        QDir(dir_.path()).remove("connect.ini");
    }

    // --- start-up --------------------------------------------------------

    void backOfficeStartsOnTheLauncher()
    {
        start("1");
        auto* m = qobject_cast<w_menu*>(sheet());
        QVERIFY(m);
        QCOMPARE(m->windowTitle(), QStringLiteral("Menú"));
        QCOMPARE(m->st_base->text(), QStringLiteral("Sucursal Centro"));
        // The caption shows whole, in the top-right corner of the sheet.
        QVERIFY(m->st_base->geometry().right() < m->width());
        // Position alone would not show a cut-off text, so the label's width is also compared with
        // the width of its text in its own font.
        QVERIFY(m->st_base->width() >= m->st_base->fontMetrics().horizontalAdvance(m->st_base->text()));
        QVERIFY(m->st_base->x() > m->width() / 2);
        // The sheet itself is a plain widget inside an MDI subwindow; being maximized is a state
        // of that host.
        QVERIFY(qobject_cast<QMdiSubWindow*>(m->host())->isMaximized());
        QVERIFY(rt::sqlca().isConnected());
        QCOMPARE(gs_tipo, QStringLiteral("1"));
        QCOMPARE(gs_database, db_->dsn());
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    // The role is compared exactly as written. Only "1" leads to the launcher, so near misses such
    // as "01" or "1 " land on the sale window, and among these rows only "2" also hides the way
    // back to the menu.
    void anyOtherRoleStartsOnTheSaleWindow_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<bool>("menuShown");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("missing key") << QString() << true;
        QTest::newRow("leading blank") << " 1" << true;
        QTest::newRow("leading zero") << "01" << true;
        QTest::newRow("trailing blank") << "1 " << true;
        QTest::newRow("2: locked to the sale window") << "2" << false;
        QTest::newRow("3") << "3" << true;
    }
    void anyOtherRoleStartsOnTheSaleWindow()
    {
        QFETCH(QString, tipo);
        QFETCH(bool, menuShown);
        start(tipo);
        rt::Window* w = sheet();
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("w_nueva_venta"));
        QCOMPARE(w->windowTitle(), QString());
        QVERIFY(qobject_cast<QMdiSubWindow*>(w->host())->isMaximized());
        auto* p_menu = w->findChild<rt::Picture*>("p_menu");
        QVERIFY(p_menu);
        QCOMPARE(p_menu->isVisible(), menuShown);
        // The value is kept untrimmed, so " 1" stays " 1" in the global. A missing key reads as an
        // empty string.
        QCOMPARE(gs_tipo, tipo.isNull() ? QString("") : tipo);
    }

    void frameGeometryAndHiddenMenu()
    {
        start("1");
        w_principal* f = frame();
        QCOMPARE(f->windowTitle(), QStringLiteral("Molvek"));
        QVERIFY(!f->windowIcon().isNull());
        QCOMPARE(f->pos(), QPoint(rt::unitsToPixelsX(2553), 0));
        QCOMPARE(f->size(), QSize(rt::unitsToPixelsX(3717), rt::unitsToPixelsY(1860)));
        // The line before uses the same conversion on both sides and would hold for any scale. The
        // literal pins it: 3717 units across are 813 pixels and 1860 units down are 465, so the
        // two directions have different scales.
        QCOMPARE(f->size(), QSize(813, 465));
        QVERIFY(!f->isMaximized());
        QCOMPARE(f->menu->m_archivo->text(), QStringLiteral("&Salir"));
        QVERIFY(!f->menu->m_archivo->isVisible());
        for (QAction* a : f->menuBar()->actions()) QVERIFY2(!a->isVisible(), qPrintable(a->text()));
        // The maximized sheet puts no close, minimize or restore buttons of
        // its own into the menu bar: the launcher is left only through a tile.
        for (Qt::Corner c : {Qt::TopLeftCorner, Qt::TopRightCorner}) {
            // Qt returns null for a corner without a widget, which is as good here as a hidden
            // one.
            QWidget* corner = f->menuBar()->cornerWidget(c);
            QVERIFY(!corner || !corner->isVisible());
        }
        auto* sub = qobject_cast<QMdiSubWindow*>(sheet()->host());
        QVERIFY(!(sub->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint)));
    }

    // Both causes have to end alike: exit code 1, no frame, no message box and a single line on
    // standard error.
    void failingConnectEndsWithoutAWindow_data()
    {
        QTest::addColumn<bool>("writeFile");
        QTest::newRow("wrong password") << true;
        QTest::newRow("no connect.ini") << false;
    }
    void failingConnectEndsWithoutAWindow()
    {
        QFETCH(bool, writeFile);
        // The semicolon and the closing brace are delimiters in an ODBC connection string, so this
        // password also takes such characters through the connection attempt.
        const QString secret = QStringLiteral("Cl4ve;Mal}a");
        if (writeFile) writeIni("1", secret);
        StderrCapture err(dir_.filePath("stderr.txt"));
        // start() cannot be used here, because it requires a frame and a program that has not
        // halted.
        const int code = app_->run();   // returns at once: the program has ended
        // Standard error is restored before the first check. A failing check returns from the test
        // at once, and descriptor 2 would otherwise stay on the file for the tests that follow.
        const QString text = err.finish();
        QCOMPARE(code, 1);
        QCOMPARE(exits_, QList<int>{1});
        QVERIFY(rt::halted());
        QVERIFY(!rt::frame());
        QVERIFY2(visibleTopLevels().isEmpty(), qPrintable(visibleTopLevels().join(',')));
        QVERIFY(rt::test::shownBoxes().isEmpty());
        QVERIFY2(text.startsWith("molvek: no se pudo conectar a la base de datos"), qPrintable(text));
        QCOMPARE(text.count('\n'), 1);
        QVERIFY(!text.contains(secret));
        QVERIFY(!text.contains(db_->password()));
    }

    // --- the launcher ----------------------------------------------------

    void eachTileOpensItsWindowAndTheMenuPictureGoesBack_data()
    {
        // The titles, "Untitled" and the empty one included, are expected exactly as written. The
        // position is given for each window because p_menu does not stand in the same place in all
        // of them.
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QPoint>("menuAt");     // where p_menu stands, in layout units
        QTest::newRow("Cargar Compra") << "p_compra" << "w_compra" << "Compra" << QPoint(27, 56);
        QTest::newRow("Nueva Venta") << "p_nueva_venta" << "w_nueva_venta" << "" << QPoint(69, 24);
        QTest::newRow("Cambio de Precios") << "p_5" << "w_modificacion_precio" << "Untitled" << QPoint(69, 24);
        QTest::newRow("Prod. Proveedor") << "p_7" << "w_productos_proveedor" << "Lista de productos de proveedores"
                                         << QPoint(69, 56);
        QTest::newRow("Clientes") << "p_4" << "w_modificacion_cliente" << "Datos Clientes" << QPoint(69, 56);
        QTest::newRow("Productos") << "p_3" << "w_modificacion_productos" << "Importar Archivos" << QPoint(69, 56);
        QTest::newRow("Proveedores") << "p_6" << "w_modificacion_proveedores" << "Importar Archivos" << QPoint(69, 56);
        QTest::newRow("Correcciones") << "p_8" << "w_configuracion" << "Untitled" << QPoint(69, 24);
    }
    void eachTileOpensItsWindowAndTheMenuPictureGoesBack()
    {
        QFETCH(QString, tile);
        QFETCH(QString, window);
        QFETCH(QString, title);
        QFETCH(QPoint, menuAt);
        start("1");
        // A QPointer turns null when its object is destroyed, so the check after the click tells a
        // destroyed launcher from one that is merely hidden.
        QPointer<rt::Window> launcher = sheet();
        QVERIFY(launcher->findChild<rt::Picture*>(tile)->isVisible());
        click(launcher, tile);
        QVERIFY(!launcher);   // closed and gone
        rt::Window* w = sheet();
        QVERIFY(w);
        QCOMPARE(w->objectName(), window);
        QCOMPARE(w->windowTitle(), title);
        QVERIFY(qobject_cast<QMdiSubWindow*>(w->host())->isMaximized());
        auto* p_menu = w->findChild<rt::Picture*>("p_menu");
        QVERIFY(p_menu && p_menu->isVisible() && p_menu->hasPicture());
        QCOMPARE(p_menu->pos(), QPoint(rt::unitsToPixelsX(menuAt.x()), rt::unitsToPixelsY(menuAt.y())));
        QPointer<rt::Window> business = w;
        click(w, "p_menu");
        QVERIFY(!business);
        QVERIFY(qobject_cast<w_menu*>(sheet()));
        // sheet() looks at the frame's list of sheets; this looks at the MDI area itself, where an
        // emptied subwindow left over from a switch would still be counted.
        QCOMPARE(frame()->mdi_1->subWindowList().size(), 1);
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    void labelsAndHiddenTilesDoNothing()
    {
        start("1");
        auto* m = qobject_cast<w_menu*>(sheet());
        for (const char* hidden : {"p_1", "p_2", "st_3", "st_4", "st_5", "st_8"})
            QVERIFY2(!m->findChild<QWidget*>(hidden)->isVisible(), hidden);
        for (const char* label : {"st_1", "st_2", "st_6", "st_7", "st_9", "st_10", "st_11", "st_12", "st_base"}) {
            QVERIFY2(m->findChild<QWidget*>(label)->isVisible(), label);
            click(m, label);
            // The comparison is with the same object, not just with some launcher, and the next
            // round of the loop goes on using m.
            QCOMPARE(sheet(), m);   // still the same launcher
        }
        QCOMPARE(m->st_2->text(), QStringLiteral("Cargar Compra"));
        QCOMPARE(m->st_12->text(), QStringLiteral("Correcciones"));
        QCOMPARE(m->findChildren<rt::Picture*>().size(), 10);
        // A search for StaticText finds the pictures as well, so they are subtracted. What remains
        // is st_1 to st_12 and st_base, 13 labels, of which four are hidden and nine visible.
        QCOMPARE(m->findChildren<rt::StaticText*>().size() - m->findChildren<rt::Picture*>().size(), 13);
    }

    void hiddenEntriesStillCarryTheSwitch_data()
    {
        // Nothing shows these entries, so no click of the user's reaches
        // them; their click handlers switch all the same.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("title");
        QTest::newRow("Importar") << "p_2" << "w_importacion" << "Importar Archivos";
        QTest::newRow("Corrección costos") << "st_8" << "w_arreglo_costos" << "Arreglo Costo";
    }
    void hiddenEntriesStillCarryTheSwitch()
    {
        QFETCH(QString, entry);
        QFETCH(QString, window);
        QFETCH(QString, title);
        start("1");
        auto* m = qobject_cast<w_menu*>(sheet());
        // One lookup serves both rows, as the picture p_2 and the label st_8 are both found as
        // StaticText.
        auto* e = m->findChild<rt::StaticText*>(entry);
        QVERIFY(e && !e->isVisible() && e->clicked);
        QPointer<rt::Window> launcher = m;
        // The handler is called directly because the entry is hidden. settle() then lets the
        // switch finish before the launcher is expected to be gone.
        e->clicked();
        settle();
        QVERIFY(!launcher);
        QCOMPARE(sheet()->objectName(), window);
        QCOMPARE(sheet()->windowTitle(), title);
        auto* p_menu = sheet()->findChild<rt::Picture*>("p_menu");
        QVERIFY(p_menu && p_menu->isVisible());
        QCOMPARE(p_menu->pos(), QPoint(rt::unitsToPixelsX(69), rt::unitsToPixelsY(56)));
        // The picture "Pedidos Nuevos" has no action at all.
        click(sheet(), "p_menu");
        QVERIFY(!qobject_cast<w_menu*>(sheet())->p_1->clicked);
    }

    void captionIsReadAgainOnEveryReturn()
    {
        start("1");
        QCOMPARE(caption(), QStringLiteral("Sucursal Centro"));
        // The row is changed behind the program's back, so the new name can only appear if the
        // returning launcher reads it again. The later steps do the same with a NULL value and
        // with no row at all, and both give an empty caption without a message.
        QVERIFY(db_->exec("UPDATE parametros SET valor = 'Depósito Norte' WHERE parametro = 2"));
        click(sheet(), "p_compra");
        click(sheet(), "p_menu");
        QCOMPARE(caption(), QStringLiteral("Depósito Norte"));
        QVERIFY(db_->exec("UPDATE parametros SET valor = NULL WHERE parametro = 2"));
        click(sheet(), "p_3");
        click(sheet(), "p_menu");
        QCOMPARE(caption(), QString());
        QVERIFY(db_->exec("DELETE FROM parametros WHERE parametro = 2"));
        click(sheet(), "p_4");
        click(sheet(), "p_menu");
        QCOMPARE(caption(), QString());
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    void captionIsEmptyWithoutAConnection()
    {
        start("1");
        click(sheet(), "p_compra");
        // The connection is cut while another sheet is open, so the launcher that comes back has
        // nothing to read from. It must neither show a box nor halt.
        rt::sqlca().disconnect();
        click(sheet(), "p_menu");
        QCOMPARE(caption(), QString());
        QVERIFY(rt::test::shownBoxes().isEmpty());
        QVERIFY(!rt::halted());
    }

    void exactlyOneSheetAfterAnyNumberOfSwitches()
    {
        start("1");
        const QStringList tiles{"p_compra", "p_nueva_venta", "p_5", "p_7", "p_4", "p_3", "p_6", "p_8"};
        // Eight tiles in 24 rounds means that each is opened three times, with i % 8 choosing the
        // tile.
        for (int i = 0; i < 24; ++i) {
            click(sheet(), tiles[i % tiles.size()]);
            QCOMPARE(frame()->sheets().size(), 1);
            click(sheet(), "p_menu");
            QCOMPARE(frame()->sheets().size(), 1);
        }
        QCOMPARE(frame()->mdi_1->subWindowList().size(), 1);
        // A window that was closed but not destroyed would be missing from sheets() and still be a
        // child of the frame, so it would be caught here.
        QCOMPARE(frame()->findChildren<rt::Window*>().size(), 1);
    }

    // --- failures and ends -------------------------------------------------

    void runtimeErrorRollsBackShowsOneMessageAndTheProgramRunsOn()
    {
        start("1");
        // InnoDB is named because the check depends on a rollback, which a table without
        // transactions would ignore. The table stays for later tests, hence the IF NOT EXISTS and
        // the DELETE.
        QVERIFY(db_->exec("CREATE TABLE IF NOT EXISTS marca (id INT PRIMARY KEY) ENGINE=InnoDB; DELETE FROM marca;"));
        auto* m = qobject_cast<w_menu*>(sheet());
        // A handler that writes, opens the progress window and then fails.
        m->p_compra->clicked = [] {
            rt::sqlca().execute("INSERT INTO marca (id) VALUES (?)", {rt::Value(qint64(1))});
            w_barra_progreso::open()->estatus->setText("Guardando cambios...");
            throw rt::RuntimeError("división por cero");
        };
        // Both start with the value that fails the test, so an observer that is never called
        // cannot pass unnoticed.
        bool progressOpenAtMessage = true, frameEnabledAtMessage = false;
        // Runs at the time of the message: by then the progress window has to be closed and the
        // frame enabled again, not just after the user has answered.
        rt::test::setMessageBoxObserver([&](const rt::test::ShownBox&) {
            progressOpenAtMessage = w_barra_progreso::instance() != nullptr;
            frameEnabledAtMessage = frame()->isEnabled();
        });
        click(m, "p_compra");
        // The observer refers to local variables of this test and must be gone before they are.
        rt::test::setMessageBoxObserver(nullptr);
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Atención"));
        // The text is fixed. What the exception itself says, "división por cero", does not reach
        // the user.
        QCOMPARE(boxes[0].text, QStringLiteral("Error en conexión"));
        QCOMPARE(boxes[0].buttons, rt::Buttons::OK);
        QVERIFY(!progressOpenAtMessage);
        QVERIFY(frameEnabledAtMessage);
        QVERIFY(!w_barra_progreso::instance());
        QVERIFY(frame()->isEnabled());
        QVERIFY(!rt::sqlca().isConnected());
        // Rolled back before the disconnect (which would have committed it).
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM marca"), QStringLiteral("0"));
        // The program runs on: the launcher is still there, and a reconnection works.
        QVERIFY(!rt::halted());
        QCOMPARE(sheet(), m);
        f_reconectar();
        QVERIFY(rt::sqlca().isConnected());
        QVERIFY(exits_.isEmpty());
    }

    void runtimeErrorAfterAFailedReconnectionShowsNoSecondMessage()
    {
        start("1");
        auto* m = qobject_cast<w_menu*>(sheet());
        const QString good = gs_pass;
        // One action fails twice: the reconnection with the wrong password shows the box, and the
        // error thrown afterwards must not add another. The right password is back before the
        // throw, so the reconnection at the end of the test can succeed.
        m->p_compra->clicked = [good] {
            gs_pass = QStringLiteral("equivocada");
            f_reconectar();
            gs_pass = good;
            throw rt::RuntimeError("división por cero");
        };
        click(m, "p_compra");
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Atención"));
        QCOMPARE(boxes[0].text, QStringLiteral("Error en conexión"));
        QVERIFY(!rt::halted());
        QVERIFY(exits_.isEmpty());
        QCOMPARE(sheet(), m);
        settle();   // the next action tries again
        f_reconectar();
        QVERIFY(rt::sqlca().isConnected());
    }

    void closingTheFrameRollsBackDisconnectsAndEnds()
    {
        start("1");
        QVERIFY(db_->exec("CREATE TABLE IF NOT EXISTS marca (id INT PRIMARY KEY) ENGINE=InnoDB; DELETE FROM marca;"));
        // execute() gives 0 on success. The row is left uncommitted on purpose, as the work the
        // closing has to undo.
        QCOMPARE(rt::sqlca().execute("INSERT INTO marca (id) VALUES (?)", {rt::Value(qint64(7))}), 0);
        QPointer<w_principal> f = frame();
        f->close();
        settle();
        QVERIFY(!f);
        // Exactly one exit, with code 0, in contrast to the 1 of a failed start.
        QCOMPARE(exits_, QList<int>{0});
        QVERIFY(!rt::sqlca().isConnected());
        // Disconnecting commits what is open, so a count of zero shows that the rollback came
        // before it.
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM marca"), QStringLiteral("0"));
        QVERIFY(rt::test::shownBoxes().isEmpty());
        QVERIFY(visibleTopLevels().isEmpty());
    }

    // A reconnection that fails no longer ends the program: the handler
    // goes on, the window and the frame stay, one "Error en conexión".
    void failingReconnectKeepsTheProgramAndItsWindows()
    {
        start("1");
        click(sheet(), "p_compra");
        rt::Window* purchase = sheet();
        const QString good = gs_pass;
        gs_pass = "no-es-la-clave";
        bool resumed = false;
        // Run through runHandler(), as an event handler would be. The flag is set only if
        // f_reconectar() returns normally and does not unwind the handler.
        rt::runHandler([&] {
            f_reconectar();
            resumed = true;
        });
        // Restored before the checks, since a failing one leaves the test early and the global
        // would keep the wrong password.
        gs_pass = good;
        QVERIFY(resumed);
        QVERIFY(!rt::halted());
        QVERIFY(exits_.isEmpty());
        QVERIFY(!rt::sqlca().isConnected());
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Atención"));
        QCOMPARE(boxes[0].text, QStringLiteral("Error en conexión"));
        settle();
        QVERIFY(rt::frame());
        QCOMPARE(sheet(), purchase);
    }

    void reconnectUsesTheStoredSettingsNotTheFile()
    {
        start("1");
        // The file now holds a password the server refuses, so a reconnection that read the file
        // again would fail.
        writeIni("1", "otra-clave");   // a change of the file waits for the next start
        rt::sqlca().disconnect();
        f_reconectar();
        QVERIFY(rt::sqlca().isConnected());
        QVERIFY(!rt::halted());
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestShell)
#include "tst_app_shell.moc"
