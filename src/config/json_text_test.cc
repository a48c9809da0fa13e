// Reading and writing configuration JSON without changing any value.
#include "config/json_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "support/test_env.h"

namespace {

using config::JsonReadStatus;
using config::JsonValue;

// Sends text through the reader and then the writer. A failed expectation does not stop the test,
// so after a failed read the default null value is written. "(not written)" is not JSON, so it
// cannot equal an expected text and shows plainly in the failure message.
std::string writtenText(const std::string& text) {
  config::JsonReadResult read = config::readJsonText(text);
  EXPECT_EQ(read.status, JsonReadStatus::Read) << text;
  return config::writeJsonText(read.value).value_or("(not written)");
}

// `levels` arrays, each holding the next.
JsonValue nestedArrays(size_t levels) {
  // The innermost empty array is already the first level, so the loop starts at 1: three levels
  // take two passes and give [[[]]].
  JsonValue value = JsonValue::array();
  for (size_t i = 1; i < levels; ++i) {
    JsonValue outer = JsonValue::array();
    // Moving hands the finished tree over whole. Copying would duplicate it at every level and
    // recurse through its full depth. `value` may be left in any state here because the next line
    // replaces it.
    outer.append(std::move(value));
    value = std::move(outer);
  }
  return value;
}

// 2^1024 - 2^970: the least number that a double cannot hold, since it rounds
// to infinity.
const std::string kOverflowBound =
    "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179775"
    "8720709633028641669288791094655554785194040263065748867150582068190890200070838367627385484581"
    "7711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699"
    "508093042880177904174497792";

// The text is a std::string because some cases contain zero bytes, at which a C string would end,
// and others are put together at run time.
struct StatusCase {
  const char* name;
  std::string text;
  JsonReadStatus status;
};

// GoogleTest finds this through argument-dependent lookup and prints a case by its name, which
// keeps control characters and invalid UTF-8 out of the test output.
void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ReadStatusTest, WhatTheReaderMakesOfTheText) {
  // Only the status is compared, so a case here says nothing about the value that was read.
  EXPECT_EQ(config::readJsonText(GetParam().text).status, GetParam().status);
}

// Each name becomes part of a test name, so it must be unique and hold only letters, digits or
// underscores. The last cases close in on kOverflowBound, which has 309 digits and ends in 2. Its
// first 308 digits and a "1" make the bound minus one, still held. "0.0", the same digits, fifty
// nines and e310 stay below the bound by less than one part in its last digit, so every digit
// counts. With the point after the first digit, e308 and a far "1", the number lies just above the
// bound and is refused.
INSTANTIATE_TEST_SUITE_P(
    All, ReadStatusTest,
    ::testing::Values(
        StatusCase{"EmptyObject", "{}", JsonReadStatus::Read},
        StatusCase{"Scalar", "42", JsonReadStatus::Read},
        StatusCase{"SpacesAround", " \n\t{}\r\n ", JsonReadStatus::Read},
        StatusCase{"Empty", "", JsonReadStatus::NotJson},
        StatusCase{"ByteOrderMark", "\xEF\xBB\xBF{}", JsonReadStatus::Read},
        StatusCase{"ByteOrderMarkThenSpaces", "\xEF\xBB\xBF \n{}", JsonReadStatus::Read},
        StatusCase{"TwoByteOrderMarks", "\xEF\xBB\xBF\xEF\xBB\xBF{}", JsonReadStatus::NotJson},
        StatusCase{"ByteOrderMarkAfterSpace", " \xEF\xBB\xBF{}", JsonReadStatus::NotJson},
        StatusCase{"ByteOrderMarkAlone", "\xEF\xBB\xBF", JsonReadStatus::NotJson},
        StatusCase{"ByteOrderMarkAtTheEnd", "{}\xEF\xBB\xBF", JsonReadStatus::NotJson},
        StatusCase{"Utf16WithoutAMark", std::string("{\0}\0", 4), JsonReadStatus::NotJson},
        StatusCase{"Utf16LittleEndianMark", std::string("\xFF\xFE{\0}\0", 6),
                   JsonReadStatus::NotJson},
        StatusCase{"TrailingComma", R"({"a": 1,})", JsonReadStatus::NotJson},
        StatusCase{"SecondValue", "{} {}", JsonReadStatus::NotJson},
        StatusCase{"Comment", "// settings\n{}", JsonReadStatus::NotJson},
        StatusCase{"SingleQuotes", "{'a': 1}", JsonReadStatus::NotJson},
        StatusCase{"NotANumber", R"({"a": NaN})", JsonReadStatus::NotJson},
        StatusCase{"LeadingZero", "[01]", JsonReadStatus::NotJson},
        StatusCase{"LonePlusSign", "[+1]", JsonReadStatus::NotJson},
        StatusCase{"MinusAlone", "[-]", JsonReadStatus::NotJson},
        StatusCase{"NoDigitAfterPoint", "[1.]", JsonReadStatus::NotJson},
        StatusCase{"NoDigitBeforePoint", "[.5]", JsonReadStatus::NotJson},
        StatusCase{"NoDigitInExponent", "[1e+]", JsonReadStatus::NotJson},
        StatusCase{"TrailingCommaInArray", "[1,]", JsonReadStatus::NotJson},
        StatusCase{"MissingComma", "[1 2]", JsonReadStatus::NotJson},
        StatusCase{"MissingColon", R"({"a" 1})", JsonReadStatus::NotJson},
        StatusCase{"MissingValue", R"({"a":})", JsonReadStatus::NotJson},
        StatusCase{"NameNotAString", "{1: 2}", JsonReadStatus::NotJson},
        StatusCase{"ExtraCloser", R"({"a": 1}})", JsonReadStatus::NotJson},
        StatusCase{"WrongCloser", "[1}", JsonReadStatus::NotJson},
        StatusCase{"Unclosed", R"({"a": [1)", JsonReadStatus::NotJson},
        StatusCase{"UnclosedString", R"(["abc)", JsonReadStatus::NotJson},
        StatusCase{"CutLiteral", "[tru]", JsonReadStatus::NotJson},
        StatusCase{"LiteralWithTail", "[nulls]", JsonReadStatus::NotJson},
        StatusCase{"UnknownEscape", R"(["\x"])", JsonReadStatus::NotJson},
        StatusCase{"ShortUnicodeEscape", R"(["\u12G4"])", JsonReadStatus::NotJson},
        StatusCase{"RawTabInAString", "[\"a\tb\"]", JsonReadStatus::NotJson},
        StatusCase{"FormFeedBetweenValues", "\f[]", JsonReadStatus::NotJson},
        StatusCase{"EveryEscape", R"(["\"\\\/\b\f\n\r\t\u0041\ud83c\udf4e"])",
                   JsonReadStatus::Read},
        StatusCase{"LoneHighSurrogateEscape", R"({"a": "\ud800", "b": 1})", JsonReadStatus::Read},
        StatusCase{"LoneLowSurrogateEscape", R"(["x\uDC00"])", JsonReadStatus::Read},
        StatusCase{"HighSurrogateBeforeAnotherEscape", R"(["\ud800\u0041"])", JsonReadStatus::Read},
        StatusCase{"HighSurrogateBeforeABrokenEscape", R"(["\ud800\u00G1"])",
                   JsonReadStatus::NotJson},
        StatusCase{"LoneSurrogateInAName", R"({"\ud800": 1})", JsonReadStatus::BeyondLimits},
        StatusCase{"InvalidUtf8InAString", "{\"a\": \"\xC3\x28\"}", JsonReadStatus::NotJson},
        StatusCase{"InvalidUtf8InAName", "{\"\xFF\": 1}", JsonReadStatus::NotJson},
        StatusCase{"EncodedSurrogate", "{\"a\": \"\xED\xA0\x80\"}", JsonReadStatus::NotJson},
        StatusCase{"NumberBeyondDouble", R"({"a": 1E400})", JsonReadStatus::BeyondLimits},
        StatusCase{"NegativeNumberBeyondDouble", R"([-2e308])", JsonReadStatus::BeyondLimits},
        StatusCase{"TinyNumberStillHeld", R"([1e-400])", JsonReadStatus::Read},
        StatusCase{"LargestDouble", "[1.7976931348623157e308]", JsonReadStatus::Read},
        StatusCase{"RoundsDownToTheLargestDouble", "[-1.7976931348623158e+308]",
                   JsonReadStatus::Read},
        StatusCase{"JustBelowWhatRoundsToInfinity", "[" + kOverflowBound.substr(0, 308) + "1]",
                   JsonReadStatus::Read},
        StatusCase{"BelowOnlyInAFarDigit",
                   "[0.0" + kOverflowBound.substr(0, 308) + "1" + std::string(50, '9') + "e310]",
                   JsonReadStatus::Read},
        StatusCase{"LeastNumberThatRoundsToInfinity", "[" + kOverflowBound + "]",
                   JsonReadStatus::BeyondLimits},
        StatusCase{
            "SameWithAFarDigitMore",
            "[" + kOverflowBound.substr(0, 1) + "." + kOverflowBound.substr(1) + "0000001e308]",
            JsonReadStatus::BeyondLimits},
        StatusCase{"RoundsUpToInfinity", "[1.7976931348623159e308]", JsonReadStatus::BeyondLimits}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the limit from both sides, in the reader and in the writer separately.
TEST(JsonTextTest, NestingIsHeldUpToTheLimitOnly) {
  // Exactly kMaxDepth brackets open before the first one closes. One more pair around them goes
  // over the limit, yet the text remains proper JSON, so the status has to be BeyondLimits and not
  // NotJson.
  std::string within = std::string(config::kMaxDepth, '[') + std::string(config::kMaxDepth, ']');
  std::string beyond = "[" + within + "]";
  EXPECT_EQ(config::readJsonText(within).status, JsonReadStatus::Read);
  EXPECT_EQ(config::readJsonText(beyond).status, JsonReadStatus::BeyondLimits);
  // These trees are built in memory, so the writer's own depth check is tested without the reader
  // having turned the value away first.
  EXPECT_TRUE(config::writeJsonText(nestedArrays(config::kMaxDepth)).has_value());
  EXPECT_FALSE(config::writeJsonText(nestedArrays(config::kMaxDepth + 1)).has_value());
}

TEST(JsonTextTest, IntegersOfBothSixtyFourBitRangesAreHeldExactly) {
  // The list holds the largest signed, the smallest signed and the largest unsigned integer, then
  // the nearest integer outside the range at either end.
  config::JsonReadResult read = config::readJsonText(
      "[9223372036854775807, -9223372036854775808, 18446744073709551615, "
      "18446744073709551616, -9223372036854775809]");
  ASSERT_EQ(read.status, JsonReadStatus::Read);
  // This refers to the array inside `read`, so `read` must stay alive and unchanged until the last
  // use. The zero case below therefore reads into a result of its own.
  const std::vector<JsonValue>& numbers = read.value.elements();
  ASSERT_EQ(numbers.size(), 5u);
  // Non-negative integers are unsigned, as nlohmann's reader has them too.
  EXPECT_EQ(numbers[0].kind(), JsonValue::Kind::Unsigned);
  // The accessor gives 0 for any other kind, so the kind is checked first to make a mismatch easy
  // to understand.
  EXPECT_EQ(numbers[0].unsignedInteger(), static_cast<uint64_t>(INT64_MAX));
  EXPECT_EQ(numbers[1].kind(), JsonValue::Kind::Integer);
  EXPECT_EQ(numbers[1].integer(), INT64_MIN);
  EXPECT_EQ(numbers[2].kind(), JsonValue::Kind::Unsigned);
  EXPECT_EQ(numbers[2].unsignedInteger(), UINT64_MAX);
  // This is 2^64, one more than 64 bits can hold, so it is kept as text and compared as text.
  EXPECT_EQ(numbers[3], JsonValue::written("18446744073709551616"));
  EXPECT_EQ(JsonValue(int64_t{7}), JsonValue(uint64_t{7})) << "the same number either way";
  // Both are stored as the same 64 one-bits, so a comparison of the bits alone would take them for
  // equal.
  EXPECT_NE(JsonValue(int64_t{-1}), JsonValue(UINT64_MAX));
  // "-0" is a signed zero, written as "0", which reads back as an unsigned one.
  config::JsonReadResult zero = config::readJsonText("[-0]");
  ASSERT_EQ(zero.status, JsonReadStatus::Read);
  EXPECT_EQ(config::readJsonText(config::writeJsonText(zero.value).value_or("")).value, zero.value);
  // One below the smallest signed integer, so it too is held as text.
  EXPECT_EQ(numbers[4], JsonValue::written("-9223372036854775809"));
}

TEST(JsonTextTest, LayoutIsTheTwoSpaceDumpOfTheLibrary) {
  // The raw literal passes the backslashes on to the JSON readers undecoded. Several spellings
  // differ from what is written back, such as "\/" for a plain slash, so copying the input through
  // would not pass.
  const std::string text = R"({"z": {"b": [1, -2, true, false, null, [], {}, [[]]], "a": {}},
    "name": "K\u00fcche \"Mac\" \\ \/ \n\t\u0001 \b\f\r\u001F\u007f \ud83c\udf4e", "list": [{"x": "y"}], "e": [],
    "max": 18446744073709551615, "min": -9223372036854775808})";
  // The ordered variant is needed for comparison: the library's default object type sorts its
  // members by name and would put "e" before "z".
  EXPECT_EQ(writtenText(text), nlohmann::ordered_json::parse(text).dump(2));
}

TEST(JsonTextTest, TextInTheWrittenLayoutComesBackByteForByte) {
  // Going through a double would change these numbers: 2.50 would lose its zero, 1e-400 would
  // become 0, and the long integers would be rounded.
  const std::string text = R"({
  "fraction": 0.1000000000000000000001,
  "zeros": [
    1.0,
    2.50,
    -0.0,
    0E0
  ],
  "exponents": {
    "big": 1.5E+300,
    "small": 5e-324,
    "tiny": 1e-400,
    "signed": -7e-3
  },
  "beyond_64_bits": 123456789012345678901234567890,
  "below_64_bits": -123456789012345678901234567890,
  "integers": [
    0,
    -1,
    18446744073709551615
  ],
  "escapes": "a\"b\\c\n\u0007",
  "unicode": "Gerät ☕ 🍎",
  "empty": {},
  "none": []
})";
  EXPECT_EQ(writtenText(text), text);
}

// A lone surrogate has no UTF-8 form, so its string is held as written.
TEST(JsonTextTest, StringWithALoneSurrogateComesBackAsItWasWritten) {
  // The first three strings with escapes must keep their spelling, while the proper pair at the
  // end is decoded and comes back as the character itself.
  const std::string text = R"({
  "high": "x\ud800y",
  "low_then_high": "\uDC00\uD800",
  "in_a_list": [
    "\ud800\u0041",
    "plain"
  ],
  "pair": "\ud83c\udf4e"
})";
  config::JsonReadResult read = config::readJsonText(text);
  ASSERT_EQ(read.status, JsonReadStatus::Read);
  // `find` gives null for a missing name, so the test stops here before the results for these two
  // names are dereferenced below.
  ASSERT_TRUE(read.value.contains("high") && read.value.contains("pair"));
  // The held text includes the quotation marks, since it is the whole JSON token and not the
  // string's content.
  EXPECT_EQ(*read.value.find("high"), JsonValue::written(R"("x\ud800y")"));
  // Keeping text as written applies to single strings: the neighbour of such a string in the same
  // array is an ordinary string.
  EXPECT_EQ(read.value.find("in_a_list")->elements().at(1), JsonValue("plain"));
  EXPECT_EQ(*read.value.find("pair"), JsonValue("\U0001F34E")) << "a pair is one character";
  EXPECT_EQ(config::writeJsonText(read.value),
            R"({
  "high": "x\ud800y",
  "low_then_high": "\uDC00\uD800",
  "in_a_list": [
    "\ud800\u0041",
    "plain"
  ],
  "pair": "🍎"
})");
}

TEST(JsonTextTest, RepeatedNameKeepsItsFirstPlaceAndLastValue) {
  // The third member replaces the value 1 but adds no line, so "a" stays ahead of "b".
  EXPECT_EQ(writtenText(R"({"a": 1, "b": 2, "a": 3})"), "{\n  \"a\": 3,\n  \"b\": 2\n}");
}

// Large objects find repeated names through a table of their own, which grows
// as they do; a name written with escapes is the same name.
TEST(JsonTextTest, RepeatedNamesOfALargeObjectKeepTheirFirstPlace) {
  // "a" takes position 0, which puts the member "n" + i at position 1 + i in `expected`.
  std::string text = R"({"a": 0)";
  std::vector<std::pair<std::string, JsonValue>> expected = {{"a", JsonValue(uint64_t{0})}};
  for (uint64_t i = 0; i < 1000; ++i) {
    std::string name = "n" + std::to_string(i);
    text += ", \"" + name + "\": " + std::to_string(i);
    expected.emplace_back(name, JsonValue(i));
  }
  for (int i = 0; i < 1000; i += 7) {
    text += ", \"\\u006e" + std::to_string(i) + "\": \"again\"";
    expected[1 + i].second = JsonValue("again");
  }
  text += R"(, "\u0061": "last"})";
  expected[0].second = JsonValue("last");
  config::JsonReadResult read = config::readJsonText(text);
  ASSERT_EQ(read.status, JsonReadStatus::Read);
  // Compares names, values and order together, so a repeated name that was appended or moved would
  // show.
  EXPECT_EQ(read.value.members(), expected);
  // `members` does not use the index, so a lookup is needed to test it. 994 is 7 * 142, the last
  // number that the loop above repeats.
  ASSERT_NE(read.value.find("n994"), nullptr);
  EXPECT_EQ(*read.value.find("n994"), JsonValue("again"));
}

// An object's index of names is its own: a copy finds and sets its members
// without touching the original, small or large.
TEST(JsonTextTest, CopiedObjectsFindAndSetTheirOwnMembers) {
  // An object of 3 members is searched in order, one of 100 through its index, so both ways of
  // finding a name are covered.
  for (int size : {3, 100}) {
    JsonValue original = JsonValue::object();
    for (int i = 0; i < size; ++i) original.set("m" + std::to_string(i), i);
    JsonValue copy = original;
    // "m1" exists at both sizes, so this replaces a value in place, while the next call adds a
    // member and has to enter it in the copy's index where there is one.
    copy.set("m1", "changed");
    copy.set("added", true);
    ASSERT_NE(copy.find("m1"), nullptr);
    EXPECT_EQ(*copy.find("m1"), JsonValue("changed")) << size;
    EXPECT_EQ(*original.find("m1"), JsonValue(1)) << size;
    EXPECT_EQ(original.find("added"), nullptr) << size;
    // Only one more than before, because setting "m1" again added nothing.
    EXPECT_EQ(copy.size(), static_cast<size_t>(size) + 1);
    EXPECT_EQ(copy.members().back().first, "added");
    // Looks names up in the copy after it has grown: only "m0" for the small object, "m0", "m7"
    // and so on to "m98" for the large one.
    for (int i = 0; i < size; i += 7) {
      ASSERT_NE(copy.find("m" + std::to_string(i)), nullptr) << i;
    }
  }
}

TEST(JsonTextTest, StringThatIsNotUtf8IsNotWritten) {
  JsonValue config = JsonValue::object();
  // The byte FF never occurs in UTF-8. `set` takes the string without checking it, so it is the
  // writer that has to refuse.
  config.set("coordinator_ip", "10.0.0.\xFF");
  EXPECT_FALSE(config::writeJsonText(config).has_value());
}

// Switches LC_NUMERIC to a locale whose decimal point is a comma: an installed
// one, or else one made with localedef in `folder`. False when neither works.
bool useDecimalCommaLocale(const TempFolder& folder) {
  // A locale that is not installed gives null and leaves the current one in place, so the names
  // can be tried in turn. Both spellings of the encoding are in use among systems.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) return true;
  }
  // The definition has nothing but the LC_NUMERIC category, the only one the test switches.
  writeFileForTest(folder / "comma.def",
                   "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3\n"
                   "END LC_NUMERIC\n");
  // The -c option makes localedef write its output in spite of warnings, which such a partial
  // definition brings. The slash in the output path makes it a folder of its own, not an entry in
  // the system's archive.
  std::string command = "localedef -c -i '" + (folder / "comma.def") + "' -f UTF-8 '" +
                        (folder / "comma.UTF-8") + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) == -1) return false;  // warnings give a non-zero status
  // glibc looks for locales in this folder first. The variable holds for the whole process, so the
  // caller has to remove it again.
  setenv("LOCPATH", folder.path().c_str(), 1);
  return std::setlocale(LC_NUMERIC, "comma.UTF-8") != nullptr;
}

// A number's text must not follow the C library's decimal point (a formatter
// of doubles would write it), and a graphical program runs under the user's
// locale.
TEST(JsonTextTest, DecimalCommaLocaleDoesNotChangeNumbers) {
  TempFolder folder;
  // A null name only asks for the current locale. The result is copied because a later setlocale
  // call may overwrite the string it points to.
  std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  bool switched = useDecimalCommaLocale(folder);
  std::string written;
  // The text is made under the switched locale but compared only after the old one is back, so
  // that no outcome of the comparison leaves the comma in force for later tests.
  if (switched) written = writtenText(R"({"ratio": 0.5, "big": -1.25e+3})");
  std::setlocale(LC_NUMERIC, saved.c_str());
  unsetenv("LOCPATH");
  // GTEST_SKIP returns from the test, so it has to come after the locale and the environment are
  // restored.
  if (!switched) GTEST_SKIP() << "no locale with a decimal comma, and localedef cannot make one";
  EXPECT_EQ(written, "{\n  \"ratio\": 0.5,\n  \"big\": -1.25e+3\n}");
}

}  // namespace
