// Texts and numbers that fit where they are stored, over the real server:
// a text typed, pasted or imported into a cell is cut at its column's
// char(n) in characters (an emoji is one, never half of one) and loses its
// control characters; a number its database column cannot hold is refused
// as an invalid value, with one box, and the row keeps its value.

#include "runtime/core/text.h"
#include "runtime/data/dataobject.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/clipboard.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/messagebox.h"
#include "tests/support/testdb.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace rt;
using testsupport::TestDatabase;

namespace {

const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");   // one character, two UTF-16 units
const QString kNul(QChar(0));

const char* kGrid = R"json({
  "name": "tf_fit", "style": "grid",
  "query": "SELECT id, nombre, codigo, cajas, ganancia, importe, peso, fecha FROM tf_fit ORDER BY id",
  "columns": [
    {"name": "id", "type": "long", "dbname": "tf_fit.id", "key": true, "update": true},
    {"name": "nombre", "type": "char(40)", "dbname": "tf_fit.nombre", "update": true},
    {"name": "codigo", "type": "char(4)", "dbname": "tf_fit.codigo", "update": true},
    {"name": "cajas", "type": "long", "dbname": "tf_fit.cajas", "update": true},
    {"name": "ganancia", "type": "decimal(2)", "dbname": "tf_fit.ganancia", "update": true},
    {"name": "importe", "type": "decimal(2)", "dbname": "tf_fit.importe", "update": true},
    {"name": "peso", "type": "number", "dbname": "tf_fit.peso", "update": true},
    {"name": "fecha", "type": "datetime", "dbname": "tf_fit.fecha", "update": true}
  ],
  "update": {"table": "tf_fit"},
  "bands": {"header": 64, "detail": 72},
  "objects": [
    {"kind": "column", "name": "nombre", "header": "Nombre", "x": 0, "width": 500, "height": 72, "tab": 10},
    {"kind": "column", "name": "codigo", "header": "Código", "x": 504, "width": 200, "height": 72, "tab": 20},
    {"kind": "column", "name": "cajas", "header": "Cajas", "x": 708, "width": 200, "height": 72, "tab": 30},
    {"kind": "column", "name": "ganancia", "header": "Ganancia", "x": 912, "width": 200, "height": 72, "tab": 40},
    {"kind": "column", "name": "importe", "header": "Importe", "x": 1116, "width": 200, "height": 72, "tab": 50},
    {"kind": "column", "name": "peso", "header": "Peso", "x": 1320, "width": 200, "height": 72, "tab": 60},
    {"kind": "column", "name": "fecha", "header": "Fecha Venc.", "x": 1524, "width": 300, "height": 72, "tab": 70,
     "edit": {"style": "mask", "mask": "dd/mm/yyyy"}}
  ]
})json";

// An entry form no retrieve describes: its declared types give the ranges.
const char* kForm = R"json({
  "name": "tf_form", "style": "freeform",
  "columns": [
    {"name": "cantidad", "type": "long"},
    {"name": "unidades", "type": "decimal(0)"},
    {"name": "precio", "type": "decimal(2)"},
    {"name": "texto", "type": "char(5)"}
  ],
  "bands": {"detail": 400},
  "objects": [
    {"kind": "column", "name": "cantidad", "x": 0, "y": 0, "width": 300, "height": 72, "tab": 10},
    {"kind": "column", "name": "unidades", "x": 0, "y": 80, "width": 300, "height": 72, "tab": 20},
    {"kind": "column", "name": "precio", "x": 0, "y": 160, "width": 300, "height": 72, "tab": 30},
    {"kind": "column", "name": "texto", "x": 0, "y": 240, "width": 300, "height": 72, "tab": 40,
     "edit": {"style": "edit", "limit": 3}}
  ]
})json";

QString shownText(const QList<test::ShownBox>& boxes)
{
    QStringList out;
    for (const auto& b : boxes) out << b.text;
    return out.join(u" | ");
}

} // namespace

class TestDataWindowFit : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    Transaction t;
    std::unique_ptr<QWidget> window;
    DataWindow* dw = nullptr;
    QLineEdit* outside = nullptr;

    // A control of the data object on screen, with a line edit beside it
    // to take the focus; a form gets its one row.
    DataWindow* showControl(const QString& dataObject)
    {
        window = std::make_unique<QWidget>();
        auto* box = new QVBoxLayout(window.get());
        dw = new DataWindow(window.get(), QStringLiteral("dw_fit"));
        box->addWidget(dw);
        outside = new QLineEdit(window.get());
        box->addWidget(outside);
        dw->setDataObject(dataObject);
        if (!dw->definition() || dw->definition()->query.isEmpty()) dw->insertRow(0);
        window->resize(1200, 300);
        window->show();
        window->activateWindow();
        dw->setFocus();
        return dw;
    }
    // The grid, read from the table's one row (id 1).
    void openGrid()
    {
        showControl(QStringLiteral("tf_fit"));
        dw->setTransObject(&t);
        QCOMPARE(dw->retrieve(), 1L);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        dw->setFocus();
    }

    QLineEdit* cell(const char* column)
    {
        if (dw->setColumn(QString::fromLatin1(column)) != 1) return nullptr;
        auto* le = qobject_cast<QLineEdit*>(dw->editor());
        if (le) le->selectAll();
        return le;
    }

    // The text stored in the table's row, and how many characters the server counts in it.
    QString stored(const QString& column, int id = 1)
    {
        return db->scalar(QStringLiteral("SELECT CONCAT(CHAR_LENGTH(%1), ':', HEX(%1)) FROM tf_fit WHERE id = %2")
                              .arg(column)
                              .arg(id));
    }
    static QString expectedStored(const QString& text)
    {
        return QStringLiteral("%1:%2").arg(textLength(text)).arg(QString::fromLatin1(text.toUtf8().toHex().toUpper()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testsupport::databaseAvailable()) QFAIL("the test database server is not running");
        test::setUnattended(true);
        db = std::make_unique<TestDatabase>(QStringLiteral("datawindow_fit"), false);
        QVERIFY(db->isValid());
        QVERIFY(db->exec(QStringLiteral(
            "CREATE TABLE tf_fit (id INT PRIMARY KEY, nombre VARCHAR(40), codigo VARCHAR(4), cajas INT, "
            "ganancia DECIMAL(9,2), importe DECIMAL(18,2), peso DOUBLE, fecha DATETIME) "
            "DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;")));
        QVERIFY(db->connect(t));
        QStringList errors = DataObjects::loadFromJson(kGrid);
        errors += DataObjects::loadFromJson(kForm);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    }

    void init()
    {
        QVERIFY(db->exec(QStringLiteral("DELETE FROM tf_fit; INSERT INTO tf_fit (id, nombre, codigo, cajas, ganancia, "
                                        "importe, peso) VALUES (1, 'ANA', 'A1', 5, 10.00, 100.00, 1.5);")));
        QCOMPARE(t.commit(), 0);
        test::clearShownBoxes();
    }

    void cleanup()
    {
        window.reset();
        dw = nullptr;
        t.rollback();
    }

    // What the cut rests on: a utf8mb4 VARCHAR(n) counts characters, so an
    // emoji (four bytes, two UTF-16 units) is one of its n, and one
    // character more is refused.
    void serverCountsAnEmojiAsOneCharacter()
    {
        const QString fits = "abc" + kEmoji;
        QCOMPARE(t.execute(QStringLiteral("INSERT INTO tf_fit (id, codigo) VALUES (2, ?)"), {Value(fits)}), 0);
        QCOMPARE(t.commit(), 0);
        QCOMPARE(stored("codigo", 2), expectedStored(fits));
        QCOMPARE(db->scalar(QStringLiteral("SELECT OCTET_LENGTH(codigo) FROM tf_fit WHERE id = 2")), QStringLiteral("7"));
        t.execute(QStringLiteral("INSERT INTO tf_fit (id, codigo) VALUES (3, ?)"), {Value("abcd" + kEmoji)});
        QCOMPARE(t.sqlCode(), -1);
        QVERIFY2(t.sqlErrText().contains(u"Data too long"), qPrintable(t.sqlErrText()));
        t.rollback();
    }

    // (text, column length) -> stored text, typed or pasted into the cell
    // and imported as a clipboard block.
    void textsAreCutAtTheColumnsLength_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString forty = QStringLiteral("ABCDEFGHIJ").repeated(4);
        QTest::newRow("4: shorter") << "codigo" << "ab" << "ab";
        QTest::newRow("4: an emoji at the cut stays whole") << "codigo" << "abc" + kEmoji + "d" << "abc" + kEmoji;
        QTest::newRow("4: an emoji past the cut goes whole") << "codigo" << "abcd" + kEmoji << "abcd";
        QTest::newRow("4: an emoji inside counts one") << "codigo" << "a" + kEmoji + "bcd" << "a" + kEmoji + "bc";
        QTest::newRow("4: NUL and line breaks go, the tab stays") << "codigo" << "a" + kNul + "\r\n\tbc" << "a\tbc";
        QTest::newRow("40: 41 characters") << "nombre" << forty + "K" << forty;
        QTest::newRow("40: 41 emojis") << "nombre" << kEmoji.repeated(41) << kEmoji.repeated(40);
    }
    void textsAreCutAtTheColumnsLength()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QString, expected);

        // Pasted into the cell: the cell shows what is stored.
        openGrid();
        QLineEdit* le = cell(qPrintable(column));
        QVERIFY(le);
        setClipboardText(text);
        le->paste();
        QCOMPARE(le->text(), expected);
        QCOMPARE(dw->update(), 1);
        QCOMPARE(t.commit(), 0);
        QCOMPARE(stored(column), expectedStored(expected));

        // Imported: a line of the block, with the id of a new row.
        QVERIFY(dw->setDataObject("tf_fit"));
        dw->setTransObject(&t);
        // Quoted, as a spreadsheet puts a cell holding tabs or line breaks.
        const QString field = u'"' + text + u'"';
        const QString line = (column == u"nombre" ? QStringLiteral("7\t") : QStringLiteral("7\t\t")) + field + u'\n';
        QCOMPARE(dw->importString(line), 1L);
        QCOMPARE(dw->getItemString(1, column), expected);
        QCOMPARE(dw->update(), 1);
        QCOMPARE(t.commit(), 0);
        QCOMPARE(stored(column, 7), expectedStored(expected));
        QVERIFY2(test::shownBoxes().isEmpty(), qPrintable(shownText(test::shownBoxes())));
    }

    // Keys into a full cell change nothing, as an edit's own limit would;
    // a NUL typed never reaches the cell.
    void typingIntoAFullCell()
    {
        openGrid();
        QLineEdit* le = cell("codigo");
        QVERIFY(le);
        QTest::keyClicks(le, "abc");
        QKeyEvent emoji(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, kEmoji);
        QApplication::sendEvent(le, &emoji);
        QCOMPARE(le->text(), "abc" + kEmoji);
        QTest::keyClicks(le, "xyz");
        QCOMPARE(le->text(), "abc" + kEmoji);
        le->setCursorPosition(1);
        QTest::keyClicks(le, "Q");
        QCOMPARE(le->text(), "abc" + kEmoji);
        le->selectAll();
        QKeyEvent nul(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, kNul);
        QApplication::sendEvent(le, &nul);
        QTest::keyClicks(le, "z");
        QCOMPARE(le->text(), QStringLiteral("z"));
        QCOMPARE(dw->acceptText(), 1);
        QCOMPARE(dw->getItemString(1, "codigo"), QStringLiteral("z"));
    }

    // A number is refused when its database column (as the retrieve
    // described it) cannot hold it; one that fits is stored as typed.
    void numbersMustFitTheirDatabaseColumn_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<QString>("heading");
        QTest::newRow("INT highest") << "cajas" << "2147483647" << true << "Cajas";
        QTest::newRow("INT lowest") << "cajas" << "-2147483648" << true << "Cajas";
        QTest::newRow("INT one past") << "cajas" << "2147483648" << false << "Cajas";
        QTest::newRow("INT 99999999999") << "cajas" << "99999999999" << false << "Cajas";
        QTest::newRow("DECIMAL(9,2) highest") << "ganancia" << "9999999.99" << true << "Ganancia";
        QTest::newRow("DECIMAL(9,2) one past") << "ganancia" << "10000000" << false << "Ganancia";
        QTest::newRow("DECIMAL(9,2) rounding past") << "ganancia" << "9999999.995" << false << "Ganancia";
        QTest::newRow("DECIMAL(18,2) highest") << "importe" << "9999999999999999.99" << true << "Importe";
        QTest::newRow("DECIMAL(18,2) one past") << "importe" << "10000000000000000" << false << "Importe";
        QTest::newRow("DOUBLE large") << "peso" << "100000000000000000000" << true << "Peso";
    }
    void numbersMustFitTheirDatabaseColumn()
    {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(bool, fits);
        QFETCH(QString, heading);
        openGrid();
        const QString before = db->scalar(QStringLiteral("SELECT %1 FROM tf_fit WHERE id = 1").arg(column));
        const Value held = dw->getItem(1, column);
        QLineEdit* le = cell(qPrintable(column));
        QVERIFY(le);
        QTest::keyClicks(le, typed);
        QCOMPARE(dw->acceptText(), fits ? 1 : -1);
        if (fits) {
            QVERIFY(test::shownBoxes().isEmpty());
            QCOMPARE(dw->update(), 1);
            QCOMPARE(t.commit(), 0);
            QCOMPARE(db->scalar(QStringLiteral("SELECT %1 = %2 FROM tf_fit WHERE id = 1").arg(column, typed)), QStringLiteral("1"));
            return;
        }
        QCOMPARE(test::shownBoxes().size(), 1);
        QCOMPARE(test::shownBoxes().first().text, "El valor ingresado no es válido para la columna " + heading + ".");
        QCOMPARE(test::shownBoxes().first().title, QStringLiteral("Atención"));
        QVERIFY(dw->getItem(1, column) == held);
        QCOMPARE(le->text(), typed);   // the text stays for the user to correct
        // The save refuses it too, without a second box, and stores nothing.
        QCOMPARE(dw->update(), -1);
        QCOMPARE(test::shownBoxes().size(), 1);
        t.rollback();
        QCOMPARE(db->scalar(QStringLiteral("SELECT %1 FROM tf_fit WHERE id = 1").arg(column)), before);
    }

    // Without a retrieve the declared types give the ranges: long and
    // decimal(0) as INT, decimal(n) as DECIMAL(18,n).
    void declaredTypesBoundAFormsNumbers_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("fits");
        QTest::newRow("long") << "cantidad" << "2147483647" << true;
        QTest::newRow("long past INT") << "cantidad" << "99999999999" << false;
        QTest::newRow("decimal(0) past INT") << "unidades" << "2147483648" << false;
        QTest::newRow("decimal(2) 16 whole digits") << "precio" << "9999999999999999.99" << true;
        QTest::newRow("decimal(2) 17 whole digits") << "precio" << "10000000000000000" << false;
    }
    void declaredTypesBoundAFormsNumbers()
    {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(bool, fits);
        DataWindow* form = showControl(QStringLiteral("tf_form"));
        QCOMPARE(form->setColumn(column), 1);
        auto* le = qobject_cast<QLineEdit*>(form->editor());
        QVERIFY(le);
        QTest::keyClicks(le, typed);
        QCOMPARE(form->acceptText(), fits ? 1 : -1);
        QCOMPARE(test::shownBoxes().size(), fits ? 0 : 1);
        QCOMPARE(form->getItem(1, column).isNull(), !fits);
    }

    // The edit style's limit holds when it is below the column's char(n).
    void editLimitBelowTheColumnsLength()
    {
        DataWindow* form = showControl(QStringLiteral("tf_form"));
        QCOMPARE(form->setColumn("texto"), 1);
        auto* le = qobject_cast<QLineEdit*>(form->editor());
        QVERIFY(le);
        QTest::keyClicks(le, "abcdef");
        QCOMPARE(le->text(), QStringLiteral("abc"));
        // A text the program puts there by code stops there too.
        QCOMPARE(form->setText(QStringLiteral("vwxyz")), 1);
        QCOMPARE(le->text(), QStringLiteral("vwx"));
        QCOMPARE(form->acceptText(), 1);
        QCOMPARE(form->getItemString(1, "texto"), QStringLiteral("vwx"));
    }

    // One refused value, one box: the accept asked again (a button's own,
    // the update's) and the focus leaving the control end at the refusal
    // without a second box; an edit makes the text a new one.
    void oneBoxForOneRefusedValue()
    {
        openGrid();
        QLineEdit* le = cell("cajas");
        QVERIFY(le);
        QTest::keyClicks(le, "abc");
        QCOMPARE(dw->acceptText(), -1);
        QCOMPARE(dw->acceptText(), -1);
        outside->setFocus();
        QCOMPARE(dw->update(), -1);
        QCOMPARE(dw->setRow(1), -1);   // no move while the cell holds it
        QCOMPARE(test::shownBoxes().size(), 1);
        QCOMPARE(dw->getItemNumber(1, "cajas"), 5.0);
        // Edited, it is another text: refused again with its own box, then corrected.
        QTest::keyClicks(le, "d");
        QCOMPARE(dw->acceptText(), -1);
        QCOMPARE(test::shownBoxes().size(), 2);
        le->selectAll();
        QTest::keyClicks(le, "7");
        QCOMPARE(dw->acceptText(), 1);
        QCOMPARE(dw->getItemNumber(1, "cajas"), 7.0);
        QCOMPARE(dw->update(), 1);
        QCOMPARE(t.commit(), 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT cajas FROM tf_fit WHERE id = 1")), QStringLiteral("7"));
    }

    // A heading that ends with a period ends the sentence as it stands.
    void headingWithItsOwnPeriod()
    {
        openGrid();
        QLineEdit* le = cell("fecha");
        QVERIFY(le);
        le->setCursorPosition(0);
        QTest::keyClicks(le, "45132024");
        QCOMPARE(dw->acceptText(), -1);
        QCOMPARE(test::shownBoxes().size(), 1);
        QCOMPARE(test::shownBoxes().first().text, QStringLiteral("El valor ingresado no es válido para la columna Fecha Venc."));
    }

    // Every editable text column of every data object of the program stops
    // at its char(n), or at its edit style's lower limit.
    void everyEditableTextColumnStopsAtItsLength()
    {
        QCOMPARE(DataObjects::loadAll(), QStringList());
        QStringList wrong;
        int checked = 0;
        for (const QString& name : DataObjects::names()) {
            const DataObjectDef* def = DataObjects::find(name);
            DataWindow* grid = showControl(name);
            if (grid->rowCount() == 0) grid->insertRow(0);
            for (const ObjectDef& o : def->objects) {
                if (o.kind != ObjectDef::Column || o.tabOrder <= 0
                    || (o.edit.kind != EditStyle::Edit && o.edit.kind != EditStyle::Password))
                    continue;
                const int c = grid->columnIndex(o.name);
                const ColumnDef& cd = def->columns[c - 1];
                if (cd.type != Type::String || cd.length <= 0 || grid->setColumn(o.name) != 1) continue;
                auto* le = qobject_cast<QLineEdit*>(grid->editor());
                if (!le) continue;
                const int limit = o.edit.limit > 0 ? std::min(o.edit.limit, cd.length) : cd.length;
                le->selectAll();
                setClipboardText(QString(cd.length + 5, u'x'));
                le->paste();
                ++checked;
                if (le->text().size() != limit) wrong << QStringLiteral("%1.%2: %3 of %4").arg(name, o.name).arg(le->text().size()).arg(limit);
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u", ")));
        QVERIFY(checked > 20);
        QStringList errors = DataObjects::loadFromJson(kGrid);
        errors += DataObjects::loadFromJson(kForm);
        QVERIFY(errors.isEmpty());
    }
};

QTEST_MAIN(TestDataWindowFit)
#include "tst_datawindow_fit.moc"
