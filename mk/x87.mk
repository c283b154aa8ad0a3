# The x87 tests build 32-bit Linux programs: the multilib C and C++ libraries.
TEST_PACKAGES += g++-multilib
