// The event-loop vocabulary the browser speaks, from the platform's loop.
#pragma once

#include "platform/term/keys.h"
#include "platform/ui/loop.h"

namespace tv::tui {

using ui::BatchMsg;
using ui::Cmd;
using ui::KeyMsg;
using ui::Msg;
using ui::QuitMsg;
using ui::WindowSizeMsg;

inline Cmd Quit() { return ui::Quit(); }
inline Cmd Batch(std::vector<Cmd> cmds) { return ui::Batch(std::move(cmds)); }

}  // namespace tv::tui
