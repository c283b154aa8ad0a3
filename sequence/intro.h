// The intro from start to end: seeding, the title fade-in, the starfield until
// a key, the fade-out, and the credits faded in on the text screen.
#pragma once

namespace outward {

void run_intro();

}  // namespace outward
