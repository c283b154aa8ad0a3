# The window presenter: SDL2 to run; Xvfb, xauth, xdotool and xwininfo to test it.
RUN_PACKAGES += libsdl2-dev
TEST_PACKAGES += xvfb xauth xdotool x11-utils imagemagick
