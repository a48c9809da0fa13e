/*
 * Runs the text services through tables of named cases, one table each for UTF-8 validity,
 * trimming, grapheme clusters and numeric first scalars. A case struct holds the input and the
 * expected answer, a parameterized fixture feeds it to a single TEST_P body, and the case's name
 * becomes the test's suffix. The byte-wise helpers and the UUID get plain tests at the end. The
 * cases share no state but the constant `kBlock`, so they can run in any order.
 */
#include "platform/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace platform {

namespace {

// 32 ASCII bytes.
const std::string kBlock = "0123456789abcdefghijklmnopqrstuv";

// One row of the validity table. GoogleTest builds the test's name from `name`, which therefore
// has to be unique within the table and made of letters and digits.
struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// `Utf8Case`. Without it a failure would show the struct as a dump of raw bytes.
void PrintTo(const Utf8Case& c, std::ostream* os) {
  *os << c.name;
}

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, WellFormedness) {
  EXPECT_EQ(isValidUtf8(GetParam().bytes), GetParam().valid);
}

// The explicit length 3 keeps the NUL in "a\0b"; a plain literal would end at "a". F4 8F BF BF is
// U+10FFFF, the last scalar, and F4 90 80 80 is one beyond it. With the 32-byte `kBlock`,
// `substr(1)` leaves 31 bytes, so the byte after it has index 31, the last in a block, while the
// byte after a whole `kBlock` has index 32, the first of the next. The three-byte sequence across
// blocks covers indexes 31 to 33. "\xFF" and "0123" are separate literals because a hex escape
// takes in all hex digits that follow.
INSTANTIATE_TEST_SUITE_P(
    All, Utf8Test,
    ::testing::Values(
        Utf8Case{"Empty", "", true}, Utf8Case{"Ascii", "1.4.0\n", true},
        Utf8Case{"EmbeddedNul", std::string("a\0b", 3), true},
        Utf8Case{"TwoThreeAndFourBytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8D\x8E", true},
        Utf8Case{"Noncharacter", "\xEF\xBF\xBF", true},
        Utf8Case{"HighestScalar", "\xF4\x8F\xBF\xBF", true},
        Utf8Case{"OverlongSlash", "\xC0\xAF", false},
        Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", false},
        Utf8Case{"Surrogate", "\xED\xA0\x80", false},
        Utf8Case{"BeyondTheLastScalar", "\xF4\x90\x80\x80", false},
        Utf8Case{"LoneContinuation", "a\x80", false},
        Utf8Case{"TruncatedAtTheEnd", "ok\xE2\x82", false},
        Utf8Case{"TruncatedInTheMiddle", "\xE2\x82x", false}, Utf8Case{"ByteFF", "\xFF", false},
        Utf8Case{"FiveByteForm", "\xF8\x88\x80\x80\x80", false},
        // ASCII is checked 32 bytes at a time: faults at and
        // across the edges of those blocks.
        Utf8Case{"InvalidAfterWholeBlocks", kBlock + kBlock + "\xFF" + "0123", false},
        Utf8Case{"InvalidLastInABlock", kBlock.substr(1) + "\x80" + kBlock, false},
        Utf8Case{"InvalidFirstInABlock", kBlock + "\x80" + kBlock.substr(1), false},
        Utf8Case{"SequenceAcrossBlocks", kBlock.substr(1) + "\xE2\x82\xAC" + kBlock, true},
        Utf8Case{"TruncatedAfterABlock", kBlock + "\xE2\x82", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct TrimCase {
  const char* name;
  std::string text;
  std::string whitespaces;             // trimWhitespaces
  std::string whitespacesAndNewlines;  // trimWhitespacesAndNewlines
};

void PrintTo(const TrimCase& c, std::ostream* os) {
  *os << c.name;
}

class TrimTest : public ::testing::TestWithParam<TrimCase> {};

// Both functions get the same input, so a row also shows where they differ: only line breaks, and
// the blanks behind them, may set the two results apart.
TEST_P(TrimTest, BothSets) {
  EXPECT_EQ(trimWhitespaces(GetParam().text), GetParam().whitespaces);
  EXPECT_EQ(trimWhitespacesAndNewlines(GetParam().text), GetParam().whitespacesAndNewlines);
}

// Trimming stops at the first character outside the set. For " \n \r\n " the whitespace set
// removes one space at each end and halts at the line breaks, so the space between them survives;
// the wider set removes everything. Invalid input keeps even its outer spaces, since it comes back
// whole.
INSTANTIATE_TEST_SUITE_P(
    All, TrimTest,
    ::testing::Values(
        TrimCase{"Nothing", "", "", ""},
        TrimCase{"NothingToTrim", "10.0.0.5", "10.0.0.5", "10.0.0.5"},
        TrimCase{"SpacesAndTabs", " \t 10.0.0.5 \t\t", "10.0.0.5", "10.0.0.5"},
        TrimCase{"InnerSpacesStay", "  2.0 beta  ", "2.0 beta", "2.0 beta"},
        TrimCase{"OnlyBlanks", " \t \t", "", ""},
        // No-break space, ogham space mark, figure space, narrow no-break
        // space, ideographic space: all general category Zs.
        TrimCase{"OtherSpaceSeparators", "\u00A0\u1680\u2007host\u202F\u3000", "host", "host"},
        TrimCase{"TrailingLineFeed", "1.4.0\n", "1.4.0\n", "1.4.0"},
        TrimCase{"CarriageReturnLineFeed", " 1.4.0\r\n", "1.4.0\r\n", "1.4.0"},
        TrimCase{"LineBreakBehindSpaces", "\n  x  \n", "\n  x  \n", "x"},
        TrimCase{"VerticalTabAndFormFeed", "\vx\f", "\vx\f", "x"},
        TrimCase{"NextLineAndSeparators", "\u0085\u2028x\u2029", "\u0085\u2028x\u2029", "x"},
        TrimCase{"InnerLineBreakStays", "1.4.0\nbuild 5\n", "1.4.0\nbuild 5\n", "1.4.0\nbuild 5"},
        TrimCase{"OnlyLineBreaksAndSpaces", " \n \r\n ", "\n \r\n", ""},
        // Two-, three- and four-byte characters at the end, stepped back over.
        TrimCase{"WideCharactersAtTheEnd", "\u00A0x\U0001F600\u00A0\u3000", "x\U0001F600",
                 "x\U0001F600"},
        // Zero-width space (Cf) and the byte order mark are not whitespace.
        TrimCase{"FormatCharactersStay", "\u200Bx\uFEFF", "\u200Bx\uFEFF", "\u200Bx\uFEFF"},
        TrimCase{"InvalidUtf8Unchanged", " \xFF ", " \xFF ", " \xFF "}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClusterCase {
  const char* name;
  std::string text;
  std::vector<std::string> clusters;
};

void PrintTo(const ClusterCase& c, std::ostream* os) {
  *os << c.name;
}

class ClusterTest : public ::testing::TestWithParam<ClusterCase> {};

TEST_P(ClusterTest, ExtendedGraphemeClusters) {
  EXPECT_EQ(graphemeClusters(GetParam().text), GetParam().clusters);
}

// Clusters must join to the input again, except for invalid UTF-8, which gives an empty list even
// though "1." before the bad byte is fine. CR LF is one cluster but LF CR is two, so "\r\r\n\n\r"
// gives four. "\x01" and "a" are separate literals because the escape would otherwise read as
// \x01a; \U takes exactly eight digits, so the 1 after the flag is a character of its own.
INSTANTIATE_TEST_SUITE_P(
    All, ClusterTest,
    ::testing::Values(
        ClusterCase{"Empty", "", {}}, ClusterCase{"Ascii", "1.2", {"1", ".", "2"}},
        ClusterCase{"CarriageReturnLineFeedIsOne", "1\r\n2", {"1", "\r\n", "2"}},
        ClusterCase{"LineFeedCarriageReturnIsTwo", "\n\r", {"\n", "\r"}},
        ClusterCase{"CarriageReturnsAndLineFeeds", "\r\r\n\n\r", {"\r", "\r\n", "\n", "\r"}},
        ClusterCase{"ControlsStandAlone",
                    "\t\x01"
                    "a",
                    {"\t", "\x01", "a"}},
        // ASCII is split without ICU: a mark after a long ASCII run still joins.
        ClusterCase{"MarkAfterAsciiBlockJoins", kBlock + "e\u0301",
                    [] {
                      // Expects 33 clusters: the 32 bytes of `kBlock` one by one, then "e" with
                      // its mark. The "e" is itself ASCII, so a split that closes it before
                      // looking at the next byte would give 34.
                      std::vector<std::string> clusters;
                      for (char c : kBlock) clusters.push_back(std::string(1, c));
                      clusters.push_back("e\u0301");
                      return clusters;
                    }()},
        ClusterCase{"CombiningMarkJoinsItsBase", "2\u0301.3", {"2\u0301", ".", "3"}},
        ClusterCase{"FlagIsOne", "\U0001F1E9\U0001F1EA1", {"\U0001F1E9\U0001F1EA", "1"}},
        ClusterCase{"ZeroWidthJoinerSequenceIsOne",
                    "\U0001F469\u200D\U0001F4BB",
                    {"\U0001F469\u200D\U0001F4BB"}},
        ClusterCase{"HangulSyllableFromJamo", "\u1100\u1161\u11A8", {"\u1100\u1161\u11A8"}},
        ClusterCase{"InvalidUtf8GivesNone", "1.\xFF", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumericCase {
  const char* name;
  std::string text;
  bool numeric;
};

void PrintTo(const NumericCase& c, std::ostream* os) {
  *os << c.name;
}

class NumericTest : public ::testing::TestWithParam<NumericCase> {};

TEST_P(NumericTest, FirstScalarsNumericType) {
  EXPECT_EQ(startsWithNumericScalar(GetParam().text), GetParam().numeric);
}

INSTANTIATE_TEST_SUITE_P(All, NumericTest,
                         ::testing::Values(NumericCase{"AsciiDigit", "7", true},
                                           NumericCase{"ArabicIndicDigitIsDecimal", "\u0663", true},
                                           NumericCase{"FullwidthDigitIsDecimal", "\uFF15", true},
                                           NumericCase{"SuperscriptTwoIsDigit", "\u00B2", true},
                                           NumericCase{"VulgarHalfIsNumeric", "\u00BD", true},
                                           NumericCase{"RomanTwelveIsNumeric", "\u216B", true},
                                           NumericCase{"HanOneIsNumeric", "\u4E00", true},
                                           NumericCase{"DigitWithCombiningMark", "2\u0301", true},
                                           NumericCase{"CombiningMarkFirst", "\u03012", false},
                                           NumericCase{"Letter", "v", false},
                                           NumericCase{"FullStop", ".", false},
                                           NumericCase{"Empty", "", false},
                                           NumericCase{"InvalidUtf8", "\xFF", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two capital letters with diaeresis are bytes above 0x7F in UTF-8, outside 'A' to 'Z', so
// they must come back as capitals.
TEST(TextTest, AsciiLowercaseLeavesOtherBytesAlone) {
  EXPECT_EQ(asciiLowercase("9F2C-ABZ az \u00C4\u00D6"), "9f2c-abz az \u00C4\u00D6");
}

// Only the three padding bytes go, and only at the ends; a line break or a
// no-break space stays.
TEST(TextTest, AsciiBlanksTrimmedAtTheEndsOnly) {
  EXPECT_EQ(trimAsciiBlanks(" \tstate = running\r"), "state = running");
  // The line feeds are not in the set, so they also shield the spaces next to them.
  EXPECT_EQ(trimAsciiBlanks("\n x \n"), "\n x \n");
  EXPECT_EQ(trimAsciiBlanks("\u00A0x\u00A0"), "\u00A0x\u00A0");
  // With nothing but blanks there is no first byte to keep, and the function has to answer before
  // it calls `substr` with npos, which would throw.
  EXPECT_EQ(trimAsciiBlanks(" \t\r "), "");
  EXPECT_EQ(trimAsciiBlanks(""), "");
}

TEST(TextTest, UuidIsCanonicalRandomAndNewEachTime) {
  // MatchesRegex has to match the whole string, which fixes the length: 32 hex digits and 4
  // hyphens make 36. The 4 is the version of a random UUID, and 8, 9, A or B are the digits whose
  // top two bits are the variant 10.
  const auto canonical = ::testing::MatchesRegex(
      "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::string first = newUuidString();
  std::string second = newUuidString();
  EXPECT_THAT(first, canonical);
  EXPECT_THAT(second, canonical);
  // Two version 4 UUIDs differ in 122 random bits, so a chance match is no practical cause of
  // failure here.
  EXPECT_NE(first, second);
}

}  // namespace

}  // namespace platform
