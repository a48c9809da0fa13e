// Where the output of the children a workflow starts (the install script,
// killall, pkill) goes: the front end's own standard output and error (the
// window's, as the application's children inherit them), or nowhere, for a
// front end that prints its own progress and outcome (the install's log keeps
// the script's lines). Constants only.
#pragma once

namespace workflows {

enum class ChildOutput { Inherited, Discarded };

}  // namespace workflows
