#pragma once

#include <cstdint>

namespace kolac {

/// Called by the Windows loader with its reason code. Always returns 1, so loading never fails on its account.
int LibraryAttachHook(uint32_t reason);

}  // namespace kolac
