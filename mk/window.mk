# The window presenter: SDL2 to run it; to test it, Xvfb (xvfb-run needs
# xauth), xdotool for real key events, ImageMagick's import to read the window
# back, and Xlib for the helper that closes it.
RUN_PACKAGES += libsdl2-dev
TEST_PACKAGES += xvfb xauth xdotool imagemagick libx11-dev
