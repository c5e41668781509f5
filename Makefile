# The README's commands. Each installs what is missing, configures and builds.
JOBS ?= $(shell nproc)
RELEASE := build/release
TESTBUILD := build/test
FUZZBUILD := build/fuzz
FUZZ_SECONDS ?= 60
DEMO_DB ?= out/demo.db

.PHONY: demo test package setup setup-build shipped release testbuild fuzz clean format

# Builds only what the installed program is made of, then runs it on a demo database.
demo: shipped
	@scripts/demo.sh $(RELEASE) $(DEMO_DB)

# The tests, the package's among them: it packages the release tree's programs.
test: testbuild shipped
	cd $(TESTBUILD) && ctest --output-on-failure -j2

# The Debian package, made from the release tree.
package: shipped
	cd $(RELEASE) && cpack
	@ls -l $(RELEASE)/package/*.deb

setup:
	@scripts/setup-debian.sh test

setup-build:
	@scripts/setup-debian.sh build

define configure_release
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVA_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr
endef

# The host, the module, the platform library, the man page: what the package installs.
shipped: setup-build
	$(configure_release)
	cmake --build $(RELEASE) --target package-files -j $(JOBS)

# Everything of the release tree, the benchmarks too.
release: setup
	$(configure_release)
	cmake --build $(RELEASE) -j $(JOBS)

testbuild: setup
	cmake -S . -B $(TESTBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZORVA_SANITIZE=ON -DZORVA_BENCH=OFF
	cmake --build $(TESTBUILD) -j $(JOBS)

# The fuzz targets (clang, libFuzzer) in their own build folder, each run for FUZZ_SECONDS.
fuzz: setup
	cmake -S . -B $(FUZZBUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DZORVA_FUZZ=ON -DZORVA_TESTS=OFF -DZORVA_BENCH=OFF
	cmake --build $(FUZZBUILD) --target fuzz_targets -j $(JOBS)
	fuzz/run.sh $(FUZZBUILD) $(FUZZ_SECONDS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build out
