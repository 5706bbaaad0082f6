// The request channel as the typed-value writer of the editing layer fills it: installs the channel hooks
// of editing/typed_value_filers.h over the program's channel (RequestChannelMain).
#pragma once

namespace drafter {

// Installs the hooks (start-up; tests install them around channel-mode cases).
void ChannelFilerHooksInstall();
// Removes them again (channel mode then fails).
void ChannelFilerHooksRemove();

}  // namespace drafter
