# make web: the page in build/web/ (any static server can serve it).
# make serve: serves it on 127.0.0.1 and prints the address (WEB_PORT=0 picks a free port).
WEB_PACKAGES := g++ cmake make pkg-config libcli11-dev zlib1g-dev libpng-dev clang-14 lld-14 \
  wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 binaryen console-data nodejs
# Some Node.js packages carry npm themselves; Debian's ships it apart.
WEB_NPM := $(if $(shell command -v npm),,npm)
TEST_PACKAGES += clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 binaryen \
  chromium console-data nodejs $(WEB_NPM)
WEB_PORT ?= 8070

.PHONY: web serve

web:
	@tools/ensure-packages $(WEB_PACKAGES)
	cmake -S . -B build/web-cmake -DCMAKE_BUILD_TYPE=Release -DOUTWARD_FEATURES=web \
	  -DBUILD_TESTING=OFF -DOUTWARD_WEB_DIR=$(CURDIR)/build/web >/dev/null
	cmake --build build/web-cmake --target web -j $(shell nproc)

serve: web
	node platform/web/serve.mjs build/web $(WEB_PORT)
