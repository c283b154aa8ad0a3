# Robustness tests: a private Xvfb (and xdotool to see its windows) and a
# private tmux server for the real-time signal runs.
TEST_PACKAGES += xvfb xdotool tmux
