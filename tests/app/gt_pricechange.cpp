// The price-change rules as one table: a product's stored figures and a
// supplier's price (per unit or per box) through the unit cost and the
// proposal of each caller (threshold, lists repriced), against what the
// change row stores.

#include "app/pricechange.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <cctype>
#include <string>

using app::pricechange::Lists;
using app::pricechange::Product;
using app::pricechange::Proposed;
using rt::Decimal;
using rt::Value;

namespace {

Value dec(const char* text) { return text ? Value(*Decimal::parse(QString::fromLatin1(text))) : Value(); }

enum class Caller { Purchase, Sheet, Typed };

struct Case {
    const char* name;
    Caller caller;
    const char* cost;                 // the product's cost (nullptr: empty)
    const char* prices[4];            // nullptr: empty
    const char* percentages[4];       // nullptr: empty
    int flags[4];                     // TILDE1..4 (the purchase only)
    const char* price;                // the supplier's (or typed) price
    int perBox;                       // 1: a box's price
    const char* units;                // units per box (nullptr: empty)
    // What the change row stores: "cost|p1|p2|p3|p4" ("-" for empty), or
    // "no" / "out of range".
    const char* expected;
};

#define P4(a, b, c, d) {a, b, c, d}
const Case kCases[] = {
    // Thresholds: not above 0.5 / 0.9 proposes nothing, just above does.
    {"purchase at 0.50", Caller::Purchase, "10.00", P4("12.50", "12.00", "13.00", "13.50"), P4("25", "20", "30", "35"),
     {1, 1, 1, 1}, "10.50", 0, nullptr, "no"},
    {"purchase at 0.51", Caller::Purchase, "10.00", P4("12.50", "12.00", "13.00", "13.50"), P4("25", "20", "30", "35"),
     {1, 1, 1, 1}, "10.51", 0, nullptr, "10.51|13.14|12.61|13.66|14.19"},
    {"purchase a fall", Caller::Purchase, "10.00", P4("12.50", "12.00", "13.00", "13.50"), P4("25", "20", "30", "35"),
     {1, 1, 1, 1}, "7.00", 0, nullptr, "7.00|8.75|8.40|9.10|9.45"},
    {"sheet at 0.90", Caller::Sheet, "9.10", P4("11.00", "11.00", "11.00", "11.00"), P4("10", "10", "10", "10"),
     {0, 0, 0, 0}, "120", 1, "12", "no"},
    {"sheet at 0.91", Caller::Sheet, "9.09", P4("11.00", "11.00", "11.00", "11.00"), P4("10", "10", "10", "10"),
     {0, 0, 0, 0}, "120", 1, "12", "10.00|11.00|11.00|11.00|11.00"},
    // Lists: the purchase reprices the flagged ones only; the others all four.
    {"purchase, lists 2 and 4 unflagged", Caller::Purchase, "10.00", P4("12.50", "14.00", "13.00", "13.50"),
     P4("25", "20", "30", "35"), {1, 0, 1, 2}, "12.35", 0, nullptr, "12.35|15.44|14.00|16.06|13.50"},
    {"sheet, every list", Caller::Sheet, "10.00", P4("12.50", "14.00", "13.00", "13.50"), P4("25", "20", "30", "35"),
     {0, 0, 0, 0}, "12.35", 0, nullptr, "12.35|15.44|14.82|16.06|16.67"},
    // An empty percentage keeps the stored price; an empty price stays empty.
    {"empty percentage", Caller::Typed, "10.00", P4("12.50", "14.00", "3.90", "13.50"), P4("25", "20", nullptr, "35"),
     {0, 0, 0, 0}, "12", 0, nullptr, "12.00|15.00|14.40|3.90|16.20"},
    {"empty fourth price and percentage", Caller::Purchase, "10.00", P4("12.50", "14.00", "13.00", nullptr),
     P4("25", "20", "30", nullptr), {1, 1, 1, 1}, "12", 0, nullptr, "12.00|15.00|14.40|15.60|-"},
    // An empty cost: no threshold to pass; the cost entry proposes anyway.
    {"purchase, empty cost", Caller::Purchase, nullptr, P4("12.50", "14.00", "13.00", "13.50"),
     P4("25", "20", "30", "35"), {1, 1, 1, 1}, "12", 0, nullptr, "no"},
    {"typed, empty cost", Caller::Typed, nullptr, P4("12.50", "14.00", "13.00", "13.50"), P4("25", "20", "30", "35"),
     {0, 0, 0, 0}, "12", 0, nullptr, "12.00|15.00|14.40|15.60|16.20"},
    // Rounding at .005, half away from zero, in what is stored.
    {"rounding at .005", Caller::Typed, "10.00", P4("1", "1", "1", "1"), P4("50", "0", "-50", "10"), {0, 0, 0, 0},
     "0.01", 0, nullptr, "0.01|0.02|0.01|0.01|0.01"},
    {"a unit cost at .005", Caller::Sheet, "1.00", P4("1", "1", "1", "1"), P4("0", "0", "0", "0"), {0, 0, 0, 0},
     "24.06", 1, "12", "2.01|2.01|2.01|2.01|2.01"},
    // Per box: the price over the units per box; no units, no unit cost.
    {"per box of 3", Caller::Sheet, "1.00", P4("1", "1", "1", "1"), P4("0", "0", "0", "0"), {0, 0, 0, 0}, "10", 1, "3",
     "3.33|3.33|3.33|3.33|3.33"},
    {"per box without units", Caller::Sheet, "1.00", P4("1", "1", "1", "1"), P4("0", "0", "0", "0"), {0, 0, 0, 0},
     "10", 1, "0", "no"},
    {"per-box flag 2 is per unit", Caller::Sheet, "1.00", P4("1", "1", "1", "1"), P4("0", "0", "0", "0"),
     {0, 0, 0, 0}, "10.004", 2, "3", "10.00|10.00|10.00|10.00|10.00"},
    // Below 0 proposes nothing.
    {"typed below 0", Caller::Typed, "10.00", P4("1", "1", "1", "1"), P4("0", "0", "0", "0"), {0, 0, 0, 0}, "-5", 0,
     nullptr, "no"},
    // The range of the stored columns: the cost, or a price derived from it.
    {"derived price at the limit", Caller::Typed, "10.00", P4("1", "1", "1", "1"), P4("0", "0", "0", "0"),
     {0, 0, 0, 0}, "9999999999999999.99", 0, nullptr,
     "9999999999999999.99|9999999999999999.99|9999999999999999.99|9999999999999999.99|9999999999999999.99"},
    {"derived price just past the limit", Caller::Sheet, "10.00", P4("1", "1", "1", "1"), P4("0", "0", "0", "15"),
     {0, 0, 0, 0}, "9000000000000000", 0, nullptr, "out of range"},
    {"cost past the limit", Caller::Typed, "10.00", P4("1", "1", "1", "1"), P4("0", "0", "0", "0"), {0, 0, 0, 0},
     "99999999999999999999", 0, nullptr, "out of range"},
    {"a purchase past the limit", Caller::Purchase, "10.00", P4("1", "1", "1", "1"), P4("0", "0", "0", "0"),
     {1, 1, 1, 1}, "10000000000000000", 0, nullptr, "out of range"},
};

class PriceChangeRules : public testing::TestWithParam<Case> {};

QString storedText(const Value& v)
{
    const Value s = app::pricechange::stored(v);
    return s.isNull() ? QStringLiteral("-") : s.toDecimal().normalized().toString();
}

// The expected "a|b|..." with each amount in its shortest form.
QString normalizedText(const char* expected)
{
    QStringList parts = QString::fromLatin1(expected).split(u'|');
    for (QString& p : parts)
        if (const std::optional<Decimal> d = Decimal::parse(p)) p = d->normalized().toString();
    return parts.join(u'|');
}

TEST_P(PriceChangeRules, StoresWhatTheRulesGive)
{
    const Case& c = GetParam();
    Product p;
    p.id = 7;
    p.cost = dec(c.cost);
    Value flags[4];
    for (int n = 0; n < 4; ++n) {
        p.price[n] = dec(c.prices[n]);
        p.percentage[n] = dec(c.percentages[n]);
        flags[n] = Value(c.flags[n]);
    }
    const Decimal price = *Decimal::parse(QString::fromLatin1(c.price));
    std::optional<Decimal> cost = price;
    std::optional<Decimal> threshold;
    Lists lists;
    switch (c.caller) {
    case Caller::Purchase:
        threshold = app::pricechange::purchaseThreshold();
        lists = Lists::flagged(flags);
        break;
    case Caller::Sheet:
        threshold = app::pricechange::sheetThreshold();
        cost = app::pricechange::unitCost(price, Value(c.perBox), c.units ? dec(c.units) : Value());
        break;
    case Caller::Typed: break;
    }
    QString got = QStringLiteral("no");
    if (cost) {
        const Proposed r = app::pricechange::propose(p, *cost, threshold, lists);
        if (r.kind == Proposed::OutOfRange) got = QStringLiteral("out of range");
        if (r) {
            const app::pricechange::Change row = app::pricechange::changeOf(r.change, QDate(2026, 1, 2), 1);
            QStringList parts{storedText(row.cost)};
            for (const Value& v : row.price) parts << storedText(v);
            got = parts.join(u'|');
            EXPECT_EQ(storedText(row.costBefore), c.cost ? normalizedText(c.cost) : QStringLiteral("-"));
        }
    }
    EXPECT_EQ(got.toStdString(), normalizedText(c.expected).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Cases, PriceChangeRules, testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(PriceChangeRules, UnroundedPricesForTheScreen)
{
    // The cost entry shows 10.01 at 35 % as 13.5135; what is stored is 13.51.
    const Value price = app::pricechange::listPrice(dec("10.01"), dec("35"), dec("1"));
    EXPECT_EQ(price.toDecimal().normalized().toString(), QStringLiteral("13.5135"));
    EXPECT_EQ(storedText(price), QStringLiteral("13.51"));
    // An empty cost keeps the stored price.
    EXPECT_EQ(app::pricechange::listPrice(Value(), dec("35"), dec("4.20")), dec("4.20"));
    // A huge floating percentage gives no stored price rather than an overflow.
    EXPECT_FALSE(app::pricechange::fits(app::pricechange::listPrice(dec("10"), Value(1e300), dec("1"))));
}

TEST(PriceChangeRules, LoadsKeepOnePerSupplier)
{
    app::pricechange::Loads loads;
    loads.record({1, 10, 2, 0});
    loads.record({2, 5, 1, 0});
    loads.record({1, 12, 3, 0});
    ASSERT_EQ(loads.all().size(), 2);
    EXPECT_EQ(loads.all()[0].supplier, 1);
    EXPECT_EQ(loads.all()[0].rows, 12);
    EXPECT_EQ(loads.all()[0].changes, 3);
    EXPECT_EQ(loads.all()[1].supplier, 2);
}

} // namespace
