// Version strings, their comparison, and the pending-update decision over a
// temporary home and bundle.
#include "config/versions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "service/node_files.h"
#include "service/node_service.h"
#include "support/test_env.h"

namespace {

// 9223372036854775807, the largest value decimalValue() keeps. At the last digit
// 922337203685477580 stands accumulated: a 7 still passes the check against (kMax - digit) / 10,
// while an 8 lowers that bound to 922337203685477579 and the piece is dropped.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// One pair of version texts. Only the candidate's components are spelled out; the reference's
// parsing shows through `newer` alone. `name` also becomes the test's name, so it has to be unique
// and made of letters, digits or underscores.
struct ComparisonCase {
  const char* name;
  std::string candidate;
  std::string reference;
  std::vector<int64_t> candidateComponents;
  bool newer;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ComparisonCase; without it a failure would print the struct as raw bytes.
void PrintTo(const ComparisonCase& c, std::ostream* os) {
  *os << c.name;
}

class ComparisonTest : public ::testing::TestWithParam<ComparisonCase> {};

TEST_P(ComparisonTest, ComponentsAndNewer) {
  const ComparisonCase& c = GetParam();
  EXPECT_EQ(config::versionComponents(c.candidate), c.candidateComponents);
  // isNewerVersion() keeps its last pair of texts. The calls here pass different pairs, so each is
  // worked out afresh, except where candidate and reference are the same text: there the last call
  // is answered from what was kept.
  EXPECT_EQ(config::isNewerVersion(c.candidate, c.reference), c.newer);
  // The reverse is asked only for a newer candidate. When the candidate is not newer the other
  // direction may go either way: 1.2 and 1.2.0 are newer in neither, while 1.2.10 is newer than
  // 1.2.9.
  if (c.newer) {
    EXPECT_FALSE(config::isNewerVersion(c.reference, c.candidate)) << "never both ways";
  }
  EXPECT_FALSE(config::isNewerVersion(c.candidate, c.candidate)) << "equal is not newer";
}

// A run of numeric characters stands or falls whole. In SuperscriptGluedToAsciiDigits the
// superscript joins the 2 before it, the piece is no longer ASCII digits only, and {1} remains. A
// dropped piece leaves no gap: in DroppedPieceMovesTheRestUp the 5 becomes the second component
// and is compared with the 4 of 1.4. Texts without any component compare as all zeros, so 0.0.0 is
// not newer than "release" but 0.0.1 is newer than the empty text.
INSTANTIATE_TEST_SUITE_P(
    All, ComparisonTest,
    ::testing::Values(
        ComparisonCase{"NumericNotTextual", "1.2.10", "1.2.9", {1, 2, 10}, true},
        ComparisonCase{"NumericNotTextualReversed", "1.2.9", "1.2.10", {1, 2, 9}, false},
        ComparisonCase{"MissingComponentIsZero", "1.2", "1.2.0", {1, 2}, false},
        ComparisonCase{"TrailingZeroAddsNothing", "1.2.0", "1.2", {1, 2, 0}, false},
        ComparisonCase{"LongerAndNewer", "1.2.0.1", "1.2", {1, 2, 0, 1}, true},
        ComparisonCase{"ShorterAndOlder", "1.2", "1.2.0.1", {1, 2}, false},
        ComparisonCase{"LeadingZero", "1.02", "1.2", {1, 2}, false},
        ComparisonCase{"LeadingZeroOnTheOtherSide", "1.2", "1.02", {1, 2}, false},
        ComparisonCase{"LetterSeparates", "V1.3", "1.2", {1, 3}, true},
        ComparisonCase{"ReleaseCandidateNumberIsAComponent", "2.0-rc1", "2.0", {2, 0, 1}, true},
        ComparisonCase{"WordAfterASpaceAddsNothing", "2.0 beta", "2.0", {2, 0}, false},
        ComparisonCase{"TwentyDigitsDropped", "1.99999999999999999999", "1", {1}, false},
        ComparisonCase{"LargestComponentKept",
                       "1.9223372036854775807",
                       "1.9223372036854775806",
                       {1, kMax},
                       true},
        ComparisonCase{"OnePastTheLargestDropped", "1.9223372036854775808", "1", {1}, false},
        ComparisonCase{"LeadingZerosBeyondTwentyDigits",
                       "1.00000000000000000000000000042",
                       "1.41",
                       {1, 42},
                       true},
        ComparisonCase{"ArabicIndicDigitsDropped", "\u0661.\u0663", "0.1", {}, false},
        ComparisonCase{"DroppedPieceMovesTheRestUp", "1.\u0663.5", "1.4", {1, 5}, true},
        ComparisonCase{"SuperscriptGluedToAsciiDigits", "1.2\u00B2", "1", {1}, false},
        ComparisonCase{"DigitWithCombiningMark", "1.2\u0301", "1", {1}, false},
        ComparisonCase{"CombiningMarkDropsOnlyItsPiece", "1.2\u0301.3", "1.2", {1, 3}, true},
        ComparisonCase{"KeycapDigitDropped", "1\uFE0F\u20E3.2", "1", {2}, true},
        ComparisonCase{"FullwidthDigitDropped", "\uFF12.0", "1.0", {0}, false},
        ComparisonCase{"VulgarFractionSpoilsItsPiece", "1\u00BD", "0", {}, false},
        ComparisonCase{"CarriageReturnLineFeedSeparates", "1.4\r\n5", "1.4", {1, 4, 5}, true},
        ComparisonCase{"TrailingCarriageReturnLineFeed", "1.4.0\r\n", "1.4", {1, 4, 0}, false},
        ComparisonCase{"BuildOnTheNextLine", "1.4.0\nbuild 5", "1.4.0", {1, 4, 0, 5}, true},
        ComparisonCase{"EqualStrings", "1.4.0", "1.4.0", {1, 4, 0}, false},
        ComparisonCase{"NoComponentsEitherSide", "beta", "alpha", {}, false},
        ComparisonCase{"Empty", "", "", {}, false},
        ComparisonCase{"SomethingAgainstNothing", "0.0.1", "", {0, 0, 1}, true},
        ComparisonCase{"ZerosAgainstNothing", "0.0.0", "release", {0, 0, 0}, false},
        ComparisonCase{"EmptyPiecesDropped", "..1..2..", "1.1", {1, 2}, true},
        ComparisonCase{"ManyComponents",
                       "1.2.3.4.5.6.7.8.9.10.11.12",
                       "1.2.3.4.5.6.7.8.9.10.11.11",
                       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                       true},
        ComparisonCase{"FirstDifferenceDecides", "2.0.0", "1.99.99", {2, 0, 0}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Version files and the pending update

class VersionWorldTest : public ::testing::Test {
 protected:
  // Has to be the path bundledVersion() looks at first, so world.resources() must be the resource
  // folder of world.env.bundle.
  std::string carriedFile() const {
    return platform::joinPath(world.resources(), service::kCarriedVersionFile);
  }
  std::string installedFile() const { return world.homePath(service::kInstalledVersionFile); }
  // An information property list whose CFBundleShortVersionString is the
  // given XML element, e.g. "<string>1.6</string>".
  void writeInfoPlist(const std::string& element) const {
    // The element goes in unescaped, so a case can supply a value of another type, such as an
    // integer. infoPlistPath is dereferenced unchecked: the world's bundle must have one.
    writeFileForTest(
        *world.env.bundle.infoPlistPath,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "  <key>CFBundleIdentifier</key>\n  <string>com.tessara.node-manager</string>\n"
        "  <key>CFBundleShortVersionString</key>\n  " +
            element + "\n</dict>\n</plist>\n");
  }
  // The pending update as the service made now sees it (it chooses its
  // property list once, when made).
  std::optional<std::string> pendingFor(const service::NodeService& service) const {
    // The property list's path comes from the service, the home and bundle from the world; both
    // must belong to the same world for the answer to mean anything.
    return config::hasPendingBundleUpgrade(service.plistURL, world.home(), world.env.bundle);
  }
  // GoogleTest makes a new fixture object for each test, so every case starts with a world of its
  // own.
  TestWorld world;
};

// Absent `bytes` and empty `bytes` are different set-ups, a missing file and a file of length
// zero, though both are expected to give no version.
struct VersionFileCase {
  const char* name;
  std::optional<std::string> bytes;  // absent: no file
  std::optional<std::string> version;
};

void PrintTo(const VersionFileCase& c, std::ostream* os) {
  *os << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in ::testing::Test a
// second time, beside the one VersionWorldTest already derives from.
class VersionFileTest : public VersionWorldTest,
                        public ::testing::WithParamInterface<VersionFileCase> {};

TEST_P(VersionFileTest, BothFilesReadTheSameWay) {
  if (GetParam().bytes) {
    writeFileForTest(carriedFile(), *GetParam().bytes);
    writeFileForTest(installedFile(), *GetParam().bytes);
  }
  EXPECT_EQ(config::installedVersion(world.home()), GetParam().version);
  // Without an information property list there is nothing to fall back on, so an unusable carried
  // file shows as absent instead of being hidden by the bundle's own version.
  EXPECT_EQ(config::bundledVersion(world.env.bundle), GetParam().version)
      << "no information property list";
}

// Trimming touches the two ends only, which is why SecondLineKept keeps its inner line break.
// UTF-8 validity is checked on the whole text before trimming, so one bad byte at the end of
// "1.4." loses the version rather than shortening it.
INSTANTIATE_TEST_SUITE_P(
    All, VersionFileTest,
    ::testing::Values(VersionFileCase{"NoFile", std::nullopt, std::nullopt},
                      VersionFileCase{"OneLine", "1.4.0\n", "1.4.0"},
                      VersionFileCase{"NoLineBreak", "1.4.0", "1.4.0"},
                      VersionFileCase{"SpacesAndCarriageReturn", "  1.4.0 \r\n", "1.4.0"},
                      VersionFileCase{"UnicodeSpacesAndSeparators", "\u00A0\u20281.4.0\u2029\u0085",
                                      "1.4.0"},
                      VersionFileCase{"SecondLineKept", "1.4.0\nbuild 5\n", "1.4.0\nbuild 5"},
                      VersionFileCase{"OnlySpacesAndLineBreaks", " \n\t \r\n ", std::nullopt},
                      VersionFileCase{"Empty", "", std::nullopt},
                      VersionFileCase{"NotUtf8", "1.4.\xFF\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO never stalls the reader: it reads as no version at once.
TEST_F(VersionWorldTest, FifoInPlaceOfAVersionFileReadsAsNone) {
  // mkfifo makes no folders, so the parent has to exist first.
  ASSERT_TRUE(platform::createDirectories(platform::parentFolder(installedFile())));
  // Nothing opens the writing end, so a plain blocking open for reading would wait forever: a
  // regression here hangs the test instead of failing an expectation.
  ASSERT_EQ(mkfifo(installedFile().c_str(), 0600), 0);
  EXPECT_EQ(config::installedVersion(world.home()), std::nullopt);
}

TEST_F(VersionWorldTest, FolderInPlaceOfAVersionFileReadsAsNone) {
  // Creates the version file's own path as a folder, not just its parent, so something exists
  // there that is not a regular file.
  ASSERT_TRUE(platform::createDirectories(installedFile()));
  ASSERT_TRUE(platform::createDirectories(carriedFile()));
  EXPECT_EQ(config::installedVersion(world.home()), std::nullopt);
  EXPECT_EQ(config::bundledVersion(world.env.bundle), std::nullopt);
}

// Which service property list the case installs; None stands for a node that is not installed.
enum class Plist { None, Node, Worker };

// The three optional inputs are left out of the world when absent. A blank file is written as text
// such as "\n" and takes another path through the code than a missing one.
struct PendingCase {
  const char* name;
  Plist plist;
  std::optional<std::string> carried;     // the carried version file
  std::optional<std::string> installed;   // the installed version file
  std::optional<std::string> ownVersion;  // CFBundleShortVersionString element
  std::optional<std::string> pending;
};

void PrintTo(const PendingCase& c, std::ostream* os) {
  *os << c.name;
}

class PendingUpgradeTest : public VersionWorldTest,
                           public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingUpgradeTest, CarriedVersionWhenNewerThanTheInstalledOne) {
  const PendingCase& c = GetParam();
  // The property list goes in before the NodeService below is made, since the service settles its
  // plistURL at that moment.
  if (c.plist == Plist::Node) world.installNodePlist();
  if (c.plist == Plist::Worker) world.installWorkerPlist();
  if (c.carried) writeFileForTest(carriedFile(), *c.carried);
  if (c.installed) writeFileForTest(installedFile(), *c.installed);
  if (c.ownVersion) writeInfoPlist(*c.ownVersion);
  EXPECT_EQ(pendingFor(service::NodeService(world.env)), c.pending);
}

// Higher than the 1.4.0 installed in the cases that use it, so a wrong fallback would show:
// CarriedIsOlder carries 1.3.9 and expects absent, where consulting the own version as well would
// give 1.6.
const char* const kOwn16 = "<string>1.6</string>";

// The bundle's own version steps in when the carried file is unusable, not when it is merely
// older. A blank installed file trims to nothing and counts as no installed version, so
// BlankInstalledFileIsOutOfDate gets 1.0 without a comparison. What comes back is the trimmed text
// and not its components: "2.0-rc1" parses to 2, 0, 1, beats 2, 0 on the third place, and is
// returned with its suffix.
INSTANTIATE_TEST_SUITE_P(
    All, PendingUpgradeTest,
    ::testing::Values(
        PendingCase{"NotInstalled", Plist::None, "1.5.0\n", "1.4.0\n", kOwn16, std::nullopt},
        PendingCase{"NotInstalledAndNoInstalledVersion", Plist::None, "1.5.0\n", std::nullopt,
                    kOwn16, std::nullopt},
        PendingCase{"CarriedWithoutInstalledFile", Plist::Node, "1.5.0\n", std::nullopt,
                    std::nullopt, "1.5.0"},
        PendingCase{"EqualWithTrailingLineBreak", Plist::Node, "1.5.0", "1.5.0\n", std::nullopt,
                    std::nullopt},
        PendingCase{"CarriedIsNewer", Plist::Node, "1.5.0\n", "1.4.0\n", std::nullopt, "1.5.0"},
        PendingCase{"CarriedIsOlder", Plist::Node, "1.3.9\n", "1.4.0\n", kOwn16, std::nullopt},
        PendingCase{"OwnVersionWithoutCarriedFile", Plist::Node, std::nullopt, "1.4.0\n", kOwn16,
                    "1.6"},
        PendingCase{"OwnVersionForABlankCarriedFile", Plist::Node, " \n \r\n", "1.4.0\n", kOwn16,
                    "1.6"},
        PendingCase{"OwnVersionForACarriedFileNotUtf8", Plist::Node, "1.5.\xFF", "1.4.0\n", kOwn16,
                    "1.6"},
        PendingCase{"CarriedFileWinsOverOwnVersion", Plist::Node, "1.4.1\n", "1.4.0\n", kOwn16,
                    "1.4.1"},
        PendingCase{"OwnVersionTrimmed", Plist::Node, std::nullopt, "1.4.0\n",
                    "<string>\n  1.6 \n</string>", "1.6"},
        PendingCase{"OwnVersionBlank", Plist::Node, std::nullopt, std::nullopt,
                    "<string>  </string>", std::nullopt},
        PendingCase{"OwnVersionNotText", Plist::Node, std::nullopt, std::nullopt,
                    "<integer>2</integer>", std::nullopt},
        PendingCase{"NoCarriedVersionAtAll", Plist::Node, std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt},
        PendingCase{"BlankInstalledFileIsOutOfDate", Plist::Node, "1.0\n", "\n", std::nullopt,
                    "1.0"},
        PendingCase{"ReturnsTheTrimmedCarriedText", Plist::Node, "  2.0-rc1 \n", "2.0\n",
                    std::nullopt, "2.0-rc1"},
        PendingCase{"WorkerListCountsAsInstalled", Plist::Worker, "1.5.0\n", "1.4.0\n",
                    std::nullopt, "1.5.0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Takes one service through three states of the disk: no installed version, an equal one, and
// uninstalled. The versions are remembered between calls, so this also shows that a file which
// appears later is noticed.
TEST_F(VersionWorldTest, EveryCallReadsTheFilesAnew) {
  world.installNodePlist();
  writeFileForTest(carriedFile(), "1.5.0\n");
  service::NodeService service(world.env);
  EXPECT_EQ(pendingFor(service), "1.5.0");
  writeFileForTest(installedFile(), "1.5.0\n");
  EXPECT_EQ(pendingFor(service), std::nullopt);
  ASSERT_TRUE(platform::removeItem(world.homePath(service::kNodePlistFile)));
  // With the installed version gone too, the version check alone would offer 1.5.0 again, as it
  // did at first; the absent result below can therefore come only from the missing property list.
  ASSERT_TRUE(platform::removeItem(installedFile()));
  EXPECT_EQ(pendingFor(service), std::nullopt) << "uninstalled since";
}

}  // namespace
