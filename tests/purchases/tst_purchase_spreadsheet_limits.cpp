// Purchase lines from hostile spreadsheets, through the purchase window
// against the real server: a text far beyond a cell's limit, a stray value
// in the sheet's last row, string indexes the table does not hold,
// quantities and prices no purchase line can store, thousands of unknown
// codes, and the rows of one code adding up in its lines. The files are
// written by the test.
#include "app/w_barra_progreso.h"
#include "purchases/w_compra.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/messagebox.h"
#include "runtime/sql/transaction.h"
#include "tests/purchases/purchase_fixture.h"
#include "tests/support/testdb.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <memory>
#include <zip.h>

using namespace testsupport;
using rt::Value;

namespace {

QString line(rt::DataWindow* dw, long row)
{
    QStringList parts;
    for (const char* c : {"id", "cantidad", "precio_sin_ganancia", "precio_unitario", "precio", "descuento", "renglon"}) {
        const Value v = dw->getItem(row, QString::fromLatin1(c));
        parts << (v.isNull() ? QString() : v.toDecimal().normalized().toString());
    }
    return parts.join(u' ');
}

QStringList lines(rt::DataWindow* dw)
{
    QStringList out;
    for (long r = 1; r <= dw->rowCount(); ++r) out << line(dw, r);
    return out;
}

// A part of the file: its bytes, or a head, `fill` copies of one character
// and a tail, produced while the file is compressed (never held whole).
struct Part {
    QByteArray name;
    QByteArray head;
    qint64 fill = 0;
    char fillChar = 'A';
    QByteArray tail;
};

struct Generated {
    const Part* part;
    qint64 pos = 0;
    zip_error_t error;
    qint64 size() const { return part->head.size() + part->fill + part->tail.size(); }
};

zip_int64_t generate(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto* g = static_cast<Generated*>(user);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        g->pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        auto* out = static_cast<char*>(data);
        zip_uint64_t n = 0;
        const qint64 headEnd = g->part->head.size(), fillEnd = headEnd + g->part->fill;
        while (n < len && g->pos < g->size()) {
            if (g->pos < headEnd) {
                out[n] = g->part->head[g->pos];
            } else if (g->pos < fillEnd) {
                const qint64 run = std::min<qint64>(fillEnd - g->pos, qint64(len - n));
                std::memset(out + n, g->part->fillChar, std::size_t(run));
                n += zip_uint64_t(run);
                g->pos += run;
                continue;
            } else {
                out[n] = g->part->tail[g->pos - fillEnd];
            }
            ++n;
            ++g->pos;
        }
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(g->size());
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&g->error, data, len);
    case ZIP_SOURCE_FREE:
        delete g;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A workbook of one sheet whose sheetData is `rows`, with a strings part
// (head, optional fill, tail) when one is given.
bool writeWorkbook(const QString& path, const QByteArray& rows, const Part* strings)
{
    QList<Part> parts = {
        {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"r1\" Type=\"" + kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                        "</Relationships>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"r1\" Type=\"" + kRel + "/worksheet\" Target=\"sheet1.xml\"/>"
         "<Relationship Id=\"r2\" Type=\"" + kRel + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\"><sheets>"
                            "<sheet name=\"Hoja1\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>"},
        {"xl/sheet1.xml", "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + rows + "</sheetData></worksheet>"},
    };
    if (strings) parts << *strings;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    for (const Part& p : parts) {
        auto* g = new Generated{&p};
        zip_error_init(&g->error);
        zip_source_t* src = zip_source_function(z, generate, g);
        const zip_int64_t i = src ? zip_file_add(z, p.name.constData(), src, ZIP_FL_OVERWRITE) : -1;
        if (i < 0) {
            zip_discard(z);
            return false;
        }
        zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_DEFLATE, 1);
    }
    return zip_close(z) == 0;   // the parts are read and compressed here
}

QByteArray strings(const QList<QByteArray>& texts, int declared = -1)
{
    const QByteArray n = QByteArray::number(declared >= 0 ? declared : int(texts.size()));
    QByteArray out = "<sst xmlns=\"" + kMain + "\" count=\"" + n + "\" uniqueCount=\"" + n + "\">";
    for (const QByteArray& t : texts) out += "<si><t>" + t + "</t></si>";
    return out + "</sst>";
}

// A row of code (a shared string index), quantity and price (numbers as
// written; empty for none).
QByteArray row(int r, int code, const QByteArray& quantity, const QByteArray& price)
{
    const QByteArray n = QByteArray::number(r);
    QByteArray out = "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + QByteArray::number(code) + "</v></c>";
    if (!quantity.isEmpty()) out += "<c r=\"B" + n + "\"><v>" + quantity + "</v></c>";
    if (!price.isEmpty()) out += "<c r=\"C" + n + "\"><v>" + price + "</v></c>";
    return out + "</row>";
}

long long peakMemory()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:")) return l.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

const QString kDamaged = QStringLiteral("Atención: No se puede leer el archivo hostil.xlsx: el archivo está dañado o incompleto.");

} // namespace

class TestPurchaseSpreadsheetLimits : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TestDatabase> db_;
    QPointer<rt::Frame> frame_;
    QPointer<w_compra> w_;
    QTemporaryDir dir_;

    QString path() const { return dir_.filePath(QStringLiteral("hostil.xlsx")); }
    void import()
    {
        rt::test::queueFileName(path());
        click(w_->pb_excel);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        db_ = startWindowTests(QStringLiteral("purchase_sheet_limits"), {purchasefixture::kSql}, Connect::Now);
        QVERIFY(db_);
        frame_ = openTestFrame({1200, 800});
        QVERIFY(frame_);
    }

    void init()
    {
        resetSeams();
        w_ = openSheet(new w_compra);
    }

    void cleanup() { closeSheet(w_); }

    void cleanupTestCase()
    {
        closeFrame(frame_);
        rt::sqlca().disconnect();
    }

    // Shared strings: 0 A01 (Arroz, by the unit), 1 V1 (Vinagre, by the
    // unit), 2 00123 (Aceite, 12 a box), 3 H3 (Harina, 3 a box), 4 a code
    // longer than the code column.
    void hostileSheets_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<int>("declared");     // the strings the table says it holds (-1: those it holds)
        QTest::addColumn<QStringList>("expectedLines");
        QTest::addColumn<QStringList>("boxes");
        const QByteArray twoLines = row(1, 0, "2", "5") + row(2, 1, "3", "4");
        const QStringList two{"102 2 5 5 10 0 1", "107 3 4 4 12 0 2"};
        QTest::newRow("a stray value in the last row")
            << twoLines + row(1048576, 4, "", "") << -1 << two
            << QStringList{"Atención: Códigos nuevos: CODIGO-DE-TREINTA-CA"};
        QTest::newRow("a row past the sheet's last")
            << twoLines + row(1000000000, 0, "1", "1") << -1 << QStringList() << QStringList{kDamaged};
        QTest::newRow("a string index the table does not hold")
            << twoLines + row(3, 5, "1", "1") << -1 << QStringList() << QStringList{kDamaged};
        QTest::newRow("a table shorter than it says")
            << twoLines + row(3, 7, "1", "1") << 9 << QStringList() << QStringList{kDamaged};
        QTest::newRow("quantities and prices beyond a line's")
            << row(1, 0, "9223372036854775807", "5") + row(2, 1, "4294967296", "4") + row(3, 0, "2", "5")
                   + row(4, 2, "200000000", "12") + row(5, 3, "1", "3") + row(6, 1, "1", "100000000000000000")
                   + row(7, 1, "-9223372036854775808", "1")
            << -1 << QStringList{"102 2 5 5 10 0 1", "104 3 1 1 3 0 2"}
            << QStringList{"Atención: Códigos nuevos: A01 - V1 - 00123"};
    }
    void hostileSheets()
    {
        QFETCH(QByteArray, rows);
        QFETCH(int, declared);
        QFETCH(QStringList, expectedLines);
        QFETCH(QStringList, boxes);
        const Part sst{"xl/sharedStrings.xml", strings({"A01", "V1", "00123", "H3", "CODIGO-DE-TREINTA-CARACTERES-X"}, declared)};
        QVERIFY(writeWorkbook(path(), rows, &sst));
        import();
        QCOMPARE(lines(w_->dw_items), expectedLines);
        QCOMPARE(boxTexts(), boxes);
        QVERIFY(!w_barra_progreso::instance());
        QVERIFY(frame_->isEnabled());
    }

    // Ten thousand codes the supplier does not have, each twice: the box
    // lists the first fifty once each and then an ellipsis.
    void thousandsOfUnknownCodesAreCapped()
    {
        QList<QByteArray> texts;
        QByteArray rows;
        for (int i = 0; i < 10000; ++i) {
            texts << "N" + QByteArray::number(i).rightJustified(5, '0');
            rows += row(2 * i + 1, i, "1", "1") + row(2 * i + 2, i, "1", "1");
        }
        const Part sst{"xl/sharedStrings.xml", strings(texts)};
        QVERIFY(writeWorkbook(path(), rows, &sst));
        import();
        QStringList first;
        for (int i = 0; i < 50; ++i) first << QString::fromLatin1(texts[i]);
        QCOMPARE(boxTexts(), QStringList{"Atención: Códigos nuevos: " + first.join(" - ") + " - …"});
        QCOMPARE(w_->dw_items->rowCount(), 0L);
    }

    // The rows of one code add up in its lines: in the lines the grid holds
    // already (all of a product's lines, each keeping its discount), in the
    // line the first row gave, up to what a line stores (the row that would
    // take it past is listed; the rows before and after it count). Codes of
    // another supplier and unknown ones are listed in row order; new lines
    // come in the order their codes first give one.
    void rowsOfACodeAddUpInItsLines_data()
    {
        QTest::addColumn<QStringList>("before");    // lines in the grid: id, quantity, unit cost, total, discount
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QStringList>("expectedLines");
        QTest::addColumn<QStringList>("boxes");
        // Shared strings: 0 A01 (Arroz, by the unit), 1 V1 (Vinagre, by the
        // unit), 2 00123 (Aceite, 12 a box), 3 H3 (Harina, 3 a box), 4 F1 and
        // 5 FID (the other supplier's codes), 6 ZZ9 (nobody's).
        QTest::newRow("into the lines the grid holds")
            << QStringList{"102 5 7 35 10", "101 12 2.5 30 0", "102 1 7 7 0"}
            << row(1, 0, "2", "5") + row(2, 3, "1", "9") + row(3, 0, "3", "6") + row(4, 0, "-1", "7.456")
            << QStringList{"102 9 7.46 7.46 67.14 10 1", "101 12 2.5 2.5 30 0 2", "102 5 7.46 7.46 37.3 0 3",
                           "104 3 3 3 9 0 4"}
            << QStringList();
        QTest::newRow("up to what a line stores")
            << QStringList() << row(1, 0, "2000000000", "1") + row(2, 0, "200000000", "1") + row(3, 0, "5", "2")
            << QStringList{"102 2000000005 2 2 4000000010 0 1"} << QStringList{"Atención: Códigos nuevos: A01"};
        QTest::newRow("other suppliers' codes and unknown ones")
            << QStringList()
            << row(1, 1, "", "3") + row(2, 4, "1", "1") + row(3, 0, "1", "1") + row(4, 5, "1", "1")
                   + row(5, 1, "2", "3") + row(6, 6, "1", "1") + row(7, 2, "1", "24") + row(8, 0, "1", "1.5")
            << QStringList{"102 2 1.5 1.5 3 0 1", "107 2 3 3 6 0 2", "101 12 2 2 24 0 3"}
            << QStringList{"Atención: Códigos nuevos: V1 - F1 - FID - ZZ9"};
    }
    void rowsOfACodeAddUpInItsLines()
    {
        QFETCH(QStringList, before);
        QFETCH(QByteArray, rows);
        QFETCH(QStringList, expectedLines);
        QFETCH(QStringList, boxes);
        rt::DataWindow* items = w_->dw_items;
        for (const QString& l : before) {
            const QStringList f = l.split(u' ');
            const long r = items->insertRow(0);
            items->setItem(r, "id", f[0].toLongLong());
            items->setItem(r, "cantidad", f[1].toLongLong());
            items->setItem(r, "precio_sin_ganancia", rt::Decimal::parse(f[2]).value());
            items->setItem(r, "precio_unitario", rt::Decimal::parse(f[2]).value());
            items->setItem(r, "precio", rt::Decimal::parse(f[3]).value());
            items->setItem(r, "descuento", rt::Decimal::parse(f[4]).value());
            items->setItem(r, "renglon", r);
        }
        const Part sst{"xl/sharedStrings.xml", strings({"A01", "V1", "00123", "H3", "F1", "FID", "ZZ9"})};
        QVERIFY(writeWorkbook(path(), rows, &sst));
        import();
        QCOMPARE(lines(items), expectedLines);
        QCOMPARE(boxTexts(), boxes);
    }

    // One shared string of 900 MB (a file of a few MB): it is cut to the
    // cell's limit while it is read, the other rows give their lines, the
    // code is listed cut at the code column's length, and the program never
    // comes near holding the text.
    void aHugeStringIsCutWhileRead()
    {
        const Part sst{"xl/sharedStrings.xml",
                       "<sst xmlns=\"" + kMain + "\" count=\"3\" uniqueCount=\"3\"><si><t>A01</t></si><si><t>",
                       900LL << 20, 'Z', "</t></si><si><t>V1</t></si></sst>"};
        QVERIFY(writeWorkbook(path(), row(1, 0, "2", "5") + row(2, 1, "3", "4") + row(3, 2, "1", "1"), &sst));
        QVERIFY2(QFileInfo(path()).size() < (16 << 20), qPrintable(QString::number(QFileInfo(path()).size())));
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly)) clear.write("5");   // the peak from here on
        clear.close();
        import();
        QCOMPARE(lines(w_->dw_items), (QStringList{"102 2 5 5 10 0 1", "107 1 1 1 1 0 2"}));
        QCOMPARE(boxTexts(), QStringList{"Atención: Códigos nuevos: " + QString(20, u'Z')});
        QVERIFY2(peakMemory() < (1LL << 30), qPrintable(QString::number(peakMemory())));
    }
};

QTEST_MAIN(TestPurchaseSpreadsheetLimits)
#include "tst_purchase_spreadsheet_limits.moc"
