# The one entry point: every target installs what is missing, configures
# once, and builds through CMake.
PRESET ?= dev
BUILD_DIR := build/$(PRESET)
CMAKE_ARGS := $(if $(CI),-DNETREL_WERROR=ON)

.PHONY: all deps configure build test run screenshot bench sanitize clean distclean

all: build

deps:
	@scripts/install-deps --gui

$(BUILD_DIR)/CMakeCache.txt:
	@scripts/install-deps --gui
	cmake --preset $(PRESET) $(CMAKE_ARGS)

configure: $(BUILD_DIR)/CMakeCache.txt

build: deps configure
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET)

run: build
	$(BUILD_DIR)/ui/netrel

# The README's pictures of the window, rendered offscreen into docs/.
screenshot: build
	cmake --build --preset $(PRESET) --target screenshot

bench: deps
	@test -f build/release/CMakeCache.txt || cmake --preset release $(CMAKE_ARGS)
	cmake --build --preset release
	build/release/bench/netrel-bench

# The model's tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	@test -f build/sanitize/CMakeCache.txt || cmake --preset sanitize $(CMAKE_ARGS)
	cmake --build --preset sanitize
	ctest --preset sanitize

clean:
	@for d in build/*/; do [ -f "$$d/build.ninja" ] && cmake --build "$$d" --target clean; done; true

distclean:
	rm -rf build
