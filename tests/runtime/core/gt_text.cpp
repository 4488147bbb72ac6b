// Texts cut to a column's length in characters, never through a surrogate
// pair, and cleared of control characters.

#include "runtime/core/text.h"

#include <gtest/gtest.h>

namespace {

// The text has size 2 in UTF-16 units but counts as one character, so the cases that contain it
// tell a limit in characters from a limit in units.
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");   // one character, two UTF-16 units

// chars is the limit: -1 means no limit, while 0 is a real limit that leaves an empty text.
struct Cut {
    const char* name;
    QString text;
    int chars;
    QString expected;
};

TEST(Text, CutsAtCharactersNeverThroughAPair)
{
    const Cut cases[] = {
        {"shorter", "abc", 5, "abc"},
        {"exact", "abcde", 5, "abcde"},
        {"longer", "abcdef", 5, "abcde"},
        {"no limit", "abcdef", -1, "abcdef"},
        {"zero", "abc", 0, ""},
        {"emoji inside the cut counts one", "ab" + kEmoji + "cd", 4, "ab" + kEmoji + "c"},
        {"emoji at the cut is kept whole", "abc" + kEmoji + "d", 4, "abc" + kEmoji},
        {"emoji just past the cut is left out", "abcd" + kEmoji, 4, "abcd"},
        {"only emojis", kEmoji + kEmoji + kEmoji, 2, kEmoji + kEmoji},
        {"accents are one unit", QString::fromUtf8("ñáéíó"), 3, QString::fromUtf8("ñáé")},
        {"a lone high surrogate counts one", QString("ab") + QChar(0xD83D), 2, "ab"},
    };
    // rt::cutText must drop a character whole: "abcd" plus the emoji at limit 4 ends before the
    // pair, not inside it.
    for (const Cut& c : cases) {
        const QString got = rt::cutText(c.text, c.chars);
        EXPECT_EQ(got, c.expected) << c.name;
        // Half a pair at the end would show as a trailing high surrogate. The isEmpty() test comes
        // first because back() needs a non-empty string, and the "zero" case returns an empty one.
        EXPECT_FALSE(!got.isEmpty() && got.back().isHighSurrogate()) << c.name;
        // The bound is in characters: "abc" plus the emoji has size 5 but passes a limit of 4. The
        // case with -1 is left out, as no length is that small.
        if (c.chars >= 0) EXPECT_LE(rt::textLength(got), c.chars) << c.name;
    }
}

TEST(Text, CountsCharactersAsTheServerDoes)
{
    EXPECT_EQ(rt::textLength(""), 0);
    EXPECT_EQ(rt::textLength("abc"), 3);
    EXPECT_EQ(rt::textLength("a" + kEmoji), 2);
    // Forty emojis take 80 units, so counting units would give 80 here.
    EXPECT_EQ(rt::textLength(kEmoji.repeated(40)), 40);
}

TEST(Text, RemovesControlsButTheTab)
{
    // The NUL is joined on as a QChar because a QString built from a C string would end at it.
    EXPECT_EQ(rt::withoutControls(QString("a") + QChar(0) + "b"), "ab");
    EXPECT_EQ(rt::withoutControls("a\tb"), "a\tb");
    EXPECT_EQ(rt::withoutControls("a\r\nb\x1f"), "ab");
    EXPECT_EQ(rt::withoutControls(QString::fromUtf8("piña")), QString::fromUtf8("piña"));
    // Controls go before the cut. Cutting "a", NUL, "bcd" to 2 first would spend one place on the
    // NUL and leave only "a".
    EXPECT_EQ(rt::fitText(QString("a") + QChar(0) + "bcd", 2), "ab");
}

// cursor counts UTF-16 units and chars counts characters: the emoji plus "abX" puts the cursor at
// 5, and dropping the X leaves it at 4.
struct Typed {
    const char* name;
    QString text;     // after the key or the paste
    int cursor;       // after it
    int chars;
    QString expected;
    int expectedCursor;
};

TEST(Text, FitsWhatIsTypedAsAnEditsLimitWould)
{
    const QString nul(QChar(0));
    const Typed cases[] = {
        {"room left", "abc", 3, 5, "abc", 3},
        {"a key into a full edit changes nothing", "abXcd", 3, 4, "abcd", 2},
        {"a paste keeps its start", "aXYZb", 4, 3, "aXb", 2},
        {"an emoji typed into a full edit goes whole", "ab" + kEmoji + "c", 4, 3, "abc", 2},
        {"an emoji in the text stays whole", kEmoji + "abX", 5, 3, kEmoji + "ab", 4},
        {"a paste of emojis keeps whole ones", "a" + kEmoji + kEmoji + kEmoji, 7, 3, "a" + kEmoji + kEmoji, 5},
        {"NUL typed goes, the cursor with it", "a" + nul + "b", 2, -1, "ab", 1},
        {"controls pasted go before the cut", "a\r\nbcd", 6, 3, "abc", 3},
        {"tab stays", "a\tb", 3, -1, "a\tb", 3},
        {"text set with the cursor at its start", "abcdef", 0, 4, "abcd", 0},
    };
    // What exceeds the limit is taken from just before the cursor: "aXYZb" with cursor 4 and limit
    // 3 loses "YZ" and the cursor moves to 2. With the cursor at 0 nothing stands before it, so
    // the end is cut instead.
    for (const Typed& c : cases) {
        // fitTyped changes text and cursor in place, so it works on copies of the constant case.
        QString text = c.text;
        int cursor = c.cursor;
        rt::fitTyped(text, cursor, c.chars);
        EXPECT_EQ(text, c.expected) << c.name;
        EXPECT_EQ(cursor, c.expectedCursor) << c.name;
    }
}

} // namespace
