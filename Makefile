# Entry points: "make demo" and "make check" install what is missing (Debian
# packages), build, and run. Everything else is a helper of these two.
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: all deps build demo check test asan tsan bench clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DOVSIFT_WERROR=ON $(CMAKE_FLAGS)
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
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -L tsan --no-tests=ignore

bench: build
	bench/run.sh
	bench/align_bench.sh build/bench/align_bench

# The program, its manual page, the library with headers, CMake package and pkg-config
# file under $(PREFIX) (DESTDIR is honoured: make install DESTDIR=/tmp/root).
.PHONY: install package
PREFIX ?= /usr/local
install: build
	cmake --install build --prefix "$(PREFIX)"

# The Debian package, build/ovsift_<version>_<arch>.deb.
package: build
	cd build && cpack -G DEB

clean:
	rm -rf build build-asan build-tsan
