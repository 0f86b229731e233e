#pragma once
// The system's own panels and the launch of another program image. This
// edition has no sign-in, marketplace, achievements or gamer-card panel:
// each call logs that the panel is not available and answers 0, showing
// nothing and sending no notification (players sign in through the
// launcher or the settings page). The storage device selector completes at
// once with the content store's one device.
#include <cstdint>

namespace rex {
struct PPCContext;
}

namespace zt::console {

uint32_t SysShowSigninUI(rex::PPCContext& ctx, uint32_t panes, uint32_t flags);
uint32_t SysShowMarketplaceUI(rex::PPCContext& ctx, uint32_t user, uint32_t kind, uint32_t offer_high,
                              uint32_t offer_low);
uint32_t SysShowAchievementsUI(rex::PPCContext& ctx, uint32_t user);
uint32_t SysShowGamerCardUI(rex::PPCContext& ctx, uint32_t user, uint64_t xuid);
// Writes the device id (when its address is given) and completes the
// overlapped block (when given) with result 0; answers 0, or 997 with a
// block.
uint32_t SysShowDeviceSelectorUI(rex::PPCContext& ctx, uint32_t user, uint32_t content_type, uint32_t flags,
                                 uint64_t bytes_requested, uint32_t device_out, uint32_t overlapped);
// Logs the request, tells the platform's launch handler, and ends the
// calling guest thread (the game's main thread: the run then closes as
// when that thread returns). Does not return.
void SysLaunchNewImage(rex::PPCContext& ctx, uint32_t path, uint32_t flags);

}  // namespace zt::console
