// The application's real window on GTK: built by the delegate for a
// temporary home with no node installed, shown, and measured on screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "platform/files.h"
#include "support/test_env.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/gtk_test_support.h"
#include "ui/gtk/placement.h"

namespace {

using gtktest::boundsIn;
using gtktest::colorOf;
using gtktest::sameColor;
using gtktest::waitUntil;
using ui::gtk::widgetOf;

class GtkAppWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    delegate = std::make_shared<app::AppDelegate>(world.env);
    delegate->applicationDidFinishLaunching();
    gtkWindow = GTK_WIDGET(ui::gtk::gtkWindowOf(*delegate->window));
    content = widgetOf(*delegate->window->contentView());
    ASSERT_TRUE(waitUntil(
        [&] { return gtk_widget_get_mapped(gtkWindow) && gtk_widget_get_width(content) > 0; }));
  }

  void TearDown() override {
    delegate->window->close();
    delegate.reset();
  }

  GtkWidget* stack() const { return widgetOf(*delegate->window->contentView()->subviews().at(0)); }
  graphene_rect_t place(GtkWidget* widget) const { return boundsIn(widget, content); }
  graphene_rect_t place(const ui::View& view) const { return place(widgetOf(view)); }

  TestWorld world;
  std::shared_ptr<app::AppDelegate> delegate;
  GtkWidget* gtkWindow = nullptr;
  GtkWidget* content = nullptr;
};

// GTK places every widget where the widget layer's layout put its view, and
// nothing else: each shown view's widget at its frame in its superview's.
void expectAtFrames(const ui::View& view) {
  for (const auto& child : view.subviews()) {
    if (child->isHidden()) continue;
    const graphene_rect_t at = boundsIn(widgetOf(*child), widgetOf(view));
    const ui::Rect frame = child->frame();
    EXPECT_EQ((ui::Rect{at.origin.x, at.origin.y, at.size.width, at.size.height}), frame);
    expectAtFrames(*child);
  }
}

TEST_F(GtkAppWindowTest, EveryWidgetSitsAtItsViewsFrame) {
  expectAtFrames(*delegate->window->contentView());
  EXPECT_EQ(delegate->ipField->frame().width, 160);
}

TEST_F(GtkAppWindowTest, IsShownTitledSizedAndCentred) {
  EXPECT_TRUE(delegate->window->isVisible());
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(gtkWindow)), "Tessara Node");
  EXPECT_EQ(gtk_widget_get_width(content), 480);
  EXPECT_EQ(gtk_widget_get_height(content), 290);
  EXPECT_EQ(delegate->window->contentSize(), (ui::Size{480, 290}));

  int minimumWidth = 0, minimumHeight = 0, natural = 0;
  gtk_widget_measure(gtkWindow, GTK_ORIENTATION_HORIZONTAL, -1, &minimumWidth, &natural, nullptr,
                     nullptr);
  gtk_widget_measure(gtkWindow, GTK_ORIENTATION_VERTICAL, -1, &minimumHeight, &natural, nullptr,
                     nullptr);
  // The minimum frame, unless the content needs more: in the desktop's font
  // the row of three buttons and its margins may be wider than 440.
  EXPECT_GE(minimumWidth, 440);
  EXPECT_EQ(minimumHeight, 280);

  GdkRectangle monitor;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(gtkWindow));
  gdk_monitor_get_geometry(
      gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface), &monitor);
  std::optional<GdkRectangle> frame;
  ASSERT_TRUE(waitUntil([&] {
    frame = ui::gtk::screenFrame(GTK_WINDOW(gtkWindow));
    return frame && frame->x > 0;
  }));
  EXPECT_NEAR(frame->x + frame->width / 2.0, monitor.x + monitor.width / 2.0, 1);
  EXPECT_NEAR(frame->y + frame->height / 2.0, monitor.y + monitor.height / 2.0, 1);
}

TEST_F(GtkAppWindowTest, ShowsTheStatusOfAHomeWithoutTheNode) {
  GtkWidget* status = widgetOf(*delegate->statusLabel);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(status)), "Setup required");
  EXPECT_TRUE(sameColor(colorOf(status), GdkRGBA{1.0f, 0x95 / 255.0f, 0.0f, 1.0f}));
  GtkWidget* detail = widgetOf(*delegate->detailLabel);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(detail)),
               "Click 'Install Node' to configure the background worker on this Mac.");
  EXPECT_TRUE(sameColor(colorOf(detail), GdkRGBA{0.0f, 0.0f, 0.0f, 0.5f}));
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(widgetOf(*delegate->actionButton))), "Install Node");
  EXPECT_TRUE(gtk_widget_is_sensitive(widgetOf(*delegate->actionButton)));
  EXPECT_FALSE(gtk_widget_is_sensitive(widgetOf(*delegate->uninstallButton)));
  EXPECT_FALSE(gtk_widget_get_mapped(widgetOf(*delegate->progressIndicator)));

  GtkWidget* field = widgetOf(*delegate->ipField);
  EXPECT_EQ(gtk_editable_get_text(GTK_EDITABLE(field)), delegate->readConfigIP());
  EXPECT_EQ(std::string(gtk_entry_get_placeholder_text(GTK_ENTRY(field))),
            delegate->ipField->placeholderString());
  // The window keeps the keyboard itself: the field is not being edited.
  EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(gtkWindow)), nullptr);
  EXPECT_EQ(delegate->window->firstResponder(), delegate->window.get());
}

// The timer's refresh every two seconds, in a home where nothing changes,
// hands GTK nothing (a selectable label once set its cursor anew each time,
// which X11 loads from the cursor theme on disk).
TEST_F(GtkAppWindowTest, ARefreshThatFindsNothingNewChangesNothingInGtk) {
  std::vector<GtkWidget*> widgets = gtktest::descendants(gtkWindow, GTK_TYPE_WIDGET);
  widgets.push_back(gtkWindow);
  gtktest::PropertyLog log(widgets);
  delegate->refreshStatus();
  delegate->refreshStatus();
  EXPECT_EQ(log.names(), std::vector<std::string>{});
}

// The names the window gives: the spinner's, the address field's (not taken
// from the caption beside it) and every button's title, also once a title
// changes.
TEST_F(GtkAppWindowTest, NamesTheSpinnerTheAddressFieldAndTheButtonsForAssistiveTechnology) {
  auto expectNamed = [](const ui::View& view, const std::string& name) {
    char* problem = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widgetOf(view)),
                                                       GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str());
    EXPECT_EQ(problem, nullptr) << problem;
    g_free(problem);
  };
  expectNamed(*delegate->progressIndicator, "Progress");
  expectNamed(*delegate->ipField, "Coordinator IP");
  for (const auto* button :
       {&delegate->actionButton, &delegate->saveIPButton, &delegate->uninstallButton}) {
    EXPECT_FALSE((*button)->title().empty());
    expectNamed(**button, (*button)->title());
  }
  delegate->actionButton->setTitle("Start Node");
  expectNamed(*delegate->actionButton, "Start Node");
}

// The rows of the main stack, top to bottom, 14 apart; the stack 28 in from
// the left, right and top; the detail label as wide as the stack.
void expectLaidOut(GtkWidget* stack, GtkWidget* content, app::AppDelegate& delegate) {
  const int width = gtk_widget_get_width(content);
  graphene_rect_t frame = boundsIn(stack, content);
  EXPECT_EQ(frame.origin.x, 28);
  EXPECT_EQ(frame.origin.y, 28);
  EXPECT_EQ(frame.size.width, width - 56);
  EXPECT_EQ(boundsIn(widgetOf(*delegate.detailLabel), content).size.width, width - 56);
  float bottom = frame.origin.y;
  for (GtkWidget* row = gtk_widget_get_first_child(stack); row != nullptr;
       row = gtk_widget_get_next_sibling(row)) {
    graphene_rect_t place = boundsIn(row, content);
    EXPECT_EQ(place.origin.x, 28);
    if (row != gtk_widget_get_first_child(stack)) {
      EXPECT_EQ(place.origin.y - bottom, 14);
    }
    bottom = place.origin.y + place.size.height;
  }
}

TEST_F(GtkAppWindowTest, HangsTheStackFromTheTopWithItsMargins) {
  expectLaidOut(stack(), content, *delegate);
  EXPECT_EQ(place(*delegate->ipField).size.width, 160);
  // The buttons stand in one row, 10 apart; the address row's items 8 apart.
  graphene_rect_t action = place(*delegate->actionButton);
  graphene_rect_t openLogs = place(gtk_widget_get_next_sibling(widgetOf(*delegate->actionButton)));
  graphene_rect_t uninstall = place(*delegate->uninstallButton);
  EXPECT_EQ(openLogs.origin.y, action.origin.y);
  EXPECT_EQ(uninstall.origin.y, action.origin.y);
  EXPECT_EQ(openLogs.origin.x - (action.origin.x + action.size.width), 10);
  EXPECT_EQ(uninstall.origin.x - (openLogs.origin.x + openLogs.size.width), 10);
  graphene_rect_t field = place(*delegate->ipField);
  graphene_rect_t save = place(*delegate->saveIPButton);
  EXPECT_EQ(save.origin.x - (field.origin.x + field.size.width), 8);
  // A title of 24 points stands taller than the 16-point status line.
  graphene_rect_t title = place(gtk_widget_get_first_child(stack()));
  EXPECT_GT(title.size.height, place(*delegate->statusLabel).size.height);
}

TEST_F(GtkAppWindowTest, KeepsItsMarginsWhenResizedAndLeavesTheBottomEmpty) {
  const float stackHeight = place(stack()).size.height;
  // Resized from outside, as a person dragging its corner would.
  std::optional<GdkRectangle> frame = ui::gtk::screenFrame(GTK_WINDOW(gtkWindow));
  ASSERT_TRUE(frame);
  const int frameWidth = frame->width - gtk_widget_get_width(content);
  const int frameHeight = frame->height - gtk_widget_get_height(content);
  gtktest::xdotool({"search", "--onlyvisible", "--name", "^Tessara Node$", "windowsize", "%@",
                    std::to_string(700 + frameWidth), std::to_string(420 + frameHeight)});
  ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_width(content) == 700; }));
  EXPECT_EQ(delegate->window->contentSize().width, 700);
  EXPECT_EQ(delegate->window->contentSize().height, gtk_widget_get_height(content));
  EXPECT_EQ(gtk_widget_get_height(content), 420);
  expectLaidOut(stack(), content, *delegate);
  // Wider, the detail text needs no more lines; the stack stays at the top.
  EXPECT_LE(place(stack()).size.height, stackHeight);
}

TEST_F(GtkAppWindowTest, LeavesAPictureOfTheWindow) {
  ASSERT_TRUE(platform::createDirectories(NM_ARTIFACT_DIR));
  const std::string path = std::string(NM_ARTIFACT_DIR) + "/node-manager-window.png";
  platform::removeItem(path);
  ASSERT_TRUE(gtktest::savePicture(gtkWindow, path));
  GError* error = nullptr;
  GdkTexture* picture = gdk_texture_new_from_filename(path.c_str(), &error);
  ASSERT_NE(picture, nullptr) << error->message;
  EXPECT_EQ(gdk_texture_get_width(picture), gtk_widget_get_width(gtkWindow));
  EXPECT_EQ(gdk_texture_get_height(picture), gtk_widget_get_height(gtkWindow));
  g_object_unref(picture);
  std::printf("Picture of the window: %s\n", path.c_str());
}

}  // namespace
