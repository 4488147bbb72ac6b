// How the layer draws what the windows lay out: the fonts that stand in for
// the faces the windows name and their pixel sizes, check boxes on a dark
// window, the DataWindow's scroll bars and border (none unless given), a
// picture button's picture beside its text, a drop-down list in its child's
// font, grid headings in their column's font, edits in the system's colours,
// and controls that overlap (the first created on top).
#include "runtime/data/dataobject.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/window.h"

#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>
#include <QVBoxLayout>

using namespace rt;

namespace {

// Shows small windows on screen and checks what is drawn, by counting pixels in grabbed images, or
// which fonts, palettes, scroll bars and stacking Qt really ends up with. The data objects are
// JSON definitions registered once by initTestCase(), and tests then refer to them by name. Tests
// of a DataWindow go through DarkScreen, which builds a black window around one: they insert rows,
// call show() to wait for exposure, and then look at the surface or the editor. Results that
// depend on the event loop are polled with the QTRY macros.
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

// A one-row entry form: a check box column, a field and a picture button.
const char* kForm = R"json({
  "name": "t_look_form", "style": "freeform",
  "columns": [{"name": "sin_cargo", "type": "number", "initial": "0"}, {"name": "cantidad", "type": "number"}],
  "bands": {"detail": 336},
  "objects": [
    {"kind": "text", "name": "cantidad_t", "text": "Cantidad:", "x": 9, "y": 28, "width": 261, "height": 64,
     "color": "16777215"},
    {"kind": "column", "name": "cantidad", "x": 311, "y": 24, "width": 197, "height": 68, "tab": 10},
    {"kind": "column", "name": "sin_cargo", "x": 544, "y": 136, "width": 155, "height": 64, "tab": 20,
     "color": "16777215", "edit": {"style": "checkbox", "on": 1, "off": 0, "text": "SC"}},
    {"kind": "button", "name": "b_aniadir", "text": "Añadir", "picture": "boton.png",
     "x": 1275, "y": 0, "width": 320, "height": 120}
  ]
})json";

// A list of names.
const char* kList = R"json({
  "name": "t_look_list", "style": "grid",
  "columns": [{"name": "nombre", "type": "char(40)"}],
  "bands": {"header": 64, "detail": 72},
  "objects": [{"kind": "column", "name": "nombre", "header": "Cliente", "x": 0, "width": 3000, "height": 72}]
})json";

// A seller choice: a drop-down whose opened list is in 9 points.
const char* kSellers = R"json({
  "name": "t_look_vendedores", "style": "grid",
  "columns": [{"name": "id", "type": "long"}, {"name": "nombre", "type": "char(60)"}],
  "objects": [{"kind": "column", "name": "nombre", "width": 800, "height": 64, "font": {"face": "Tahoma", "size": 9}}]
})json";
// The column sets no font, so its field takes the default size, while the list it names in "dddw"
// asks for 9 points. The difference lets a test tell which of the two fonts an item was given.
const char* kSeller = R"json({
  "name": "t_look_vendedor", "style": "freeform",
  "columns": [{"name": "vendedor", "type": "number"}],
  "bands": {"detail": 100},
  "objects": [{"kind": "column", "name": "vendedor", "x": 320, "y": 10, "width": 820, "height": 80, "tab": 10,
               "edit": {"style": "dddw", "dddw": "t_look_vendedores", "display": "nombre", "data": "id"}}]
})json";

// Registers the four definitions once per process; a later call returns at once. The seller list
// goes in before the form that refers to it. A definition with errors stops the whole program
// through qFatal, since the tests would be meaningless without it.
void loadDefinitions()
{
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* json : {kForm, kList, kSellers, kSeller}) {
        const QStringList errors = DataObjects::loadFromJson(QByteArray(json));
        if (!errors.isEmpty()) qFatal("%s", qPrintable(errors.join(u'\n')));
    }
}

// Pixels of `rect` in `image` for which `match` holds.
int countPixels(const QImage& image, const QRect& rect, const std::function<bool(const QColor&)>& match)
{
    // The rectangle is clipped to the image first because pixelColor() must not be asked for a
    // point outside it. QRect's bottom() and right() are inclusive, hence <= in the loops: top 10
    // and height 5 give rows 10 to 14. A rectangle wholly outside the image becomes empty, the
    // loops do not run and the count is 0.
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (match(image.pixelColor(x, y))) ++n;
    return n;
}
// Lightness is halfway between the strongest and the weakest channel, from 0 to 255. White gives
// 255 and black 0, while pure green gives (255 + 0) / 2 = 127 and does not count. The limit of 160
// also leaves out the dim edge pixels of smoothed lines on black.
bool light(const QColor& c) { return c.lightness() > 160; }

// Renders the widget anew at the moment of the call, so a change made just before is in the
// picture without waiting for a paint event. The fixed format gives the pixel tests plain opaque
// colours.
QImage grab(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Searches the whole tree below the widget, since a scroll area keeps its bars inside helper
// widgets. isVisible() is also false while a parent is hidden, so the count means something only
// once the window is shown.
QList<QScrollBar*> shownScrollBars(QWidget* w)
{
    QList<QScrollBar*> out;
    for (QScrollBar* sb : w->findChildren<QScrollBar*>())
        if (sb->isVisible()) out << sb;
    return out;
}

// Relies on the surface being the direct child of the scroll area, as a viewport is. With another
// parent the cast gives null, and the callers use the result without checking it. They ask again
// after changing the data object rather than keep the pointer.
QAbstractScrollArea* scrollAreaOf(DataWindow* dw)
{
    return qobject_cast<QAbstractScrollArea*>(dw->surface()->parentWidget());
}

// A dark window holding one DataWindow of the given size in pixels.
struct DarkScreen {
    // The window is a member and owns the DataWindow as its child, so dw is deleted with the
    // screen and must not be used after it.
    QWidget window;
    DataWindow* dw = nullptr;
    DarkScreen(const QString& dataObject, const QSize& size)
    {
        // The text colour comes first, then the background. The window is 20 pixels larger than
        // the DataWindow both ways, which leaves a black margin of 10 around it: a size of 400 by
        // 100 gives a window of 420 by 120.
        setColors(&window, kWhite, kBlack);
        window.resize(size + QSize(20, 20));
        dw = new DataWindow(&window, QStringLiteral("dw_test"));
        dw->setDataObject(dataObject);
        dw->setGeometry(QRect(QPoint(10, 10), size));
    }
    // Returns false if the window is not exposed within Qt's time limit. Callers wrap it in
    // QVERIFY, because focus, visible bars and drawn pixels all need a window that is really on
    // screen.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

} // namespace

// Each test builds its own window on the stack, so the tests share nothing but the registered
// definitions and the settings made in initTestCase().
class TestLook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        loadDefinitions();
        test::setUnattended(true);
    }

    void fontStandIns_data()
    {
        QTest::addColumn<QString>("face");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("drawnWith");
        QTest::newRow("Tahoma") << "Tahoma" << false << "DejaVu Sans Condensed";
        QTest::newRow("Tahoma bold") << "Tahoma" << true << "DejaVu Sans Condensed";
        QTest::newRow("Arial") << "Arial" << false << "Liberation Sans";
        QTest::newRow("MS Sans Serif") << "MS Sans Serif" << false << "Liberation Sans";
        QTest::newRow("Verdana") << "Verdana" << false << "DejaVu Sans";
    }
    void fontStandIns()
    {
        QFETCH(QString, face);
        QFETCH(bool, bold);
        QFETCH(QString, drawnWith);
        // A machine that has the face itself draws with it.
        const QString expected = QFontDatabase::hasFamily(face) ? face : drawnWith;
        const QFont f = makeFont(face, 10, bold);
        QCOMPARE(QFontInfo(f).family(), expected);
        QCOMPARE(QFontInfo(f).bold(), bold);
        // The stand-in is installed: the program's packages bring it.
        QVERIFY2(QFontDatabase::hasFamily(drawnWith), qPrintable(drawnWith));
    }

    void fontPixelSizes_data()
    {
        // The sizes are points at 96 pixels to the inch, points * 96 / 72, rounded to the nearest:
        // 8 gives 10.67 and so 11, 10 gives 13.33 and so 13, and 14 gives 18.67 and so 19.
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("pixels");
        QTest::newRow("8") << 8 << 11;
        QTest::newRow("9") << 9 << 12;
        QTest::newRow("10") << 10 << 13;
        QTest::newRow("12") << 12 << 16;
        QTest::newRow("14") << 14 << 19;
        QTest::newRow("16") << 16 << 21;
    }
    void fontPixelSizes()
    {
        QFETCH(int, points);
        QFETCH(int, pixels);
        QCOMPARE(fontPixelSize(points), pixels);
        // In pixels, not in points: the screen's resolution does not enter.
        const QFont f = makeFont(QStringLiteral("Tahoma"), points);
        // pixelSize() is -1 for a font whose size was set in points, so this line also proves that
        // makeFont() sets pixels. The next one checks the size of the font really matched.
        QCOMPARE(f.pixelSize(), pixels);
        QCOMPARE(QFontInfo(f).pixelSize(), pixels);
    }

    void dataWindowFieldsUseTheSameFonts()
    {
        DarkScreen s(QStringLiteral("t_look_form"), QSize(400, 100));
        s.dw->insertRow(0);
        QVERIFY(s.show());
        s.dw->setFocus();
        // The editor is awaited rather than read at once, since focus may arrive only when the
        // event loop runs.
        QTRY_VERIFY(s.dw->editor());
        const QFontInfo fi(s.dw->editor()->font());
        const QFont control = makeFont(QStringLiteral("Tahoma"), 10);
        QCOMPARE(fi.family(), QFontInfo(control).family());
        // The column in t_look_form names no font, so the expected size is that of the default 10
        // points: 13 pixels.
        QCOMPARE(fi.pixelSize(), 13);
    }

    void dropDownListInTheFontOfItsChild()
    {
        DarkScreen s(QStringLiteral("t_look_vendedor"), QSize(300, 30));
        DataStore* sellers = s.dw->getChild(QStringLiteral("vendedor"));
        QVERIFY(sellers);
        for (const char* name : {"Mostrador", "Carlos"}) {
            // The number insertRow() returns serves both as the row to fill and as the seller's
            // id, which keeps the ids distinct.
            const long r = sellers->insertRow(0);
            sellers->setItem(r, QStringLiteral("id"), int(r));
            sellers->setItem(r, QStringLiteral("nombre"), QString::fromLatin1(name));
        }
        s.dw->insertRow(0);
        s.dw->setItem(1, QStringLiteral("vendedor"), 1);
        QVERIFY(s.show());
        s.dw->setFocus();
        // The cast is part of the condition: the wait ends only when the editor exists and is a
        // combo box, so cb below cannot be null.
        QTRY_VERIFY(qobject_cast<QComboBox*>(s.dw->editor()));
        auto* cb = qobject_cast<QComboBox*>(s.dw->editor());
        QCOMPARE(cb->count(), 2);
        QCOMPARE(QFontInfo(cb->font()).pixelSize(), 13);   // the field: the column's 10 points
        // The items carry the child's 9 points, which make 12 pixels. Had they taken the field's
        // font, they would report 13.
        for (int i = 0; i < cb->count(); ++i)
            QCOMPARE(cb->itemData(i, Qt::FontRole).value<QFont>().pixelSize(), 12);
    }

    void gridHeadingInItsFont()
    {
        // t_look_list: the heading comes with its column, in the column's
        // font (Tahoma 10 by default).
        DarkScreen s(QStringLiteral("t_look_list"), QSize(300, 100));
        // The heading's font is read from the model, so this test needs neither a row nor a window
        // on screen.
        const QFont f = s.dw->model()->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>();
        QCOMPARE(QFontInfo(f).family(), QFontInfo(makeFont(QStringLiteral("Tahoma"), 10)).family());
        QCOMPARE(f.pixelSize(), 13);
    }

    void checkBoxIndicatorShowsOnBlack()
    {
        QWidget w;
        setColors(&w, kWhite, kBlack);
        auto* cbx = new CheckBox(&w, QStringLiteral("cbx_pagado"), QStringLiteral("Pagado"));
        cbx->setFont(makeFont(QStringLiteral("Tahoma"), 10));
        setColors(cbx, kWhite, kBlack);
        cbx->setGeometry(0, 0, 120, 20);
        w.resize(140, 30);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStyleOptionButton opt;
        // The style places the indicator from the widget's own rectangle and state. The result is
        // in the check box's coordinates, the same as those of the grabbed image, so it can be
        // used for counting as it is.
        opt.initFrom(cbx);
        const QRect box = cbx->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, cbx);
        const int unchecked = countPixels(grab(cbx), box, light);
        // The bound is about half of a full outline. For an indicator 13 pixels wide the frame has
        // 4 * 13 - 4 = 48 pixels and 26 must be light, which leaves room for rounded corners and
        // smoothing.
        QVERIFY2(unchecked >= box.width() * 2, "the indicator's frame shows on black");
        cbx->setChecked(true);
        const int checked = countPixels(grab(cbx), box, light);
        // Compares with the count before, because the frame is light in both pictures. For a width
        // of 13 the tick must add more than 6 light pixels.
        QVERIFY2(checked > unchecked + box.width() / 2, "the tick shows on black");
        QCOMPARE(cbx->objectName(), QStringLiteral("cbx_pagado"));
    }

    void checkBoxColumnShowsOnBlack()
    {
        DarkScreen s(QStringLiteral("t_look_form"), QSize(400, 100));
        s.dw->insertRow(0);
        QVERIFY(s.show());
        // The check box of a column is looked for in the surface's picture, not as a widget. Rows
        // count from 1, and the rectangle is used directly as coordinates in the grabbed surface.
        const QRect r = s.dw->objectRect(1, QStringLiteral("sin_cargo"));
        QVERIFY(!r.isEmpty());
        // The box at the left of the column, before its text.
        const QRect box(r.left(), r.top(), r.height(), r.height());
        // The column starts at 0, its "off" value, so this first count is of the empty box.
        const int unchecked = countPixels(grab(s.dw->surface()), box, light);
        QVERIFY2(unchecked >= r.height(), "the indicator's frame shows on black");
        s.dw->setItem(1, QStringLiteral("sin_cargo"), 1);
        const int checked = countPixels(grab(s.dw->surface()), box, light);
        // Light pixels of the text that might fall inside the square are the same in both counts,
        // so the difference comes from the tick.
        QVERIFY2(checked > unchecked + 3, "the tick shows on black");
    }

    void buttonPictureStandsBesideItsText()
    {
        DarkScreen s(QStringLiteral("t_look_form"), QSize(400, 100));
        s.dw->insertRow(0);
        QVERIFY(s.show());
        const QRect r = s.dw->objectRect(1, QStringLiteral("b_aniadir"));
        QVERIFY(!r.isEmpty());
        // The picture's green, where it is drawn.
        const QImage img = grab(s.dw->surface());
        // The limits take in the picture's green but not the black window or white text: white has
        // red 255, well over 60.
        auto green = [](const QColor& c) { return c.green() > 90 && c.red() < 60 && c.blue() < 90; };
        const int all = countPixels(img, r, green);
        // This has to hold before the check on the right half, which would also pass if no picture
        // were drawn.
        QVERIFY2(all > 30, "the picture is drawn");
        const QRect rightHalf(r.center().x(), r.top(), r.width() / 2, r.height());
        QCOMPARE(countPixels(img, rightHalf, green), 0);
    }

    // A bar shows only if it was asked for and there is something to scroll. Fifty rows without
    // the setting give 0 bars, and two rows with it give 0 as well. The list is also wider than
    // the control, so the second row proves that a horizontal bar does not appear unasked.
    void dataWindowScrollBars_data()
    {
        QTest::addColumn<QString>("dataObject");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<int>("shown");   // scroll bars on screen
        QTest::newRow("list without bars") << "t_look_list" << 50 << false << false << 0;
        QTest::newRow("list with its vertical bar") << "t_look_list" << 50 << true << false << 1;
        QTest::newRow("list whose rows fit: no bar shows") << "t_look_list" << 2 << true << false << 0;
        QTest::newRow("list with both bars") << "t_look_list" << 50 << true << true << 2;
        QTest::newRow("one-row form larger than the control") << "t_look_form" << 1 << false << false << 0;
    }
    void dataWindowScrollBars()
    {
        QFETCH(QString, dataObject);
        QFETCH(int, rows);
        QFETCH(bool, vertical);
        QFETCH(bool, horizontal);
        QFETCH(int, shown);
        // Smaller than what it holds, across and down.
        DarkScreen s(dataObject, QSize(200, 60));
        // Both bars are off on a new DataWindow, even after its data object is set.
        QVERIFY(!s.dw->vScrollBar());
        QVERIFY(!s.dw->hScrollBar());
        s.dw->setVScrollBar(vertical);
        s.dw->setHScrollBar(horizontal);
        for (int i = 0; i < rows; ++i) s.dw->insertRow(0);
        QVERIFY(s.show());
        // Polled, because the scroll area may settle which bars it needs only after the window is
        // laid out.
        QTRY_COMPARE(shownScrollBars(s.dw).size(), shown);
        // Rows scroll into view with or without a bar.
        if (rows > 1) {
            // The form has one row and no column "nombre", so this part is for the lists. A result
            // of 1 means the scroll succeeded. The last row need only be partly in view, as a
            // touching rectangle is enough for intersects().
            QCOMPARE(s.dw->scrollToRow(rows), 1);
            QVERIFY(s.dw->surface()->rect().intersects(s.dw->objectRect(rows, QStringLiteral("nombre"))));
        }
    }

    // Sets the vertical bar and the border on one data object, then changes to another. Both the
    // stored settings and the real widgets are checked, so a setting that is remembered but not
    // applied to the new contents is caught too.
    void scrollBarsAndBorderOutliveAChangeOfDataObject()
    {
        DarkScreen s(QStringLiteral("t_look_form"), QSize(200, 60));
        QCOMPARE(scrollAreaOf(s.dw)->frameWidth(), 0);
        s.dw->setVScrollBar(true);
        s.dw->setBorder(true);
        QVERIFY(scrollAreaOf(s.dw)->frameWidth() > 0);
        s.dw->setDataObject(QStringLiteral("t_look_list"));
        for (int i = 0; i < 50; ++i) s.dw->insertRow(0);
        QVERIFY(s.show());
        QVERIFY(s.dw->vScrollBar() && s.dw->border());
        QVERIFY(scrollAreaOf(s.dw)->frameWidth() > 0);
        // The list overflows across as well as down, yet one bar is expected, because only the
        // vertical one was switched on.
        QTRY_COMPARE(shownScrollBars(s.dw).size(), 1);
        QCOMPARE(shownScrollBars(s.dw).constFirst()->orientation(), Qt::Vertical);
        s.dw->setVScrollBar(false);
        s.dw->setBorder(false);
        QTRY_COMPARE(shownScrollBars(s.dw).size(), 0);
        QCOMPARE(scrollAreaOf(s.dw)->frameWidth(), 0);
    }

    void singleLineEditKeepsTheSystemColours()
    {
        QWidget w;
        setColors(&w, kWhite, kBlack);
        auto* sle = new SingleLineEdit(&w, QStringLiteral("sle_mensaje"));
        // Qt can hold a separate palette per widget class, so the system's colours are asked for
        // this very widget and not for the application in general.
        const QPalette system = QApplication::palette(sle);
        QCOMPARE(sle->palette().color(QPalette::Base), system.color(QPalette::Base));
        QCOMPARE(sle->palette().color(QPalette::Text), system.color(QPalette::Text));
        // The window's colours changed later do not reach it either.
        setColors(&w, QColor(0, 255, 0), QColor(0, 0, 255));
        QCOMPARE(sle->palette().color(QPalette::Base), system.color(QPalette::Base));
        // Its own colours still apply.
        setColors(sle, kWhite, kBlack);
        // Base is the background of an edit and Text its letters, so the second colour passed ends
        // up in Base and the first in Text.
        QCOMPARE(sle->palette().color(QPalette::Base), kBlack);
        QCOMPARE(sle->palette().color(QPalette::Text), kWhite);
    }

    // Qt by itself puts a later sibling above an earlier one, the opposite of what is expected
    // here. The three controls span 0 to 300, 200 to 800 and 700 to 1000 in layout units, so they
    // overlap from 200 to 300 and from 700 to 800.
    void theFirstCreatedControlLiesOnTop()
    {
        Window w(QStringLiteral("w_test"));
        w.setDesignSize(1000, 400);
        auto* first = new StaticText(&w, QStringLiteral("st_1"), QStringLiteral("Margen:"));
        Window::place(first, 0, 0, 300, 100);
        auto* second = new DataWindow(&w, QStringLiteral("dw_ingreso_cliente"));
        second->setDataObject(QStringLiteral("t_look_form"));
        Window::place(second, 200, 0, 600, 200);
        auto* third = new StaticText(&w, QStringLiteral("st_2"), QStringLiteral("Venta"));
        Window::place(third, 700, 0, 300, 100);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Where the first and the second overlap, the first; where the
        // second and the third do, the second.
        const int y = 5;
        // childAt() gives the topmost visible child at a point, in pixels. Two pixels right of the
        // second control's left edge lies inside the first overlap.
        QCOMPARE(w.childAt(QPoint(second->x() + 2, y)), first);
        QWidget* at = w.childAt(QPoint(third->x() + 2, y));
        // childAt() goes down to the innermost widget, which in a DataWindow may be one of its
        // inner parts, so a descendant counts as the second control too.
        QVERIFY(at == second || second->isAncestorOf(at));
        // Past the second control's right edge the third is uncovered. It must be found there,
        // which shows that it was hidden by the overlap and not missing.
        QCOMPARE(w.childAt(QPoint(second->geometry().right() + 2, y)), third);
    }
};

QTEST_MAIN(TestLook)
#include "tst_ui_look.moc"
