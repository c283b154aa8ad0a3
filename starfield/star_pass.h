// One pass of the animation over the whole star table.
#pragma once

namespace outward {

// update_star for star_table entries 0 to 299, in that order. Each build links
// one definition: the plain loop (star_pass.cpp) or, natively on x86-64, a
// vectorised pass that leaves the same window and table (star_pass_fast.cpp).
void run_star_pass();

}  // namespace outward
