#include <gtest/gtest.h>
TEST(Tmux, Placeholder) {}
