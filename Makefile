# Entry points: "make demo" and "make check" install what is missing (Debian
# packages), build, and run. Everything else is a helper of these two.
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: all deps build demo check test asan tsan bench fuzz fuzz-merge clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DOVSIFT_WERROR=ON -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

demo: build
	@scripts/demo.sh build/ovsift

# The whole suite three times: optimised build, AddressSanitizer +
# UndefinedBehaviorSanitizer build, and the thread tests under ThreadSanitizer.
check: deps test asan tsan
	@echo "make check: all test suites passed"

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVSIFT_WERROR=ON \
	      -DOVSIFT_SANITIZE=address,undefined $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVSIFT_WERROR=ON \
	      -DOVSIFT_SANITIZE=thread $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS)
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -L tsan --no-tests=error

bench: build
	@scripts/install-deps.sh bench
	bench/run.sh
	bench/align_bench.sh build/bench/align_bench

# The program, its manual page, the library with headers, CMake package and pkg-config
# file under $(PREFIX) (DESTDIR is honoured: make install DESTDIR=/tmp/root), built
# in build-install without the tests: no test framework is needed. The dependency
# script runs only when the build cannot be configured (a tool or library missing):
# where the build tools are there, a user without root rights installs, e.g. with
# make install PREFIX=$HOME/ovsift.
.PHONY: install package
PREFIX ?= /usr/local
INSTALL_CONFIGURE = cmake -S . -B build-install -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
install:
	@$(INSTALL_CONFIGURE) || { \
	  echo "make install: the build cannot be configured; installing the build dependencies (scripts/install-deps.sh build)" >&2; \
	  scripts/install-deps.sh build && $(INSTALL_CONFIGURE); }
	cmake --build build-install -j $(JOBS)
	cmake --install build-install --prefix "$(PREFIX)"

# The Debian package, build/ovsift_<version>_<arch>.deb.
package: build
	cd build && cpack -G DEB

# Fuzzing (clang and libFuzzer, in build-fuzz): each harness runs FUZZ_SECONDS
# seconds, one after the other; FUZZ_HARNESSES picks some of them. "make fuzz-merge"
# adds the new inputs that reach new code to the committed corpora.
FUZZ_SECONDS ?= 60
FUZZ_HARNESSES ?=
fuzz:
	@scripts/install-deps.sh fuzz
	tests/fuzz/run.sh $(FUZZ_SECONDS) $(FUZZ_HARNESSES)

fuzz-merge:
	@scripts/install-deps.sh fuzz
	tests/fuzz/run.sh merge $(FUZZ_HARNESSES)

clean:
	rm -rf build build-asan build-tsan build-fuzz build-install
