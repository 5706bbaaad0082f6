// The switches between the paper layout and model space (message group 350), in their least form.
//
// Until the paper layout exists there is nothing to switch to: both switches answer 0, the switch to
// model space saying that the paper layout is not active. Start-up installs them into the input's command
// services with SpaceSwitchServicesInstall.
#pragma once

namespace drafter {

// The switch to the paper layout: 1 when it switched, else 0.
int PaperLayoutSwitch();
// The switch to model space: 1 when it switched, else 0 (message 350/4 outside the paper layout).
int ModelSpaceSwitch();

void SpaceSwitchServicesInstall();

}  // namespace drafter
