// Compiles only: the widget layer's headers after the global Size, Rect, Point
// and Style that macOS's MacTypes.h declares. The widget layer keeps its names
// in its namespace; a global one of the same name fails to build here.
#include "support/mac_types.h"
// The widget layer comes after, as it does under <AppKit/AppKit.h>.
#include "platform/ui.h"
#include "platform/ui_backend.h"

#include <type_traits>

static_assert(std::is_same_v<::Size, long>);
static_assert(!std::is_same_v<ui::Size, ::Size>);
static_assert(!std::is_same_v<ui::Rect, ::Rect>);
static_assert(sizeof(::Point) == 2 * sizeof(short));
