// The window's icon of an exported game on Linux: the image that the
// environment variable LUAHOST_WINDOW_ICON names (the exported folder's
// play.sh sets it to the game's icon), once it passed the media checks (a
// damaged file gives one warning line). Without it nothing is loaded or
// logged.
#pragma once

void SetWindowIconFromEnvironment();
