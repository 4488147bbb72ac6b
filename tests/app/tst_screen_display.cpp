// Every window of the launcher as the shop's staff sees it on a real X
// display (a private Xvfb with openbox), at 1024x768 and at 1366x768: the
// frame and every control stand on the screen, the grid headers are drawn
// in their colours and weight, the product pick list shows its rows dark
// on light and takes one F1, and a short box shows its whole title.
//
// With MOLVEK_SCREENSHOTS set to a folder, the screens are saved there as
// PNG files (<size>-<what>.png) to be looked at.
#include "picklists/picklist.h"
#include "shell/molvek.h"
#include "shell/w_menu.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/messagebox.h"
#include "runtime/core/systemerror.h"
#include "runtime/ui/window.h"
#include "tests/support/realdisplay.h"
#include "tests/support/testdb.h"
#include "tests/support/windowtest.h"

#include "runtime/ui/datawindow/dw_impl.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QMdiArea>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

using testsupport::RealDisplay;
using testsupport::settle;

namespace {

QScreen* screen() { return QGuiApplication::primaryScreen(); }
QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }
QImage grabScreen(const QRect& r) { return screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage(); }
int lightness(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }
int distance(QRgb a, QRgb b) { return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)); }

// The colours of a drawn band: the most frequent one (the background) and
// the text's, the one farthest from it that a few pixels have (the edges of
// the letters are blends, and grid lines are in between).
struct BandColours {
    QRgb background = 0, text = 0;
    int textPixels = 0;
};
BandColours coloursOf(const QImage& img)
{
    std::map<QRgb, int> count;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ++count[img.pixel(x, y) | 0xff000000u];
    BandColours out;
    int best = -1;
    for (const auto& [c, n] : count)
        if (n > best) best = n, out.background = c;
    best = -1;
    for (const auto& [c, n] : count) {
        const int d = distance(c, out.background);
        if (d < 200) continue;
        out.textPixels += n;
        if (n >= 3 && d > best) best = d, out.text = c;
    }
    return out;
}
QString rgb(QRgb c) { return QStringLiteral("rgb(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)); }

// Counts the pick lists that show.
class PickListCounter : public QObject {
public:
    int shown = 0;
    QPointer<picklists::PickList> last;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            if (auto* p = qobject_cast<picklists::PickList*>(o)) {
                ++shown;
                last = p;
            }
        return false;
    }
};

// The row headings of a grid (not its hidden row numbers).
QHeaderView* headingsOf(QWidget* dw)
{
    for (QHeaderView* h : dw->findChildren<QHeaderView*>())
        if (h->orientation() == Qt::Horizontal) return h;
    return nullptr;
}

bool xdotool(const QStringList& args) { return QProcess::execute(QStringLiteral("xdotool"), args) == 0; }

} // namespace

class TestScreens : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TestDatabase> db_;
    QTemporaryDir dir_;
    QString oldDir_;
    std::unique_ptr<molvek> app_;
    QString size_;

    static RealDisplay& display() { return *RealDisplay::current(); }

    rt::Window* sheet()
    {
        const auto s = rt::frame() ? rt::frame()->sheets() : QList<rt::Window*>();
        return s.size() == 1 ? s.constFirst() : nullptr;
    }
    // Lets the window system and the window manager catch up.
    static void wait(int ms = 300)
    {
        QTest::qWait(ms);
        settle();
    }
    void shoot(const QString& what)
    {
        const QString folder = qEnvironmentVariable("MOLVEK_SCREENSHOTS");
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        screen()->grabWindow(0).save(folder + u'/' + size_ + u'-' + what + QStringLiteral(".png"));
    }
    // The window of the tile, opened from the launcher ("" for the launcher).
    rt::Window* open(const QString& tile)
    {
        if (!qobject_cast<w_menu*>(sheet())) {
            rt::Window* w = sheet();
            if (!w) return nullptr;
            auto* back = w->findChild<QWidget*>(QStringLiteral("p_menu"));
            if (!back) return nullptr;
            testsupport::click(back);
            wait();
        }
        if (!tile.isEmpty()) {
            auto* t = sheet() ? sheet()->findChild<QWidget*>(tile) : nullptr;
            if (!t) return nullptr;
            testsupport::click(t);
            wait(500);
        }
        return sheet();
    }
    // The controls of a window that are shown: its own and those of its tab
    // pages, not the insides of a control.
    static QList<QWidget*> shownControls(QWidget* w)
    {
        QList<QWidget*> out;
        for (QWidget* c : w->findChildren<QWidget*>()) {
            if (!c->isVisible() || c->objectName().isEmpty()) continue;
            bool inside = false;
            for (QWidget* p = c->parentWidget(); p && p != w; p = p->parentWidget())
                if (qobject_cast<rt::DataWindow*>(p) || qobject_cast<QAbstractButton*>(p)) inside = true;
            if (!inside && !qobject_cast<QTabBar*>(c) && c->metaObject()->className() != QByteArray("QWidget"))
                out << c;
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(RealDisplay::current());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        size_ = qEnvironmentVariable(testsupport::kScreenSizeVariable);
        QVERIFY2(testsupport::databaseAvailable(), "needs the test server (scripts/test.sh)");
        QString why;
        QVERIFY2(display().startWindowManager(&why), qPrintable(why));
        db_ = std::make_unique<testsupport::TestDatabase>("screen_display");
        QVERIFY(db_->isValid());
        QVERIFY(db_->loadDemo());
        QFile ini(dir_.filePath("connect.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(("[Publico]\ndbms=ODBC\nUserId=" + db_->user() + "\nDBPass=" + db_->password() + "\nDatabase="
                   + db_->dsn() + "\ntipo=1\n")
                      .toUtf8());
        ini.close();
        oldDir_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        rt::test::setUnattended(true);
        rt::setExitFunction([](int) {});
        app_ = std::make_unique<molvek>();
        app_->open();
        QVERIFY(rt::frame());
        QVERIFY(QTest::qWaitForWindowExposed(rt::frame()));
        wait(800);
        QVERIFY(qobject_cast<w_menu*>(sheet()));
    }
    void cleanupTestCase()
    {
        rt::quit();
        settle();
        app_.reset();
        rt::setExitFunction(nullptr);
        QDir::setCurrent(oldDir_);
    }
    void init() { rt::test::clearShownBoxes(); }

    void everyWindowStandsWholeOnTheScreen_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::newRow("Menú") << "";
        QTest::newRow("Cargar Compra") << "p_compra";
        QTest::newRow("Nueva Venta") << "p_nueva_venta";
        QTest::newRow("Cambio de Precios") << "p_5";
        QTest::newRow("Prod. Proveedor") << "p_7";
        QTest::newRow("Clientes") << "p_4";
        QTest::newRow("Productos") << "p_3";
        QTest::newRow("Proveedores") << "p_6";
        QTest::newRow("Correcciones") << "p_8";
    }
    void everyWindowStandsWholeOnTheScreen()
    {
        QFETCH(QString, tile);
        rt::Window* w = open(tile);
        QVERIFY(w);
        shoot(tile.isEmpty() ? QStringLiteral("w_menu") : w->objectName());
        const QRect area = screen()->availableGeometry();
        QVERIFY2(area.contains(rt::frame()->frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
                                .arg(rt::frame()->frameGeometry().x())
                                .arg(rt::frame()->frameGeometry().y())
                                .arg(rt::frame()->frameGeometry().width())
                                .arg(rt::frame()->frameGeometry().height())
                                .arg(area.width())
                                .arg(area.height())));
        // Every shown control stands on the screen and inside the frame's
        // client area, where the user can reach it.
        const QRect client = globalRect(rt::frame()->mdi_1->viewport());
        QStringList outside;
        for (QWidget* c : shownControls(w)) {
            const QRect r = globalRect(c);
            if (!area.contains(r) || !client.contains(r))
                outside << QStringLiteral("%1 at %2,%3 %4x%5").arg(c->objectName()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral("; "))));
    }

    void gridHeadersHaveTheirLooks_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<int>("page");          // the page of tab_1 (0: none)
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("text");      // a colour, or "dark" / "light"
        QTest::addColumn<QString>("background");
        QTest::addColumn<bool>("bold");
        QTest::newRow("supplier price lists") << "p_7" << 0 << "dw_productos" << "#ffffff" << "#0000ff" << true;
        QTest::newRow("suppliers") << "p_6" << 1 << "dw_proveedores" << "#ffffff" << "#0000ff" << true;
        QTest::newRow("supplier's products") << "p_6" << 2 << "dw_productos" << "#ffffff" << "#000000" << true;
        QTest::newRow("supplier's lists") << "p_6" << 3 << "dw_totales" << "#ffffff" << "#0000ff" << false;
        QTest::newRow("customers") << "p_4" << 0 << "dw_clientes" << "dark" << "light" << true;
        QTest::newRow("price change suppliers") << "p_5" << 0 << "dw_proveedor" << "#0000ff" << "light" << true;
    }
    void gridHeadersHaveTheirLooks()
    {
        QFETCH(QString, tile);
        QFETCH(int, page);
        QFETCH(QString, grid);
        QFETCH(QString, text);
        QFETCH(QString, background);
        QFETCH(bool, bold);
        rt::Window* w = open(tile);
        QVERIFY(w);
        if (page > 0) {
            auto* tab = w->findChild<rt::Tab*>(QStringLiteral("tab_1"));
            QVERIFY(tab);
            tab->selectTab(page);
            wait();
        }
        rt::DataWindow* dw = nullptr;
        for (auto* d : w->findChildren<rt::DataWindow*>(grid))
            if (d->isVisible()) dw = d;
        QVERIFY2(dw, qPrintable(grid));
        QHeaderView* header = headingsOf(dw);
        QVERIFY(header && header->isVisible());
        const int section = header->logicalIndexAt(QPoint(2, 2));
        QVERIFY(section >= 0);
        const QRect band(header->mapToGlobal(QPoint(header->sectionViewportPosition(section) + 1, 1)),
                         QSize(header->sectionSize(section) - 3, header->height() - 3));
        const BandColours seen = coloursOf(grabScreen(band));
        const auto matches = [](const QString& want, QRgb got) {
            if (want == u"dark") return lightness(got) < 100;
            if (want == u"light") return lightness(got) > 160;
            return distance(QColor(want).rgb(), got) < 40;
        };
        QVERIFY2(matches(background, seen.background), qPrintable("background " + rgb(seen.background)));
        QVERIFY2(seen.textPixels > 10 && matches(text, seen.text), qPrintable("text " + rgb(seen.text)));
        const QFont font = header->model()->headerData(section, Qt::Horizontal, Qt::FontRole).value<QFont>();
        QCOMPARE(font.bold(), bold);
        shoot(w->objectName() + QStringLiteral("-") + grid);
    }

    // F1 in the supplier price-list grid, the cell editor holding the focus:
    // one pick list, the focus in its search box, its rows dark on light,
    // and Escape closes it.
    void f1OpensOnePickListReadableAndTyped()
    {
        rt::Window* w = open(QStringLiteral("p_7"));
        QVERIFY(w);
        auto* grid = w->findChild<rt::DataWindow*>(QStringLiteral("dw_productos"));
        QVERIFY(grid && grid->rowCount() > 0);
        grid->setFocus();
        grid->setRow(1);
        grid->setColumn(QStringLiteral("codigo_factura"));
        wait();
        QVERIFY(grid->editor() && grid->editor()->hasFocus());
        PickListCounter counter;
        qApp->installEventFilter(&counter);
        QStringList found;
        QString typed;
        BandColours rows;
        // Driven from inside the dialog's own loop: once it shows, the
        // checks and the typing; once the typing arrived, Escape; a second
        // list, had one opened, is ended the same way.
        int step = 0, ticks = 0, seenAt = -1;
        QTimer driver;
        driver.setInterval(100);
        connect(&driver, &QTimer::timeout, [&] {
            ++ticks;
            picklists::PickList* p = counter.last;
            const bool shown = p && p->isVisible();
            if (step == 0 && shown) {
                if (seenAt < 0) seenAt = ticks;
                if (ticks - seenAt < 5) return;   // let it paint
                if (!p->dw_ingreso_cliente->isAncestorOf(QApplication::focusWidget())) found << "focus not in the search box";
                // The rows below the first (current) one.
                const QRect list = globalRect(p->dw_producto);
                const int header = headingsOf(p->dw_producto)->height();
                rows = coloursOf(grabScreen(QRect(list.x() + 4, list.y() + header + 40, list.width() - 30, 60)));
                shoot(QStringLiteral("w_buscar_producto"));
                xdotool({QStringLiteral("type"), QStringLiteral("ac")});
                step = 1;
                seenAt = ticks;
            } else if (step == 1 && shown) {
                typed = p->dw_ingreso_cliente->getText();
                if (typed != u"ac" && ticks - seenAt < 30) return;
                xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
                step = 2;
                seenAt = ticks;
            } else if (step == 2 && shown && counter.shown > 1) {
                xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            } else if (step == 2 && !shown && ticks - seenAt > 20) {
                step = 3;
            }
            if (ticks > 150) {
                if (shown) xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
                step = 3;
            }
        });
        driver.start();
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F1")}));
        QTRY_VERIFY_WITH_TIMEOUT(step == 3, 20000);
        driver.stop();
        qApp->removeEventFilter(&counter);
        QCOMPARE(counter.shown, 1);
        QVERIFY2(found.isEmpty(), qPrintable(found.join("; ")));
        QCOMPARE(typed, QStringLiteral("ac"));
        QVERIFY2(lightness(rows.background) > 200, qPrintable("rows' background " + rgb(rows.background)));
        QVERIFY2(rows.textPixels > 20 && lightness(rows.text) < 80, qPrintable("rows' text " + rgb(rows.text)));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The lists of the sale and the purchase windows show where the keys go
    // while they hold the focus, and only then.
    void focusedListsShowAMark_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("list");
        QTest::newRow("sale, customers") << "p_nueva_venta" << "dw_cliente";
        QTest::newRow("sale, products") << "p_nueva_venta" << "dw_productos";
        QTest::newRow("purchase, suppliers") << "p_compra" << "dw_cliente";
        QTest::newRow("purchase, products") << "p_compra" << "dw_productos";
    }
    void focusedListsShowAMark()
    {
        QFETCH(QString, tile);
        QFETCH(QString, list);
        rt::Window* w = open(tile);
        QVERIFY(w);
        auto* dw = w->findChild<rt::DataWindow*>(list);
        QVERIFY(dw && dw->rowCount() > 1);
        auto* other = w->findChild<rt::DataWindow*>(QStringLiteral("dw_ingreso_cliente"));
        QVERIFY(other);
        const auto rowImage = [&] {
            QHeaderView* h = headingsOf(dw);
            const QRect r = globalRect(dw);
            return grabScreen(QRect(r.x(), r.y() + h->height(), r.width() - 20, 2 * h->height()));
        };
        other->setFocus();
        wait();
        const QImage before = rowImage();
        dw->setFocus();
        wait();
        QVERIFY(dw->isAncestorOf(QApplication::focusWidget()));
        const QImage focused = rowImage();
        shoot(w->objectName() + QStringLiteral("-focus-") + list);
        other->setFocus();
        wait();
        QVERIFY(focused != before);
        QCOMPARE(rowImage(), before);
    }

    // The warehouse drop-down of the product grid: the open list names the
    // warehouses, the cell shows the chosen one's abbreviation.
    void warehouseListShowsTheNames()
    {
        rt::Window* w = open(QStringLiteral("p_3"));
        QVERIFY(w);
        auto* grid = w->findChild<rt::DataWindow*>(QStringLiteral("dw_productos"));
        QVERIFY(grid && grid->rowCount() > 0);
        grid->setFocus();
        grid->setRow(1);
        grid->setColumn(QStringLiteral("depositouno"));
        wait();
        auto* cb = qobject_cast<QComboBox*>(grid->editor());
        QVERIFY(cb);
        QStringList names, abbreviations;
        for (const QStringList& r : db_->rows("SELECT NOMBRE, ABREVIADA FROM deposito ORDER BY ID")) {
            names << r[0];
            abbreviations << r[1];
        }
        QVERIFY(names.size() >= 2);
        QStringList listed, cell;
        int widest = 0;
        for (int i = 0; i < cb->count(); ++i) {
            listed << cb->itemData(i, rt::dw::kListedTextRole).toString();
            cell << cb->itemText(i);
        }
        QCOMPARE(listed, names);
        QCOMPARE(cell, abbreviations);
        const QString chosen = db_->scalar(QStringLiteral("SELECT d.ABREVIADA FROM producto p JOIN deposito d ON d.ID = p.DEPOSITOUNO WHERE p.ID = %1")
                                               .arg(grid->getItemLong(1, QStringLiteral("id"))));
        QCOMPARE(cb->currentText(), chosen);
        cb->showPopup();
        wait(500);
        QVERIFY(cb->view()->isVisible());
        // The open list draws the names: each item is as wide as its name.
        for (int i = 0; i < cb->count(); ++i) {
            const QModelIndex index = cb->model()->index(i, 0);
            widest = std::max(widest, cb->view()->sizeHintForIndex(index).width());
        }
        shoot(QStringLiteral("w_modificacion_productos-depositos"));
        int longest = 0;
        for (const QString& n : names) longest = std::max(longest, cb->view()->fontMetrics().horizontalAdvance(n));
        const int shown = cb->view()->viewport()->width();
        cb->hidePopup();
        wait();
        QVERIFY2(widest >= longest, qPrintable(QStringLiteral("%1 < %2").arg(widest).arg(longest)));
        // ... and the open list is wide enough to show them whole.
        QVERIFY2(shown >= longest, qPrintable(QStringLiteral("%1 < %2").arg(shown).arg(longest)));
    }

    // The change detail, shown by a change row's button, carries its title bar.
    void changeDetailHasItsTitleBar()
    {
        rt::Window* w = open(QStringLiteral("p_5"));
        QVERIFY(w);
        auto* changes = w->findChild<rt::DataWindow*>(QStringLiteral("dw_cambios"));
        auto* detail = w->findChild<rt::DataWindow*>(QStringLiteral("dw_precios"));
        QVERIFY(changes && detail && changes->rowCount() > 0);
        QVERIFY(!detail->isVisible());
        testsupport::clickObject(changes, 1, QStringLiteral("b_precios"));
        wait();
        QVERIFY(detail->isVisible());
        auto* bar = detail->findChild<QLabel*>(QStringLiteral("titlebar"));
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->text(), QStringLiteral("Precios"));
        QVERIFY(globalRect(detail).contains(globalRect(bar)));
        shoot(QStringLiteral("w_modificacion_precio-dw_precios"));
        testsupport::clickObject(changes, 1, QStringLiteral("b_precios"));
        wait();
        QVERIFY(!detail->isVisible());
    }

    // A short box under "Sistema" draws the same title as a wide one.
    void shortBoxShowsItsWholeTitle()
    {
        rt::test::setUnattended(false);
        QStringList others;
        const auto titleWidth = [&](const QString& text) {
            rt::test::clearQueuedAnswers();
            rt::test::setUnattended(false);
            int width = -1, framed = 0, ticks = 0;
            // Once the box shows in the window manager's frame (and a little
            // later, so that the title is drawn), its title is measured.
            QTimer timer;
            timer.setInterval(100);
            connect(&timer, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                const bool last = ++ticks > 100;
                if (!box && !last) return;
                QRect outer = box ? box->frameGeometry() : QRect();
                const QRect inner = box ? box->geometry() : QRect();
                int bar = inner.top() - outer.top();
                // The frame's extents are now and then not reported to the
                // program: after 2 s the title bar is taken to be openbox's,
                // 20 pixels over the box with a border of 1.
                if (box && bar <= 4 && ticks > 20) {
                    bar = 20;
                    outer = QRect(inner.x() - 1, inner.y() - bar, inner.width() + 2, inner.height() + bar + 1);
                }
                if (box && box->text() != text) {
                    // Not this box: noted and answered.
                    others << box->windowTitle() + u": " + box->text();
                    QTest::keyClick(box, Qt::Key_Return);
                    return;
                }
                if (!last && (bar <= 4 || ++framed < 5)) return;
                timer.stop();
                if (!box) return;
                if (bar > 4) {
                    // The title's pixels: between the window manager's icon
                    // (one bar's width) and its buttons (three bars).
                    const QImage img = grabScreen(QRect(outer.x() + bar, outer.y() + 2, outer.width() - 4 * bar, bar - 4));
                    const QRgb bg = coloursOf(img).background;
                    int first = -1, lastX = -1;
                    for (int x = 0; x < img.width(); ++x)
                        for (int y = 0; y < img.height(); ++y)
                            if (distance(img.pixel(x, y), bg) > 150) {
                                if (first < 0) first = x;
                                lastX = x;
                                break;
                            }
                    width = first < 0 ? 0 : lastX - first + 1;
                }
                shoot(QStringLiteral("box-") + QString::number(text.size()));
                QTest::keyClick(box, Qt::Key_Return);
            });
            timer.start();
            rt::messageBox(QStringLiteral("Sistema"), text);
            return width;
        };
        const int wide = titleWidth(QStringLiteral("Un texto largo, para que la caja sea mucho más ancha que su título"));
        const int narrow = titleWidth(QStringLiteral("Hecho"));
        rt::test::setUnattended(true);
        for (const rt::test::ShownBox& b : rt::test::shownBoxes()) others << u"shown " + b.title + u": " + b.text;
        QVERIFY2(wide > 10, qPrintable(QString::number(wide) + u' ' + others.join(u"; ")));
        QVERIFY2(std::abs(narrow - wide) <= 2,
                 qPrintable(QStringLiteral("%1 against %2 %3").arg(narrow).arg(wide).arg(others.join(u"; "))));
    }
};

REAL_DISPLAY_TEST_MAIN_AT_SIZES(TestScreens, QStringLiteral("1024x768"), QStringLiteral("1366x768"))
#include "tst_screen_display.moc"
