// Fixed-point decimals: exact sums, rounding half away from zero, plain text.
#include "runtime/core/decimal.h"
#include "runtime/core/value.h"

#include <QTest>

using rt::Decimal;

// Checks decimal arithmetic, rounding and parsing, then how rt::Value converts and compares. Qt
// Test runs arithmetic() and rounding() once for each row of the matching _data slot. Results are
// mostly compared as text, so the number of places shown is part of what is tested.
class TestDecimal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arithmetic_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("expected");
        // The trailing zero must survive: the sum keeps the two places of its operands and is not
        // shortened to 0.3.
        QTest::newRow("sum of cents") << "0.10" << "+" << "0.20" << "0.30";
        QTest::newRow("large amount") << "12345678901234.56" << "+" << "0" << "12345678901234.56";
        QTest::newRow("subtract below zero") << "1.5" << "-" << "2.25" << "-0.75";
        // A product has the places of both factors together: 2 from 2.50 and 0 from 12 give 30.00.
        QTest::newRow("product keeps places") << "2.50" << "*" << "12" << "30.00";
        QTest::newRow("percent") << "100" << "*" << "1.15" << "115.00";
        // An exact quotient keeps at least the two places of the dividend 7.50, hence 2.50 and not
        // 2.5.
        QTest::newRow("division exact") << "7.50" << "/" << "3" << "2.50";
        // A quotient that never ends is cut off after 18 places.
        QTest::newRow("division repeating") << "10" << "/" << "3" << "3.333333333333333333";
        // An exact quotient is not filled up to 18 places; it stops at the last digit it needs.
        QTest::newRow("division negative") << "-1" << "/" << "8" << "-0.125";
        // Dividing by zero gives 0 and raises no error, so callers that must tell the two apart
        // have to test the divisor first.
        QTest::newRow("division by zero") << "5" << "/" << "0" << "0";
    }
    void arithmetic()
    {
        QFETCH(QString, a);
        QFETCH(QString, op);
        QFETCH(QString, b);
        QFETCH(QString, expected);
        // parse() returns an optional that is dereferenced unchecked here, so each row must hold
        // numbers that parse.
        const Decimal x = *Decimal::parse(a), y = *Decimal::parse(b);
        Decimal r;
        if (op == "+") r = x + y;
        else if (op == "-") r = x - y;
        else if (op == "*") r = x * y;
        else r = x / y;
        QCOMPARE(r.toString(), expected);
    }

    void rounding_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("places");
        QTest::addColumn<QString>("rounded");
        QTest::addColumn<QString>("truncated");
        QTest::newRow("half up") << "2.345" << 2 << "2.35" << "2.34";
        // Halves move away from zero on both sides. Rounding them towards the larger number would
        // give -2.34, which is the truncated result.
        QTest::newRow("half away negative") << "-2.345" << 2 << "-2.35" << "-2.34";
        QTest::newRow("below half") << "2.3449" << 2 << "2.34" << "2.34";
        QTest::newRow("to integer") << "7.5" << 0 << "8" << "7";
        // The places asked for are an upper limit, so 1.2 is not padded to 1.20.
        QTest::newRow("fewer places unchanged") << "1.2" << 2 << "1.2" << "1.2";
    }
    void rounding()
    {
        QFETCH(QString, value);
        QFETCH(int, places);
        QFETCH(QString, rounded);
        QFETCH(QString, truncated);
        const Decimal d = *Decimal::parse(value);
        QCOMPARE(d.round(places).toString(), rounded);
        QCOMPARE(d.truncate(places).toString(), truncated);
    }

    void parsing()
    {
        QVERIFY(!Decimal::parse(u"").has_value());
        QVERIFY(!Decimal::parse(u"abc").has_value());
        QVERIFY(!Decimal::parse(u"1.2.3").has_value());
        // Exponent notation is refused, although it is valid for a double.
        QVERIFY(!Decimal::parse(u"1e3").has_value());
        // Outer blanks are dropped and toString() adds the zero before the point.
        QCOMPARE(Decimal::parse(u" -.5 ")->toString(), QString("-0.5"));
        QCOMPARE(Decimal::fromDouble(0.1).toString(), QString("0.1"));
        // The double nearest to 2.675 lies slightly below it, so rounding its exact binary value
        // would give 2.67. Expecting 2.68 requires fromDouble() to take the short decimal form
        // first.
        QCOMPARE(Decimal::fromDouble(2.675).round(2).toString(), QString("2.68"));
        // Equality goes by amount and ignores trailing zeros, unlike the text comparisons above.
        QVERIFY(*Decimal::parse(u"1.50") == *Decimal::parse(u"1.5"));
        QVERIFY(*Decimal::parse(u"-3") < Decimal(0));
    }

    void valuesKeepNullApartFromZeroAndEmpty()
    {
        rt::Value n, z(0), e(QString(""));
        QVERIFY(n.isNull());
        QVERIFY(!z.isNull());
        QVERIFY(!e.isNull());
        QVERIFY(n != z);
        QVERIFY(z != e);
        QCOMPARE(rt::Value(QString("12.5")).toDecimal().toString(), QString("12.5"));
        QCOMPARE(rt::Value(3.0).toString(), QString("3"));
        QCOMPARE(rt::Value(QDate(2026, 3, 9)).toString(), QString("2026-03-09"));
        // A conversion that fails gives null, not 0.
        QVERIFY(rt::Value(QString("x")).convertedTo(rt::Type::Int).isNull());
        // Null orders before 0, so it has a fixed place when values are sorted.
        QVERIFY(rt::Value::compare(rt::Value(), rt::Value(0)) < 0);
        // fromScaled(25, 1) is 2.5, so this compares an integer with a decimal by amount.
        QVERIFY(rt::Value::compare(rt::Value(2), rt::Value(Decimal::fromScaled(25, 1))) < 0);
    }
};

QTEST_GUILESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
