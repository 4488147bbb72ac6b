// Sale entry on the real window and the real server: the opening and the
// workstation role, prices by list, the search boxes, the boxes-units text,
// adding and removing lines, the questions that guard a sale in progress,
// and a lost connection found again.
#include "runtime/ui/clipboard.h"
#include "runtime/ui/controls.h"
#include "salefixture.h"

#include <QCheckBox>

using namespace salefixture;
using rt::Value;

// Each test runs on a freshly opened window over freshly loaded rows. Qt Test calls init before
// each test function, or before each row of its _data function, and cleanup after it. A test
// therefore changes the database or the sale freely, but must not rely on what another test left
// behind. Steps go in through key presses, clicks or row changes. Results are read from the
// DataWindows, the recorded message boxes and, where the connection matters, the recorded exit
// codes. An answer to a question has to be queued before the step that raises it.
class TestSaleEntry : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so one test database serves the whole run while the frame
    // is opened and closed around each test.
    Harness h_;
    // Points at the sheet of the frame opened last. It is valid only until h_.close(), so a test
    // that closes and reopens must assign it again before using it.
    w_nueva_venta* w_ = nullptr;

    QList<rt::test::ShownBox> boxes() { return rt::test::shownBoxes(); }
    // Goes through getRow(), so it follows the list's current row. Row numbers of a DataWindow
    // count from 1 and refer to the rows shown, not to customer IDs.
    QString currentCustomer() { return w_->dw_cliente->getItemString(w_->dw_cliente->getRow(), "nombre"); }
    // Gives the box the focus, lets the pending events run, and only then makes its first column
    // current, because type() fails on a DataWindow that has no editor. The focus change is itself
    // part of what some tests check, as it can make the window read its lists again.
    void focusSearch(rt::DataWindow* box)
    {
        box->setFocus();
        settle();
        box->setColumn(1);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A QFAIL here makes Qt Test skip the test functions, so a missing server gives one clear
        // message instead of a failure per test.
        if (!testsupport::databaseAvailable()) QFAIL("the test database server is not running");
        // Has to succeed before init runs: loadRows() uses the database object that start()
        // creates, and open() connects with the settings it registers.
        QVERIFY(h_.start("sale_entry"));
    }
    void init()
    {
        // Rows are reloaded before the window opens, because the window reads its lists while
        // opening. The script deletes before it inserts, which also undoes the UPDATE and INSERT
        // statements some tests run.
        QVERIFY(h_.loadRows());
        w_ = h_.open();
        // open() returns null when the frame does not hold exactly one sheet or that sheet is not
        // the sale window. Stopping here keeps the tests from using a null pointer.
        QVERIFY(w_);
    }
    void cleanup() { h_.close(); }

    // ---- opening ------------------------------------------------------------------------------

    // The message stops at its column's 250 characters, an emoji counting
    // one and never cut in half, and takes no control characters.
    void messageTakesItsColumnsCharacters()
    {
        // One character to the user but two QChars in a QString. With the 249 letters before it
        // the text is 250 characters and 251 QChars, so a limit counted in QChars would fail here.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        // The pasted text is 252 characters long: the emoji takes the 250th place and "bc" has to
        // be dropped.
        rt::setClipboardText(QString(249, u'a') + emoji + QStringLiteral("bc"));
        w_->sle_mensaje->paste();
        QCOMPARE(w_->sle_mensaje->text(), QString(249, u'a') + emoji);
        // The field is full at this point, and without clearing it the second paste would have no
        // room.
        w_->sle_mensaje->clear();
        // Holds a null character, a carriage return and a line feed between the letters. QChar(0)
        // is appended separately because a zero inside a plain literal is easily taken for its
        // end.
        rt::setClipboardText(QStringLiteral("a") + QChar(0) + QStringLiteral("b\r\nc"));
        w_->sle_mensaje->paste();
        QCOMPARE(w_->sle_mensaje->text(), QStringLiteral("abc"));
    }

    void openingShowsActiveCustomersAndPricesOfTheirList()
    {
        // Two of the six customers are left out: ID 5 has ESTADO 2, and ID 6 points to town 99,
        // which is not in localidad. The order expected is by name, not by ID.
        QCOMPARE(column(w_->dw_cliente, "nombre"),
                 (QStringList{"ANA PEREZ", "KIOSCO SUR 24/7", "Mariana Sosa", "O'HARA"}));
        QCOMPARE(currentCustomer(), QStringLiteral("ANA PEREZ"));
        QCOMPARE(w_->sle_margen->text(), QStringLiteral("10"));
        // Dulce de leche (ESTADO 2) and Especias (HABILITADO 2) are left out. Product rows 1 to 4
        // are therefore IDs 1, 2, 3 and 6, and the row numbers given to addLine follow this list.
        QCOMPARE(column(w_->dw_productos, "descripcion"),
                 (QStringList{"Aceite 1L", "Banana kg", "Cafe molido", "Fideos"}));
        // List 1, and the offer price of a product on offer.
        QCOMPARE(w_->dw_productos->getItemDecimal(1, "precio"), rt::Decimal::fromScaled(1025, 2));
        // fromScaled(45, 1) is 4.5, the offer price of Banana. Its price in list 1 is 6.
        QCOMPARE(w_->dw_productos->getItemDecimal(2, "precio"), rt::Decimal::fromScaled(45, 1));
        // The entry form shows the first product.
        QCOMPARE(w_->dw_ingreso_precio->getItemLong(1, "cantidad"), 2LL);
        // Stock 100 at 12 units per box is 8 boxes (96 units) and 4 loose units.
        QCOMPARE(w_->dw_ingreso_precio->getItemString(1, "stock"), QStringLiteral("(8-4)"));
        QCOMPARE(w_->dw_vendedor->getItemLong(1, "vendedor"), 1LL);
        QCOMPARE(w_->sle_mensaje->text(), QString());
        QVERIFY(!w_->pb_1->isVisible() && !w_->pb_productos->isVisible());
        // The focus may rest on the DataWindow itself or on an editor inside it, so both count as
        // being in the customer box.
        QCOMPARE(QApplication::focusWidget()->parentWidget() == w_->dw_ingreso_cliente
                     || QApplication::focusWidget() == w_->dw_ingreso_cliente
                     || w_->dw_ingreso_cliente->isAncestorOf(QApplication::focusWidget()),
                 true);
        QVERIFY(boxes().isEmpty());
        QVERIFY(!w_barra_progreso::instance());

        // Another customer: its margin and its list (2); the offer stays.
        QCOMPARE(w_->dw_cliente->setRow(3), 1);
        QCOMPARE(w_->sle_margen->text(), QStringLiteral("15.5"));
        QCOMPARE(w_->dw_productos->getItemDecimal(1, "precio"), rt::Decimal(20));
        QCOMPARE(w_->dw_productos->getItemDecimal(2, "precio"), rt::Decimal::fromScaled(45, 1));
        QCOMPARE(w_->dw_ingreso_precio->getItemDecimal(1, "precio"), rt::Decimal(20));
    }

    // The role is compared as exact text. "02" and " 2" would equal 2 as numbers, yet they must
    // leave the window unlocked.
    void roleTwoLocksTheWindow_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<bool>("locked");
        QTest::newRow("2") << "2" << true;
        QTest::newRow("02") << "02" << false;
        QTest::newRow(" 2") << " 2" << false;
        QTest::newRow("1") << "1" << false;
        QTest::newRow("empty") << "" << false;
    }
    void roleTwoLocksTheWindow()
    {
        QFETCH(QString, tipo);
        QFETCH(bool, locked);
        // init has already opened a window with role "0". It is closed first, since the role has
        // to be in gs_tipo before the window under test is created.
        h_.close();
        if (tipo == u"1") {
            // A back-office workstation reaches the sale window from the launcher.
            w_ = h_.open("0");
            // Set after the frame is open and before the new window is constructed, so that only
            // the second window sees role 1.
            gs_tipo = tipo;
            auto* again = new w_nueva_venta;
            rt::switchSheet(w_, again);
            settle();
            // The checks below must read the window that took the sheet's place, not the one it
            // replaced.
            w_ = again;
        } else {
            w_ = h_.open(tipo);
        }
        QVERIFY(w_);
        QCOMPARE(w_->p_menu->isVisible(), !locked);
        QCOMPARE(w_->dw_ingreso_precio->describe("precio.protect"), locked ? QStringLiteral("1") : QStringLiteral("0"));
        // Prices fill in either way.
        QCOMPARE(w_->dw_ingreso_precio->getItemDecimal(1, "precio"), rt::Decimal::fromScaled(1025, 2));
    }

    // On a seller workstation a click on the protected price to read it keeps
    // the digits typed next (and Backspace) out of the quantity; Enter adds
    // the line with the quantity as it was.
    void protectedPriceClickedThenDigitsLeaveTheQuantity()
    {
        h_.close();
        w_ = h_.open("2");
        QVERIFY(w_);
        rt::DataWindow* f = w_->dw_ingreso_precio;
        // Starts from the quantity, so the test can tell that the later click on the price leaves
        // this column current.
        clickObject(f, 1, "cantidad");
        settle();
        QCOMPARE(f->getColumnName(), QStringLiteral("cantidad"));
        QCOMPARE(f->getItemLong(1, "cantidad"), 2LL);
        clickObject(f, 1, "precio");
        settle();
        QVERIFY(f->isAncestorOf(QApplication::focusWidget()));
        // The keys go to whichever widget holds the focus, as real typing would. If they reached
        // the quantity, the 7 would change the 2 and Backspace would then delete a digit.
        QTest::keyClicks(QApplication::focusWidget(), "7");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        settle();
        QCOMPARE(f->getColumnName(), QStringLiteral("cantidad"));
        QCOMPARE(f->getItemLong(1, "cantidad"), 2LL);
        QCOMPARE(f->getItemDecimal(1, "precio"), rt::Decimal::fromScaled(1025, 2));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        QCOMPARE(w_->dw_items->rowCount(), 1L);
        QCOMPARE(w_->dw_items->getItemLong(1, "cantidad"), 2LL);
        // Two units against a stock of 100 raise no shortage question, so a box here would come
        // from the clicks or keys.
        QVERIFY(boxes().isEmpty());
    }

    // ---- search boxes ----------------------------------------------------------------------------

    void customerSearchFiltersAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("lower case") << "ana" << QStringList{"ANA PEREZ", "Mariana Sosa"};
        // Names are matched in lower case while the typed text is used as it stands, so a capital
        // letter finds nothing, not even ANA PEREZ.
        QTest::newRow("capital matches none") << "Ana" << QStringList{};
        QTest::newRow("apostrophe") << "o'h" << QStringList{"O'HARA"};
        QTest::newRow("trailing blank") << "ana " << QStringList{"ANA PEREZ", "Mariana Sosa"};
        QTest::newRow("leading blank") << " sur" << QStringList{"KIOSCO SUR 24/7"};
        // The underscore stands for one character: it matches "ana" in the first two names and
        // "ara" in O'HARA. KIOSCO SUR 24/7 holds no "a" at all.
        QTest::newRow("wildcard kept") << "a_a" << QStringList{"ANA PEREZ", "Mariana Sosa", "O'HARA"};
    }
    void customerSearchFiltersAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        focusSearch(w_->dw_ingreso_cliente);
        type(w_->dw_ingreso_cliente, text);
        QCOMPARE(column(w_->dw_cliente, "nombre"), shown);
        // An apostrophe has to be written as ~' in the filter expression, or it would end the
        // quoted text early. The check works both ways: no escape may appear when none was typed.
        QCOMPARE(w_->dw_cliente->filterExpression().contains(u"~'"), text.contains(u'\''));
        if (!shown.isEmpty()) {
            // The first customer shown is current, with its margin and products.
            QCOMPARE(w_->dw_cliente->getRow(), 1L);
            QCOMPARE(w_->dw_productos->rowCount(), 4L);
        } else {
            // With no customer shown there is no price list to apply, so the product list has to
            // be empty instead of keeping the previous customer's prices.
            QCOMPARE(w_->dw_productos->rowCount(), 0L);
        }
        QVERIFY(boxes().isEmpty());
    }

    void deleteAndTheClearMarkShowEveryRowAgain_data()
    {
        QTest::addColumn<bool>("withDelete");
        QTest::newRow("Delete") << true;
        QTest::newRow("X") << false;
    }
    void deleteAndTheClearMarkShowEveryRowAgain()
    {
        QFETCH(bool, withDelete);
        focusSearch(w_->dw_ingreso_producto);
        type(w_->dw_ingreso_producto, "fi");
        QCOMPARE(column(w_->dw_productos, "descripcion"), QStringList{"Fideos"});
        // Fideos has CANTIDAD_VENTA 3. Finding it in the form shows that filtering also moves the
        // form to the first product left, since Aceite would give 2.
        QCOMPARE(w_->dw_ingreso_precio->getItemLong(1, "cantidad"), 3LL);   // the product shown is the form's
        if (withDelete) QTest::keyClick(w_->dw_ingreso_producto->editor(), Qt::Key_Delete);
        else clickObject(w_->dw_ingreso_producto, 1, "t_x");
        settle();
        // The product search box also calls its column "cliente", like the customer box.
        QCOMPARE(w_->dw_ingreso_producto->getItemString(1, "cliente"), QString());
        QCOMPARE(w_->dw_productos->rowCount(), 4L);
        QCOMPARE(w_->dw_productos->filterExpression(), QString());
    }

    void enterMovesFromSearchBoxToListAndOn()
    {
        focusSearch(w_->dw_ingreso_cliente);
        QTest::keyClick(w_->dw_ingreso_cliente->editor(), Qt::Key_Return);
        settle();
        QVERIFY(w_->dw_cliente->hasFocus() || w_->dw_cliente->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        QVERIFY(w_->dw_ingreso_producto->isAncestorOf(QApplication::focusWidget())
                || w_->dw_ingreso_producto->hasFocus());
        QCOMPARE(w_->dw_cliente->getRow(), 1L);
        // Puts the focus straight on the list, so the next Enter tests the step from the product
        // list to the quantity.
        w_->dw_productos->setFocus();
        settle();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        QCOMPARE(w_->dw_ingreso_precio->getColumnName(), QStringLiteral("cantidad"));
        // The quantity typed there replaces the one proposed (2), and Enter adds the line.
        QTest::keyClicks(QApplication::focusWidget(), "5");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        QCOMPARE(w_->dw_items->rowCount(), 1L);
        // The result must be 5 and not 25, which is what typing after the proposed 2 would give.
        QCOMPARE(w_->dw_items->getItemLong(1, "cantidad"), 5LL);
    }

    void filterThatHidesTheCustomerOfTheSale_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes") << 1;
        QTest::newRow("No") << 2;
    }
    void filterThatHidesTheCustomerOfTheSale()
    {
        QFETCH(int, answer);
        addLine(w_, 1, 2);
        QCOMPARE(w_->dw_items->rowCount(), 1L);
        // ii_cliente holds the ID of the customer the sale belongs to and is 0 while there is no
        // sale. The first line added sets it.
        QCOMPARE(w_->ii_cliente, 1LL);
        focusSearch(w_->dw_ingreso_cliente);
        // Text that keeps the customer shown only filters: no question.
        type(w_->dw_ingreso_cliente, "a");
        QVERIFY(boxes().isEmpty());
        QCOMPARE(currentCustomer(), QStringLiteral("ANA PEREZ"));
        QCOMPARE(w_->dw_items->rowCount(), 1L);
        // Queued before the key is typed, because the question comes up while that key is being
        // handled. Answer 1 is Yes and 2 is No.
        rt::test::queueAnswer(answer);
        type(w_->dw_ingreso_cliente, "r");   // "ar": Mariana and O'HARA
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().title, QStringLiteral("Atención"));
        QCOMPARE(boxes().first().text, QStringLiteral("La venta actual será cancelada, desea continuar?"));
        QCOMPARE(boxes().first().defaultButton, 1);
        if (answer == 1) {
            QCOMPARE(w_->dw_items->rowCount(), 0L);
            QCOMPARE(w_->ii_cliente, 0LL);
            QCOMPARE(column(w_->dw_cliente, "nombre"), (QStringList{"Mariana Sosa", "O'HARA"}));
            // ANA PEREZ is filtered out, so Mariana Sosa is now the first row and her margin takes
            // the place of the 10.
            QCOMPARE(w_->sle_margen->text(), QStringLiteral("15.5"));
        } else {
            QCOMPARE(w_->dw_items->rowCount(), 1L);
            QCOMPARE(w_->ii_cliente, 1LL);
            // Answering No takes back only the last letter. The box returns to "a", the text whose
            // filter still shows the sale's customer.
            QCOMPARE(w_->dw_ingreso_cliente->getItemString(1, "cliente"), QStringLiteral("a"));
            QCOMPARE(currentCustomer(), QStringLiteral("ANA PEREZ"));
            QCOMPARE(w_->dw_cliente->rowCount(), 3L);   // "a" still in force
            QCOMPARE(w_->sle_margen->text(), QStringLiteral("10"));
        }
    }

    // ---- boxes and units (the texts themselves: tests/app/gt_stockunits.cpp) --------------------

    void productWithoutUnitsPerBoxFillsTheForm()
    {
        QVERIFY(h_.db->exec("UPDATE producto SET STOCKACTUAL = 9 WHERE ID = 3"));
        // The products were read when the window opened, before the UPDATE. Retrieving the
        // customers makes the window read the products again and so brings in the new stock of 9.
        w_->dw_cliente->retrieve();
        QCOMPARE(w_->dw_productos->setRow(3), 1);   // Cafe molido: 0 per box, stock 9
        QCOMPARE(w_->dw_ingreso_precio->getItemLong(1, "unidad_caja"), 0LL);
        // With 0 units per box the stock cannot be divided into boxes, so the text stays empty
        // while the plain stock and the price are still filled in.
        QCOMPARE(w_->dw_ingreso_precio->getItemString(1, "stock"), QString());
        QCOMPARE(w_->dw_ingreso_precio->getItemLong(1, "stockactual"), 9LL);
        QCOMPARE(w_->dw_ingreso_precio->getItemDecimal(1, "precio"), rt::Decimal::fromScaled(125, 1));
    }

    // ---- adding and removing lines -------------------------------------------------------------------

    void stockShortageQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes") << 1;
        QTest::newRow("No") << 2;
    }
    void stockShortageQuestion()
    {
        QFETCH(int, answer);
        rt::test::queueAnswer(answer);
        // 8 wanted against 5 in stock leaves 3 short, the number in the question.
        addLine(w_, 2, 8);   // Banana: stock 5
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().title, QStringLiteral("Atención"));
        QCOMPARE(boxes().first().text, QStringLiteral("Hay un faltante de 3  productos. Desea Continuar?"));
        QCOMPARE(boxes().first().defaultButton, 1);
        if (answer == 1) {
            QCOMPARE(w_->dw_items->rowCount(), 1L);
            QCOMPARE(w_->dw_items->getItemLong(1, "cantidad"), 8LL);
            // Yes adds the line and empties the form. No adds nothing and keeps the 8 typed, so
            // the user can correct it.
            QVERIFY(w_->dw_ingreso_precio->getItem(1, "cantidad").isNull());
        } else {
            QCOMPARE(w_->dw_items->rowCount(), 0L);
            QCOMPARE(w_->dw_ingreso_precio->getItemLong(1, "cantidad"), 8LL);
        }
        // A negative stock counts too: Cafe molido has -2.
        rt::test::clearShownBoxes();
        rt::test::queueAnswer(2);
        // 1 wanted with a stock of -2 gives 1 - (-2) = 3 short. Taking the negative stock as 0
        // would report 1.
        addLine(w_, 3, 1);
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().text, QStringLiteral("Hay un faltante de 3  productos. Desea Continuar?"));
    }

    void linesWithCommentFreeOfChargeAndMargin()
    {
        addLine(w_, 1, 3, "frio");                // Aceite at 10.25
        addLine(w_, 4, 2, "  ");                  // Fideos at 3.33, a comment of blanks
        addLine(w_, 2, 1, QString(), true);       // Banana, free of charge
        addLine(w_, 1, 3);                        // the same product again: a line of its own
        QVERIFY(boxes().isEmpty());
        rt::DataWindow* it = w_->dw_items;
        QCOMPARE(it->rowCount(), 4L);
        // A comment that was set appears in brackets, even one made only of blanks. Without a
        // comment the description ends in a single blank.
        QCOMPARE(column(it, "descripcion"),
                 (QStringList{"Aceite 1L [frio]", "Fideos [  ]", "Banana kg ", "Aceite 1L "}));
        QCOMPARE(column(it, "comentario"), (QStringList{"frio", "  ", "", ""}));
        QCOMPARE(column(it, "producto"), (QStringList{"Aceite 1L", "Fideos", "Banana kg", "Aceite 1L"}));
        // In the lines "precio" is the total of the line, 3 x 10.25 = 30.75, and "precio_unitario"
        // is the price of one unit. In the entry form "precio" is the unit price.
        QCOMPARE(it->getItemDecimal(1, "precio"), rt::Decimal::fromScaled(3075, 2));
        QCOMPARE(it->getItemDecimal(1, "precio_unitario"), rt::Decimal::fromScaled(1025, 2));
        QCOMPARE(it->getItemDecimal(3, "precio"), rt::Decimal());
        QCOMPARE(it->getItemLong(3, "sin_cargo"), 1LL);
        QCOMPARE(column(it, "descuenta_stock"), (QStringList{"1", "1", "1", "1"}));
        QCOMPARE(it->getItemLong(1, "unidadporcaja"), 12LL);
        QCOMPARE(it->getItemLong(1, "stockactual"), 100LL);
        QCOMPARE(it->getItemDecimal(1, "costo"), rt::Decimal(8));
        QCOMPARE(it->objectText(0, "compute_1"), QStringLiteral("68,16"));   // 30.75 + 6.66 + 0 + 30.75
        // After an add the form is empty, the first line highlighted, the focus in the product box.
        QVERIFY(w_->dw_ingreso_precio->getItem(1, "precio").isNull());
        QCOMPARE(w_->dw_ingreso_precio->getItemLong(1, "sin_cargo"), 0LL);
        QVERIFY(it->isSelected(1) && !it->isSelected(4));
        QVERIFY(w_->dw_ingreso_producto->isAncestorOf(QApplication::focusWidget())
                || w_->dw_ingreso_producto->hasFocus());

        // The margin rewrites the descriptions only.
        w_->sle_margen->setFocus();
        w_->sle_margen->selectAll();
        QTest::keyClicks(w_->sle_margen, "10");
        QTest::keyClick(w_->sle_margen, Qt::Key_Return);
        // Each text shows quantity, unit price and, in brackets, the unit price with the margin
        // added: 10.25 x 1.10 = 11.275, shown as 11.28, and 3.33 x 1.10 = 3.663, shown as 3.66.
        // The free line shows 0 for both. The bracketed comment leaves the description, but the
        // comentario column keeps it.
        QCOMPARE(column(it, "descripcion"), (QStringList{"Aceite 1L 3x $10.25 (11.28)", "Fideos 2x $3.33 (3.66)",
                                                         "Banana kg 1x $0 (0)", "Aceite 1L 3x $10.25 (11.28)"}));
        QCOMPARE(column(it, "comentario").first(), QStringLiteral("frio"));
        QCOMPARE(it->objectText(0, "compute_1"), QStringLiteral("68,16"));
    }

    // A quantity or a line total a voucher line cannot store is refused when
    // the line is made: one box, no shortage question, no line, the form
    // kept; the largest quantity that fits is taken.
    void lineTooLargeIsRefusedWhenMade_data()
    {
        QTest::addColumn<qlonglong>("quantity");
        QTest::addColumn<bool>("taken");
        // 2147483647 is the largest signed 32-bit integer. At 10.25 each its line total is
        // 22011707381.75, which must still be accepted.
        QTest::newRow("the largest quantity") << 2147483647LL << true;
        QTest::newRow("one unit more") << 2147483648LL << false;
        QTest::newRow("eleven digits") << 99999999999LL << false;
    }
    void lineTooLargeIsRefusedWhenMade()
    {
        QFETCH(qlonglong, quantity);
        QFETCH(bool, taken);
        rt::test::queueAnswer(1);   // the shortage question, when it comes
        addLine(w_, 1, quantity);   // Aceite at 10.25, stock 100
        if (taken) {
            QCOMPARE(boxes().size(), 1);
            // Only the fixed start of the question is compared, 19 characters, because the number
            // that follows depends on the quantity.
            QCOMPARE(boxes().first().text.left(19), QStringLiteral("Hay un faltante de "));
            QCOMPARE(w_->dw_items->rowCount(), 1L);
            QCOMPARE(w_->dw_items->getItemLong(1, "cantidad"), quantity);
            return;
        }
        // A refused line asks no shortage question, so the queued Yes was not used and is removed.
        rt::test::clearQueuedAnswers();
        QCOMPARE(boxTexts(), QStringList{"Atención: La cantidad o el importe del renglón es demasiado grande."});
        QCOMPARE(w_->dw_items->rowCount(), 0L);
        QCOMPARE(w_->dw_ingreso_precio->getItemLong(1, "cantidad"), quantity);
    }

    void lineWithoutQuantityOrPriceIsRefused_data()
    {
        QTest::addColumn<QString>("empty");
        QTest::newRow("quantity") << "cantidad";
        QTest::newRow("price") << "precio";
    }
    void lineWithoutQuantityOrPriceIsRefused()
    {
        QFETCH(QString, empty);
        // Value() is null, which is different from 0. It clears the one field while the rest of
        // the form keeps the first product's values.
        w_->dw_ingreso_precio->setItem(1, empty, Value());
        w_->dw_ingreso_precio->setFocus();
        settle();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(w_->dw_items->rowCount(), 0L);
        // A refused line must not start a sale, so no customer is tied to one.
        QCOMPARE(w_->ii_cliente, 0LL);
        QCOMPARE(w_->dw_ingreso_precio->getItemString(1, "stock"), QStringLiteral("(8-4)"));
        QVERIFY(boxes().isEmpty());
    }

    void deletingALineLowersTheTotal()
    {
        addLine(w_, 1, 3);
        addLine(w_, 2, 2);
        addLine(w_, 4, 1);
        // Aceite 3 x 10.25 = 30.75, Banana 2 x 4.50 = 9 at its offer price, and Fideos 3.33.
        // Deleting Banana, the second line, leaves 34.08.
        QCOMPARE(w_->dw_items->objectText(0, "compute_1"), QStringLiteral("43,08"));   // 30.75 + 9 + 3.33
        settle();
        clickObject(w_->dw_items, 2, "b_eliminar");
        settle();
        QCOMPARE(column(w_->dw_items, "producto"), (QStringList{"Aceite 1L", "Fideos"}));
        QCOMPARE(w_->dw_items->objectText(0, "compute_1"), QStringLiteral("34,08"));
        QVERIFY(boxes().isEmpty());
    }

    void changeOfCustomerAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes") << 1;
        QTest::newRow("No") << 2;
    }
    void changeOfCustomerAsksFirst()
    {
        QFETCH(int, answer);
        addLine(w_, 1, 1);
        rt::test::queueAnswer(answer);
        // Row 2 is KIOSCO SUR 24/7, on list 3, so after Yes Aceite costs 30. After No the current
        // row and the prices have to be those of ANA PEREZ again.
        clickObject(w_->dw_cliente, 2, "nombre");
        settle();
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().text, QStringLiteral("La venta actual será cancelada, desea continuar?"));
        if (answer == 1) {
            QCOMPARE(currentCustomer(), QStringLiteral("KIOSCO SUR 24/7"));
            QCOMPARE(w_->dw_items->rowCount(), 0L);
            QCOMPARE(w_->ii_cliente, 0LL);
            QCOMPARE(w_->dw_productos->getItemDecimal(1, "precio"), rt::Decimal(30));
        } else {
            QCOMPARE(currentCustomer(), QStringLiteral("ANA PEREZ"));
            QCOMPARE(w_->dw_items->rowCount(), 1L);
            QCOMPARE(w_->ii_cliente, 1LL);
            QCOMPARE(w_->dw_productos->getItemDecimal(1, "precio"), rt::Decimal::fromScaled(1025, 2));
        }
    }

    // ---- lost connection ----------------------------------------------------------------------------

    void connectionFoundAgainOnActivation_data()
    {
        QTest::addColumn<bool>("withLines");
        QTest::newRow("no sale") << false;
        QTest::newRow("sale in progress") << true;
    }
    void connectionFoundAgainOnActivation()
    {
        QFETCH(bool, withLines);
        if (withLines) {
            QCOMPARE(w_->dw_cliente->setRow(3), 1);   // Mariana, list 2
            addLine(w_, 1, 2);
            // Differs from the 15.5 of Mariana Sosa, so the check further down can tell that
            // reading the customers again did not overwrite a margin the user had changed.
            w_->sle_margen->setText("7");
        }
        // Changes both price lists used below. Prices of 21 or 11 then prove that the products
        // were read again after the reconnection and are not the old rows.
        QVERIFY(h_.db->exec("UPDATE producto SET PRECIODOS = 21, PRECIOUNO = 11 WHERE ID = 1"));
        // Read before the connection is killed, so that a different ID afterwards proves a new
        // connection was made.
        const qint64 before = connectionId();
        QVERIFY(h_.killConnection());
        Harness::activateProgram();
        QVERIFY(boxes().isEmpty());
        QVERIFY(h_.exits.isEmpty());
        QVERIFY(connectionId() != before);
        QCOMPARE(w_->dw_cliente->rowCount(), 4L);
        if (withLines) {
            QCOMPARE(currentCustomer(), QStringLiteral("Mariana Sosa"));
            QCOMPARE(w_->dw_items->rowCount(), 1L);
            QCOMPARE(w_->sle_margen->text(), QStringLiteral("7"));
            QCOMPARE(w_->dw_productos->getItemDecimal(1, "precio"), rt::Decimal(21));
            // Must be false again once the sale in progress has been put back.
            QVERIFY(!w_->ib_restaurar);
        } else {
            QCOMPARE(currentCustomer(), QStringLiteral("ANA PEREZ"));
            QCOMPARE(w_->dw_productos->dataObject(), QStringLiteral("d_productos"));
            QCOMPARE(w_->dw_productos->getItemDecimal(1, "precio"), rt::Decimal(11));
        }
        // A working connection: an activation reads only the probe without a sale.
        const qint64 now = connectionId();
        Harness::activateProgram();
        // The same ID shows that a working connection is kept and not opened anew on activation.
        QCOMPARE(connectionId(), now);
    }

    void productListFoundAgainAtTheCurrentCustomersPrices_data()
    {
        QTest::addColumn<bool>("lineDeleted");
        QTest::newRow("no sale yet") << false;
        QTest::newRow("the sale's last line deleted") << true;
    }
    void productListFoundAgainAtTheCurrentCustomersPrices()
    {
        QFETCH(bool, lineDeleted);
        if (lineDeleted) {
            addLine(w_, 1, 1);   // ANA PEREZ, list 1
            // Deleting the only line leaves a window that has had a sale but has no lines. The
            // reconnection must then use the customer being chosen: list 1 would give 10.25, while
            // Mariana's list 2 gives 20.
            clickObject(w_->dw_items, 1, "b_eliminar");
            settle();
            QCOMPARE(w_->dw_items->rowCount(), 0L);
        }
        // The server has dropped the connection: choosing a customer reads
        // the products on a new one, at that customer's list.
        QVERIFY(h_.killConnection());
        QCOMPARE(w_->dw_cliente->setRow(3), 1);   // Mariana, list 2
        settle();
        QVERIFY(boxes().isEmpty());
        QVERIFY(h_.exits.isEmpty());
        QCOMPARE(currentCustomer(), QStringLiteral("Mariana Sosa"));
        QCOMPARE(w_->dw_productos->rowCount(), 4L);
        QCOMPARE(w_->dw_productos->getItemDecimal(1, "precio"), rt::Decimal(20));
        QCOMPARE(w_->dw_ingreso_precio->getItemDecimal(1, "precio"), rt::Decimal(20));
    }

    void connectionFoundAgainOnSearchBoxFocus()
    {
        QCOMPARE(w_->dw_cliente->setRow(2), 1);
        // Moves the focus elsewhere first, so that focusSearch() causes a real focus change.
        w_->dw_productos->setFocus();
        settle();
        QVERIFY(h_.db->exec("INSERT INTO cliente (ID, NOMBRE, LOCALIDAD, LISTAPRECIO, ESTADO) VALUES (7, 'AAA NUEVO', 1, 3, 1)"));
        QVERIFY(h_.killConnection());
        focusSearch(w_->dw_ingreso_cliente);
        QVERIFY(boxes().isEmpty());
        QVERIFY(h_.exits.isEmpty());
        QVERIFY(rt::sqlca().isConnected());
        QCOMPARE(w_->dw_cliente->rowCount(), 5L);
        // The list has been read again from the start: the new customer sorts first and is
        // current, although row 2 was current before. The price alone would not show this, since
        // both customers are on list 3.
        QCOMPARE(currentCustomer(), QStringLiteral("AAA NUEVO"));
        QCOMPARE(w_->dw_productos->getItemDecimal(1, "precio"), rt::Decimal(30));
    }

    void searchBoxFocusWithASaleReadsNothing()
    {
        addLine(w_, 1, 1);
        QVERIFY(h_.db->exec("INSERT INTO cliente (ID, NOMBRE, LOCALIDAD, LISTAPRECIO, ESTADO) VALUES (7, 'AAA NUEVO', 1, 3, 1)"));
        w_->dw_productos->setFocus();
        settle();
        focusSearch(w_->dw_ingreso_cliente);
        // The new customer is in the database but must not appear. With a sale in progress the
        // list is not read again, so the sale's customer stays the current row.
        QCOMPARE(w_->dw_cliente->rowCount(), 4L);
        QCOMPARE(currentCustomer(), QStringLiteral("ANA PEREZ"));
    }
};

// Provides main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestSaleEntry)
#include "tst_sale_entry.moc"
