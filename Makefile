# The two commands of the README do all set-up on a fresh Debian machine:
#   make demo   installs what is needed, builds, and runs the main job
#   make test   installs what is needed, builds, and runs every test (the Windows build
#               under wine included)
#   make windows       cross-compiles dezoz-idava.exe into BUILD/windows
#   make windows-dist  the zip for Windows users
BUILD ?= build
JOBS ?= $(shell nproc)
# ccache, when present, makes rebuilds in fresh clones and worktrees cheap: paths inside
# this clone are hashed relative to it, so a clone anywhere reuses what another compiled.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache,)
# configure FOLDER [CMAKE OPTIONS]
configure = cmake -S . -B $(1) -G Ninja $(LAUNCHER) $(2) >/dev/null
comma := ,
# What the sanitizer runs build: the test programs and the programs they start.
SANITIZE_TARGETS := unit_tests cli_tests

.PHONY: all bootstrap build test sanitize demo bench clean windows windows-dist

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@$(call configure,$(BUILD))
	@cmake --build $(BUILD) -j $(JOBS)

windows: bootstrap
	@scripts/build-windows $(BUILD)

windows-dist: windows
	@scripts/windows-dist $(BUILD)

test: build windows
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Unit and cli tests under AddressSanitizer + UndefinedBehaviorSanitizer, then the
# concurrency tests under ThreadSanitizer, each build in a folder of its own.
sanitize: bootstrap
	@$(call configure,$(BUILD)-asan,-DCMAKE_BUILD_TYPE=Debug -DDZ_SANITIZE=address$(comma)undefined)
	@cmake --build $(BUILD)-asan -j $(JOBS) --target $(SANITIZE_TARGETS)
	@scripts/sanitize-run $(BUILD)-asan 'unit|cli' $(JOBS)
	@$(call configure,$(BUILD)-tsan,-DCMAKE_BUILD_TYPE=Debug -DDZ_SANITIZE=thread)
	@cmake --build $(BUILD)-tsan -j $(JOBS) --target $(SANITIZE_TARGETS)
	@scripts/sanitize-run $(BUILD)-tsan concurrency $(JOBS)

demo: build
	@scripts/demo $(BUILD)

bench: build
	@scripts/bench $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan
