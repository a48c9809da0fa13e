// The global names that macOS's MacTypes.h declares, in its shapes, for the
// tests that show the widget layer's headers compile beside them: on a Mac,
// <AppKit/AppKit.h> brings these into every Objective-C++ file of the AppKit
// back end. Declarations only; nothing to own, no thread.
#pragma once

typedef long Size;
struct Rect {
  short top, left, bottom, right;
};
struct Point {
  short v, h;
};
typedef unsigned char Style;
