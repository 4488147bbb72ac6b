// The text forms of the spreadsheet reader: numbers in their shortest digits
// without an exponent, date serials of both systems, and which number formats
// make a number a date.

#include "runtime/sheet/number_format.h"
#include "runtime/sheet/workbook.h"

#include <QTest>
#include <limits>

using namespace rt::sheet;

// Checks, against tables of rows, the text that a cell's number turns into and the decision
// whether a number format makes that number a date. Qt Test calls each slot ending in _data once
// to fill the columns, then calls the slot of the same name without the suffix once per row, which
// fetches the columns by name. The names and types given to addColumn therefore have to match
// those in QFETCH. The rows share no state, so one can be added without touching the others.
class TestSheetText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void numberText_data();
    void numberText();
    void serialDates_data();
    void serialDates();
    void dateFormats_data();
    void dateFormats();
    void builtinFormats();
};

void TestSheetText::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 4711.0 << "4711";
    QTest::newRow("fraction") << 5.5 << "5.5";
    QTest::newRow("13-digit code") << 7790001234567.0 << "7790001234567";
    QTest::newRow("negative") << -3.25 << "-3.25";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("every digit the double needs") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("small, no exponent") << 1e-7 << "0.0000001";
    QTest::newRow("large, no exponent") << 1e20 << "100000000000000000000";
    // Doubles of this size lie 16 apart, so the literal ending in 678 is held as
    // 123456789012345680. Its 17 shortest digits end in 68, and one zero fills the units place.
    QTest::newRow("beyond 17 digits padded with zeros") << 123456789012345678.0 << "123456789012345680";
    QTest::newRow("cents") << 1234.56 << "1234.56";
    QTest::newRow("negative fraction below 1") << -0.05 << "-0.05";
    QTest::newRow("smallest") << std::numeric_limits<double>::denorm_min()
                              << QStringLiteral("0.") + QString(323, u'0') + QStringLiteral("5");
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QString();
}

void TestSheetText::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    // The qualified name is needed: inside this class, plain numberText would find the slot, which
    // takes no argument.
    const QString got = rt::sheet::numberText(value);
    QCOMPARE(got, text);
    // QCOMPARE on doubles accepts a small relative difference, so the text comparison above is
    // what pins the digits. The not-a-number row expects an empty text and has nothing to read
    // back.
    if (!text.isEmpty()) QCOMPARE(got.toDouble(), value);
}

void TestSheetText::serialDates_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("day");
    QTest::newRow("first day") << 1.0 << false << "01/01/1900" << QDate(1900, 1, 1);
    QTest::newRow("28/02/1900") << 59.0 << false << "28/02/1900" << QDate(1900, 2, 28);
    // Serial 60 has a text although no QDate can hold that day. Counting the missing day is also
    // why 61, and not 60, is 1 March.
    QTest::newRow("the day 1900 lacks") << 60.0 << false << "29/02/1900" << QDate();
    QTest::newRow("01/03/1900") << 61.0 << false << "01/03/1900" << QDate(1900, 3, 1);
    QTest::newRow("day 0") << 0.0 << false << "00/01/1900" << QDate();
    QTest::newRow("with time") << 45366.5 << false << "15/03/2024 12:00:00" << QDate(2024, 3, 15);
    // The serial is less than a millisecond short of midnight, so rounding carries it into day
    // 45367 and leaves no time to show.
    QTest::newRow("time rounding to the next day") << 45366.999999999 << false << "16/03/2024" << QDate(2024, 3, 16);
    QTest::newRow("last day") << 2958465.0 << false << "31/12/9999" << QDate(9999, 12, 31);
    QTest::newRow("beyond the last day") << 2958466.0 << false << QString() << QDate();
    QTest::newRow("negative") << -1.0 << false << QString() << QDate();
    QTest::newRow("1904 day 0") << 0.0 << true << "01/01/1904" << QDate(1904, 1, 1);
    // The same day as serial 45366 in the 1900 system, whose serials run 1462 higher: 43904 + 1462
    // = 45366.
    QTest::newRow("1904") << 43904.0 << true << "15/03/2024" << QDate(2024, 3, 15);
}

void TestSheetText::serialDates()
{
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QString, text);
    QFETCH(QDate, day);
    QDate got;
    QCOMPARE(detail::serialDateText(serial, date1904, &got), text);
    QCOMPARE(got, day);
}

void TestSheetText::dateFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("isDate");
    QTest::newRow("General") << "General" << false;
    QTest::newRow("zeros") << "00000" << false;
    QTest::newRow("two decimals") << "0.00" << false;
    QTest::newRow("thousands") << "#,##0" << false;
    QTest::newRow("text") << "@" << false;
    QTest::newRow("day month year") << "dd/mm/yyyy" << true;
    QTest::newRow("built-in 14") << "mm-dd-yy" << true;
    QTest::newRow("month and year") << "mmm-yy" << true;
    QTest::newRow("month alone") << "mmmm" << true;
    QTest::newRow("date and time") << "dd/mm/yyyy hh:mm" << true;
    QTest::newRow("locale prefix") << "[$-2C0A]dd/mm/yyyy" << true;
    QTest::newRow("colour prefix") << "[Red]d-mmm" << true;
    QTest::newRow("time of day") << "h:mm" << false;
    // The letters mm mean minutes next to ss, while mmmm alone, further up, means a month.
    QTest::newRow("minutes and seconds") << "mm:ss" << false;
    QTest::newRow("twelve-hour clock") << "h:mm AM/PM" << false;
    QTest::newRow("elapsed hours") << "[h]:mm:ss" << false;
    QTest::newRow("letters in quotes") << "0\" days\"" << false;
    QTest::newRow("escaped letter") << "0\\d" << false;
    QTest::newRow("only the first section counts") << "0.00;dd/mm/yyyy" << false;
    QTest::newRow("currency") << "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)" << false;
    QTest::newRow("empty") << "" << false;
}

void TestSheetText::dateFormats()
{
    QFETCH(QString, format);
    QFETCH(bool, isDate);
    QCOMPARE(detail::isDateFormat(format), isDate);
}

void TestSheetText::builtinFormats()
{
    QCOMPARE(detail::builtinFormat(0), QStringLiteral("General"));
    QCOMPARE(detail::builtinFormat(1), QStringLiteral("0"));
    QCOMPARE(detail::builtinFormat(2), QStringLiteral("0.00"));
    QCOMPARE(detail::builtinFormat(3), QStringLiteral("#,##0"));
    QCOMPARE(detail::builtinFormat(14), QStringLiteral("mm-dd-yy"));
    QCOMPARE(detail::builtinFormat(49), QStringLiteral("@"));
    QVERIFY(detail::builtinFormat(23).isNull());      // no built-in format: the cell reads as General
    QVERIFY(detail::builtinFormat(164).isNull());
}

QTEST_GUILESS_MAIN(TestSheetText)
#include "tst_sheet_text.moc"
