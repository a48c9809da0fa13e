// Compiles only: the widget layer's headers after the global names that
// macOS's MacTypes.h declares (support/mac_types.h). The widget layer keeps
// its names in its namespace; a global one of the same name (a type, a
// function, a constant, an unscoped enumerator such as `bold` or `shadow`)
// fails to build here.
#include "support/mac_types.h"
// The widget layer comes after, as it does under <AppKit/AppKit.h>.
#include "ui/ui.h"
#include "ui/ui_backend.h"

#include <type_traits>

// The stand-ins have MacTypes' shapes, so that a clash shows as it would on a Mac.
static_assert(std::is_same_v<::Size, long>);
static_assert(std::is_same_v<::Handle, char**>);
static_assert(sizeof(::Str255) == 256);
static_assert(sizeof(::OSErr) == 2 && sizeof(::OSStatus) == 4);
static_assert(::normal == 0 && ::shadow == 0x10 && ::extend == 0x40);
static_assert(sizeof(::Point) == 2 * sizeof(short));
// The widget layer's own names stay its own.
static_assert(!std::is_same_v<ui::Size, ::Size>);
static_assert(!std::is_same_v<ui::Rect, ::Rect>);
