# The one entry point: every target installs what is missing when it
# configures a tree, configures once, and builds through CMake.
PRESET ?= dev
BUILD_DIR := build/$(PRESET)
CMAKE_ARGS := $(if $(CI),-DNETREL_WERROR=ON)
# Seconds that `make fuzz` gives each harness.
FUZZ_TIME ?= 60
FUZZ_HARNESSES := matrix_run network_file graph_file numbers pathes cli

# $(call configured,PRESET,INSTALL-OPTIONS): configures build/PRESET unless it
# is configured already, installing the packages first. Under CI a tree that
# was configured without -Werror is configured again with it, so that CI's
# warnings are errors on any tree.
define configured
	@test -f build/$(1)/CMakeCache.txt || { scripts/install-deps $(2) && cmake --preset $(1) $(CMAKE_ARGS); }
	$(if $(CI),@grep -q '^NETREL_WERROR:BOOL=ON' build/$(1)/CMakeCache.txt || cmake --preset $(1) $(CMAKE_ARGS))
endef

.PHONY: all deps configure build test run screenshot bench sanitize fuzz clean distclean

all: build

deps:
	@scripts/install-deps --gui

configure:
	$(call configured,$(PRESET),--gui)

build: configure
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET)

run: build
	$(BUILD_DIR)/ui/netrel

# The README's pictures of the window, rendered offscreen into docs/.
screenshot: build
	cmake --build --preset $(PRESET) --target screenshot

bench:
	$(call configured,release,--gui)
	cmake --build --preset release
	build/release/bench/netrel-bench

# The model's, the files' and the command line's tests under AddressSanitizer
# and UndefinedBehaviorSanitizer.
sanitize:
	$(call configured,sanitize,)
	cmake --build --preset sanitize
	ctest --preset sanitize

# Runs every libFuzzer harness for FUZZ_TIME seconds, starting from the corpus
# in the tree; new inputs go to build/fuzz/corpus, findings to build/fuzz/findings,
# and the harnesses' own scratch files to build/fuzz/tmp.
fuzz:
	$(call configured,fuzz,--fuzz)
	cmake --build --preset fuzz
	@mkdir -p build/fuzz/tmp; status=0; for h in $(FUZZ_HARNESSES); do \
	  mkdir -p build/fuzz/corpus/$$h build/fuzz/findings/$$h; \
	  echo "fuzz_$$h: $(FUZZ_TIME) s"; \
	  TMPDIR=$(CURDIR)/build/fuzz/tmp build/fuzz/tests/fuzz/fuzz_$$h -max_total_time=$(FUZZ_TIME) -timeout=20 -print_final_stats=1 \
	    -artifact_prefix=build/fuzz/findings/$$h/ build/fuzz/corpus/$$h tests/fuzz/corpus/$$h || status=1; \
	done; exit $$status

clean:
	@for d in build/*/; do [ -f "$$d/build.ninja" ] && cmake --build "$$d" --target clean; done; true

distclean:
	rm -rf build
