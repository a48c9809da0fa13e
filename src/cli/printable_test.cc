/*
 * Runs a table of texts through printable() and compares each result with the exact output
 * expected. The cases cover what is kept, what is escaped by name or number, and bytes that form
 * no UTF-8.
 */
#include "cli/printable.h"

#include <gtest/gtest.h>

#include <ostream>

namespace cli {

namespace {

struct PrintableCase {
  const char* name;
  // A std::string can hold a zero byte, which the NulAndDelete case needs; it gives the length 4,
  // as a plain literal would end at the zero.
  std::string text;
  std::string printed;
};

void PrintTo(const PrintableCase& c, std::ostream* os) {
  *os << c.name;
}

class PrintableTest : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableTest, EscapesWhatATerminalWouldActOn) {
  EXPECT_EQ(printable(GetParam().text), GetParam().printed);
}

// Some literals are split because a \x escape takes in all hex digits that follow: "\x9b" and "1m"
// in one piece would read as \x9b1.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableTest,
    ::testing::Values(
        PrintableCase{"PlainAddress", "10.0.0.5", "10.0.0.5"},
        PrintableCase{"HostNameWithSpace", "mac mini.local", "mac mini.local"},
        PrintableCase{"NamedControls", "a\nb\rc\td\ae\bf\vg\fh", R"(a\nb\rc\td\ae\bf\vg\fh)"},
        PrintableCase{"EscapeSequence", "\x1b[2J\x1b]0;title\x07", R"(\x1B[2J\x1B]0;title\a)"},
        PrintableCase{"NulAndDelete", std::string("a\0b\x7f", 4), R"(a\x00b\x7F)"},
        PrintableCase{"C1Controls",
                      "\xc2\x80x\xc2\x9b"
                      "1m\xc2\x9f",
                      R"(\u0080x\u009B1m\u009F)"},
        PrintableCase{"LettersBeyondAscii", "h\xc3\xb6st-\xe6\x97\xa5\xf0\x9f\x96\xa5",
                      "h\xc3\xb6st-\xe6\x97\xa5\xf0\x9f\x96\xa5"},
        PrintableCase{"NoBreakSpaceKept",
                      "a\xc2\xa0"
                      "b",
                      "a\xc2\xa0"
                      "b"},
        PrintableCase{"Backslash", R"(a\nb)", R"(a\\nb)"},
        PrintableCase{"NotUtf8", "a\xff\xc2", R"(a\xFF\xC2)"},
        PrintableCase{"OverlongSlash", "\xc0\xaf", R"(\xC0\xAF)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace cli
