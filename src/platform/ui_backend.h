// What a widget-layer back end provides. The classes of ui.h keep the state
// and call these hooks after every change (never for a value set again);
// viewChanged gives the whole state of the view, of which the back end hands
// its toolkit only what differs. Each back end (headless/ for the tests, gtk/
// for the program on Linux) implements all of them, and every program links
// exactly one. Main thread only.
#pragma once

#include <string>

#include "platform/ui.h"

namespace ui::backend {

void viewCreated(View& view);  // any view kind; look at dynamic type
void viewChanged(View& view);  // any property of the view changed
void subviewAdded(View& parent, View& child);
void constraintActivated(const LayoutConstraint& constraint);

void windowCreated(Window& window);
void windowChanged(Window& window);  // title, minimum size
void windowCenter(Window& window);
void windowShow(Window& window);
void windowClose(Window& window);
void windowFocus(Window& window, Responder* responder);

int alertRunModal(Alert& alert);
void alertBeginSheet(Alert& alert, Window& window);

bool workspaceOpen(const std::string& folderPath);

void applicationRun(Application& application);
void applicationActivate(Application& application);
void applicationTerminate(Application& application);

}  // namespace ui::backend
