// Keys on AppKit under GNUstep that only AppKit has: a Return while an input
// method has marked text where the keyboard is.
#include <gtest/gtest.h>

#include "backend/driver.h"
#include "backend/keyboard_fixture.h"
#include "platform/appkit/appkit_backend.h"
#include "platform/appkit/appkit_test_support.h"

// A text view that answers whether it holds marked text as told, and counts
// the Returns it is given. (GNUstep's own text view cannot be given marked
// text: setMarkedText:selectedRange: crashes in it.)
@interface NMMarkingTextView : NSTextView {
 @public
  BOOL marked;
  int returns;
}
@end

@implementation NMMarkingTextView
- (BOOL)hasMarkedText {
  return marked;
}
- (void)keyDown:(NSEvent*)event {
  if ([[event charactersIgnoringModifiers] isEqualToString:@"\r"]) ++returns;
}
@end

namespace {

using backendtest::waitUntil;
using ui::appkit::nsWindowOf;

struct MarkedTextCase {
  const char* name;
  bool marked;
  int returnsReachingTheView;
  int defaultPresses;
};

class MarkedTextTest : public KeyboardTest, public ::testing::WithParamInterface<MarkedTextCase> {};

TEST_P(MarkedTextTest, AReturnThatCommitsMarkedTextReachesTheTextView) {
  NMWindow* native = nsWindowOf(*window);
  NMMarkingTextView* view = [[NMMarkingTextView alloc] initWithFrame:NSMakeRect(0, 0, 120, 24)];
  view->marked = GetParam().marked ? YES : NO;
  [[native contentView] addSubview:view];
  [view release];  // the content view holds it
  ASSERT_TRUE([native makeFirstResponder:view]);
  backendtest::pressKey("Return");
  EXPECT_TRUE(waitUntil([&] { return view->returns + defaultPresses > 0; }));
  backendtest::letTimePass(5);
  EXPECT_EQ(view->returns, GetParam().returnsReachingTheView);
  EXPECT_EQ(defaultPresses, GetParam().defaultPresses);
  [view removeFromSuperview];
}

INSTANTIATE_TEST_SUITE_P(Keys, MarkedTextTest,
                         ::testing::Values(MarkedTextCase{"MarkedTextTakesTheReturn", true, 1, 0},
                                           MarkedTextCase{"WithoutMarkedTextTheDefaultButtonDoes",
                                                          false, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
