# make web: the page in build/web/ (any static server can serve it).
# make serve: serves it on 127.0.0.1 and prints the address (WEB_PORT=0 picks a free port).
WEB_PORT ?= 8070

.PHONY: web serve

web:
	@$(ENSURE) build font web
	cmake -S . -B build/web-cmake -DCMAKE_BUILD_TYPE=Release -DOUTWARD_FEATURES=web \
	  -DBUILD_TESTING=OFF -DOUTWARD_WEB_DIR=$(CURDIR)/build/web >/dev/null
	cmake --build build/web-cmake --target web -j $(JOBS)

serve: web
	node platform/web/serve.mjs build/web $(WEB_PORT)
