// Stock in boxes and loose units: the entry forms' text and the stock
// journal's, for a table of stocks and units per box.

#include "app/stockunits.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    long long stock;
    long long perBox;
    const char* form;      // app::stockText
    const char* journal;   // app::signedBoxesUnitsText
};

const Case kCases[] = {
    {"30/12", 30, 12, "(2-6)", "2-6"},
    {"24/12", 24, 12, "(2-0)", "2-0"},
    {"12/12", 12, 12, "(1-0)", "1-0"},
    {"5/12", 5, 12, "(0-5)", "0-5"},
    {"0/12", 0, 12, "(0-0)", "0-0"},
    {"0/0", 0, 0, "(1-0)", ""},
    {"7/1", 7, 1, "(7-0)", "7-0"},
    {"1/1", 1, 1, "(1-0)", "1-0"},
    {"-4/12", -4, 12, "(0--4)", "-0-4"},
    {"-4/0", -4, 0, "(0--4)", ""},
    {"-10/12", -10, 12, "(0--10)", "-0-10"},
    {"5/0: no split", 5, 0, "", ""},
    {"12/0", 12, 0, "", ""},
    {"-3/-3", -3, -3, "(1-0)", ""},
    {"40000/12", 40000, 12, "(3333-4)", "3333-4"},
};

} // namespace

TEST(StockUnits, FormAndJournalTexts)
{
    for (const Case& c : kCases) {
        EXPECT_EQ(app::stockText(c.stock, c.perBox).toStdString(), c.form) << c.name;
        EXPECT_EQ(app::signedBoxesUnitsText(c.stock, c.perBox).toStdString(), c.journal) << c.name;
    }
}
