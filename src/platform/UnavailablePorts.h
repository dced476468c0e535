#pragma once

namespace twk::platform {

struct Services;

// Gives every member of `services` left empty its stand-in: a small port that
// answers the safe default (nothing shown, nothing stored, no permission, no
// file, a request that fails) and writes "<member> is not available" to the
// console on its first call. The console's own stand-in writes nothing; the
// notification centre's and the bundle's are plain empty ones (they need no
// system behind them).
void fillUnavailablePorts(Services& services);

}  // namespace twk::platform
