# Developer commands: make demo | test | check | bench | sanitize | portability
SHELL := /bin/bash
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
R ?= R
RSCRIPT ?= Rscript
BUILD := build
RLIB := $(abspath $(BUILD)/rlib)
APT_PACKAGES := cmake g++ googletest libgtest-dev libbenchmark-dev qpdf ccache
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: demo test check bench bench-bits bits-baseline bench-onedim onedim-baseline bench-multiclass bench-classes bench-relevance slurm-test sanitize r-sanitize stress terminal-check deps deps-system deps-r cpp-test r-install r-dev-install r-test clean \
  portability portability-deps portable-clang portable-aarch64 portable-mingw

## What a fresh machine lacks: Debian's CMake, GoogleTest and Google Benchmark; R's testthat, cli, future, parallelly.
deps: deps-system deps-r

deps-system:
	@missing=""; for p in $(APT_PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing$$missing"; \
	  $(SUDO) apt-get update -qq && $(SUDO) apt-get install -y -qq $$missing; fi

R_PACKAGES := testthat knitr markdown mlbench mlr3 mlr3filters cli future parallelly callr recipes workflows rsample parsnip
deps-r:
	@$(RSCRIPT) -e 'wanted <- strsplit("$(R_PACKAGES)", " ")[[1]]; missing <- wanted[!vapply(wanted, requireNamespace, logical(1), quietly = TRUE)]; if (length(missing)) install.packages(missing, repos = "https://cloud.r-project.org")'

$(BUILD)/cpp/Makefile: CMakeLists.txt | deps-system
	cmake -S . -B $(BUILD)/cpp -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

cpp-test: $(BUILD)/cpp/Makefile
	cmake --build $(BUILD)/cpp -j $(JOBS)
	cd $(BUILD)/cpp && ZELVORA_STRESS_OUT=$(abspath $(BUILD)/cpp/stress.txt) ctest --output-on-failure -j $(JOBS)

# R CMD build copies the whole folder before it drops what .Rbuildignore
# names; the build folder is big and holds wine's drive links to the whole
# file system, so the package is built from a copy without it, in $(1).
copy_sources = rm -rf $(1) && mkdir -p $(1) && \
	tar -c --exclude=./$(BUILD) --exclude=./.git --exclude='*.o' --exclude='*.so' -f - . | tar -x -C $(1)

# The package's builds go through ccache where it is installed: a test run,
# the stress run and R CMD check compile the same sources with the same flags
# up to four times. The user's own Makevars still apply; the folder the
# sources are compiled in does not enter the cache's key.
R_CCACHE := $(BUILD)/ccache/Makevars
R_BUILD_ENV = $(if $(shell command -v ccache 2>/dev/null),R_MAKEVARS_USER=$(abspath $(R_CCACHE)) CCACHE_NOHASHDIR=1)
$(R_CCACHE):
	@mkdir -p $(dir $@)
	@{ echo '-include $(or $(R_MAKEVARS_USER),$(HOME)/.R/Makevars)'; \
	  echo "CXX17 = ccache $$($(R) CMD config CXX17)"; } >$@

## The package, built with its vignette (R CMD build) and installed from the
## tarball into a private library inside the build folder.
r-install: deps-r $(R_CCACHE)
	@mkdir -p $(RLIB)
	@$(call copy_sources,$(BUILD)/r-package/source) && rm -f $(BUILD)/r-package/zelvora_*.tar.gz
	cd $(BUILD)/r-package && $(R_BUILD_ENV) MAKEFLAGS=-j$(JOBS) $(R) CMD build --no-manual source >../r-build.log 2>&1 \
	  || { cat $(BUILD)/r-build.log; exit 1; }
	$(R_BUILD_ENV) MAKEFLAGS=-j$(JOBS) $(R) CMD INSTALL --no-multiarch -l $(RLIB) $(BUILD)/r-package/zelvora_*.tar.gz \
	  >$(BUILD)/r-install.log 2>&1 || { cat $(BUILD)/r-install.log; exit 1; }
	@echo "zelvora installed into $(RLIB), with its vignette"

## The same package without its vignette, straight from the sources, for the
## test targets: a vignette build compiles the library a second time.
r-dev-install: deps-r $(R_CCACHE)
	@mkdir -p $(RLIB)
	$(R_BUILD_ENV) MAKEFLAGS=-j$(JOBS) $(R) CMD INSTALL --no-multiarch --preclean -l $(RLIB) . \
	  >$(BUILD)/r-install.log 2>&1 || { cat $(BUILD)/r-install.log; exit 1; }
	@echo "zelvora installed into $(RLIB), without its vignette"

r-test: r-dev-install
	cd tests && NOT_CRAN=true R_LIBS=$(RLIB) $(RSCRIPT) -e 'library(testthat); library(zelvora); test_dir("testthat", reporter = ProgressReporter$$new(show_praise = FALSE), stop_on_failure = TRUE)'

test: cpp-test r-test

## The C++ tests under AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer;
## the random argument sets must give the same results as in the plain build.
sanitize: cpp-test
	cmake -S . -B $(BUILD)/sanitize -DCMAKE_BUILD_TYPE=Debug -DZELVORA_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/sanitize -j $(JOBS)
	cd $(BUILD)/sanitize && ASAN_OPTIONS=detect_leaks=1 \
	  ZELVORA_STRESS_OUT=$(abspath $(BUILD)/sanitize/stress.txt) ctest --output-on-failure -j $(JOBS)
	cmp $(BUILD)/cpp/stress.txt $(BUILD)/sanitize/stress.txt
	@echo "Sanitized results match the plain build."
	$(MAKE) --no-print-directory r-sanitize

## The R-level functions fuzzed (a few thousand calls of random argument
## classes) in R with the package built under AddressSanitizer and
## UndefinedBehaviorSanitizer into a library of its own; the runtimes are
## preloaded into R, whose own allocations are not checked for leaks. Any
## report ends R with an error. OMP_THREAD_LIMIT keeps the threads at 2.
SAN_R := $(BUILD)/sanitize-r
SAN_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
SAN_PRELOAD = $(shell $(CXX) -print-file-name=libasan.so) $(shell $(CXX) -print-file-name=libubsan.so)
FUZZ_CALLS ?= 3000
r-sanitize: deps-r
	@mkdir -p $(SAN_R)/rlib
	printf 'CXX17FLAGS = -g -O1 $(SAN_FLAGS)\nLDFLAGS = $(SAN_FLAGS)\n' >$(SAN_R)/Makevars
	R_MAKEVARS_USER=$(abspath $(SAN_R)/Makevars) MAKEFLAGS=-j$(JOBS) \
	  $(R) CMD INSTALL --no-multiarch --preclean --clean --no-test-load -l $(SAN_R)/rlib . \
	  >$(SAN_R)/r-install.log 2>&1 || { cat $(SAN_R)/r-install.log; exit 1; }
	LD_PRELOAD="$(SAN_PRELOAD)" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 OMP_THREAD_LIMIT=2 \
	  R_LIBS=$(abspath $(SAN_R)/rlib) $(RSCRIPT) tests/fuzz/fuzz.R $(FUZZ_CALLS)
	@echo "The sanitized R-level fuzz ran clean."

## The core and its C++ tests on other targets, built from this machine, each in
## its own build folder: clang without OpenMP, 64-bit ARM under qemu-user,
## 64-bit Windows (MinGW-w64) under wine. Each installs its Debian packages the
## first time.
PORTABLE_JOBS ?= 4
PORTABLE_CMAKE := cmake -S . -DCMAKE_BUILD_TYPE=Release
PORTABLE_GTEST := -DZELVORA_GTEST_SOURCE=/usr/src/googletest
CLANG_PACKAGES := cmake clang libgtest-dev qemu-user
AARCH64_PACKAGES := cmake googletest g++-aarch64-linux-gnu qemu-user
MINGW_PACKAGES := cmake googletest g++-mingw-w64-x86-64-posix wine wine64
# Wine keeps its Windows folders in the build folder, and keeps quiet.
MINGW_WINE := WINEPREFIX=$(abspath $(BUILD)/portable-mingw/wine) WINEDEBUG=-all

# Installs those of the Debian packages $(1) that are missing; the package
# lists are updated first unless that was done within the hour.
apt_install = missing=""; for p in $(1); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing$$missing"; \
	  { find /var/lib/apt/lists -maxdepth 1 -name '*Packages*' -mmin -60 | grep -q . || \
	    $(SUDO) apt-get update -qq; } && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing \
	    >/dev/null; fi

# The sources that speak to R compile for the target too (against this
# machine's R headers; the target's R is not here to link with).
r_sources_compile = include=$$($(RSCRIPT) -e 'cat(R.home("include"))'); \
	for f in $$(grep -rl '^\#include <R' src --include='*.cpp'); do \
	  $(1) -std=gnu++17 -fsyntax-only -fopenmp -Wall -Wextra -Werror -I$$include -Isrc \
	    -DZELVORA_R_BUILD $$f || exit 1; done; echo "R entry points compile with $(1)"

portability: portability-deps
	$(MAKE) --no-print-directory portable-clang portable-aarch64 portable-mingw

# All three targets' packages in one go, so that apt-get updates once.
portability-deps:
	@$(call apt_install,$(sort $(CLANG_PACKAGES) $(AARCH64_PACKAGES) $(MINGW_PACKAGES)))

portable-clang: deps-r
	@$(call apt_install,$(CLANG_PACKAGES))
	$(PORTABLE_CMAKE) -B $(BUILD)/$@ -DCMAKE_CXX_COMPILER=clang++ -DZELVORA_OPENMP=OFF >/dev/null
	cmake --build $(BUILD)/$@ -j $(PORTABLE_JOBS)
	cd $(BUILD)/$@ && ctest --output-on-failure -j $(PORTABLE_JOBS)
	@# Again on an x86-64 processor without AVX, as the run-time checks see it.
	qemu-x86_64 -cpu Nehalem $(BUILD)/$@/zelvora_tests --gtest_brief=1
	@# The R package too, built as R builds it when the compiler has no OpenMP.
	@mkdir -p $(BUILD)/$@/rlib
	printf 'CXX17 = clang++\nCXX17FLAGS = -O2 -Wall -Wextra\nSHLIB_OPENMP_CXXFLAGS =\n' >$(BUILD)/$@/Makevars
	R_MAKEVARS_USER=$(abspath $(BUILD)/$@/Makevars) MAKEFLAGS=-j$(PORTABLE_JOBS) \
	  $(R) CMD INSTALL --no-multiarch --preclean --clean -l $(BUILD)/$@/rlib . \
	  >$(BUILD)/$@/r-install.log 2>&1 || { cat $(BUILD)/$@/r-install.log; exit 1; }
	! grep -E 'warning:|fopenmp' $(BUILD)/$@/r-install.log
	! nm -D $(BUILD)/$@/rlib/zelvora/libs/zelvora.so | grep -q GOMP_
	cd tests && R_LIBS=$(abspath $(BUILD)/$@/rlib) $(RSCRIPT) -e 'library(testthat); library(zelvora); test_dir("testthat", reporter = SummaryReporter$$new(show_praise = FALSE), stop_on_failure = TRUE)'

portable-aarch64:
	@$(call apt_install,$(AARCH64_PACKAGES))
	$(PORTABLE_CMAKE) -B $(BUILD)/$@ -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64.cmake $(PORTABLE_GTEST) >/dev/null
	cmake --build $(BUILD)/$@ -j $(PORTABLE_JOBS)
	cd $(BUILD)/$@ && ctest --output-on-failure -j $(PORTABLE_JOBS)
	@$(call r_sources_compile,aarch64-linux-gnu-g++)

portable-mingw:
	@$(call apt_install,$(MINGW_PACKAGES))
	$(PORTABLE_CMAKE) -B $(BUILD)/$@ -DCMAKE_TOOLCHAIN_FILE=cmake/mingw64.cmake $(PORTABLE_GTEST) >/dev/null
	cmake --build $(BUILD)/$@ -j $(PORTABLE_JOBS)
	@$(call r_sources_compile,x86_64-w64-mingw32-g++-posix)
	@# Under wine, a test program now and then never exits after its test
	@# has ended and printed its result (not seen on Linux, under qemu or under
	@# the sanitizers): a test that has not ended in 2 minutes (the slowest
	@# takes seconds) is stopped and run again, up to 3 times.
	cd $(BUILD)/$@ && $(MINGW_WINE) ctest --output-on-failure -j $(PORTABLE_JOBS) \
	  --timeout 120 --repeat until-pass:3; \
	  status=$$?; $(MINGW_WINE) wineserver -k 2>/dev/null; exit $$status

## Reproductions too slow or too large for the test suite (forks, thread
## limits under a memory limit, interrupt latency, counter boundaries), on at
## most 2 threads and under a time limit.
stress: r-dev-install
	R_LIBS=$(RLIB) timeout 600 $(RSCRIPT) tests/stress/stress.R $(BUILD)/stress-report.txt

## Kernel benchmarks (Google Benchmark), then the end-to-end comparison with the
## peer packages, installed into their own library; the summary goes into README.md.
BENCH_LIB := $(abspath $(BUILD)/bench-lib)
bench: r-install bits-baseline onedim-baseline | deps-system
	cmake -S . -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release -DZELVORA_BENCHMARKS=ON >/dev/null
	cmake --build $(BUILD)/bench -j $(JOBS) --target zelvora_bench
	$(RSCRIPT) bench/install-peers.R $(BENCH_LIB)
	$(BUILD)/bench/zelvora_bench --benchmark_filter='^BM_' --benchmark_min_time=0.05 \
	  --benchmark_out=$(BUILD)/bench/kernels.csv --benchmark_out_format=csv
	$(BUILD)/bench/zelvora_bench --benchmark_filter='^Search/'
	$(BUILD)/bench/zelvora_bench --benchmark_filter='^SearchBits/' \
	  --benchmark_out=$(BUILD)/bench/bits.csv --benchmark_out_format=csv
	R_LIBS=$(RLIB) ZELVORA_BENCH_LIB=$(BENCH_LIB) ZELVORA_BITS_BASELINE=$(BITS_BASELINE) \
	  ZELVORA_BITS_CURRENT=$(abspath $(BUILD)/bench/zelvora_bench) \
	  $(RSCRIPT) bench/bits.R $(BUILD)/bench/bits.csv README.md
	R_LIBS=$(RLIB) ZELVORA_BENCH_LIB=$(BENCH_LIB) $(RSCRIPT) bench/multiclass.R README.md
	R_LIBS=$(RLIB) $(RSCRIPT) bench/classcounts.R README.md
	R_LIBS=$(RLIB) $(RSCRIPT) bench/contention.R README.md
	$(ONEDIM_BENCH)
	R_LIBS=$(RLIB) ZELVORA_BENCH_LIB=$(BENCH_LIB) $(RSCRIPT) bench/compare.R \
	  --out bench/RESULTS.md --kernels $(BUILD)/bench/kernels.csv
	$(RSCRIPT) bench/splice-readme.R bench/RESULTS.md README.md
	R_LIBS=$(RLIB) $(RSCRIPT) bench/longruns.R --out bench/LONGRUNS.md

## The bit-sliced engine's search against the 8-lane engine, the processor's
## limit and praznik, alone (make bench runs it too); writes README.md's section,
## with the engine of BITS_BASELINE_COMMIT beside it.
bench-bits: r-install bits-baseline | deps-system
	cmake -S . -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release -DZELVORA_BENCHMARKS=ON >/dev/null
	cmake --build $(BUILD)/bench -j $(JOBS) --target zelvora_bench
	$(RSCRIPT) bench/install-peers.R $(BENCH_LIB)
	$(BUILD)/bench/zelvora_bench --benchmark_filter='^SearchBits/' \
	  --benchmark_out=$(BUILD)/bench/bits.csv --benchmark_out_format=csv
	R_LIBS=$(RLIB) ZELVORA_BENCH_LIB=$(BENCH_LIB) ZELVORA_BITS_BASELINE=$(BITS_BASELINE) \
	  ZELVORA_BITS_CURRENT=$(abspath $(BUILD)/bench/zelvora_bench) \
	  $(RSCRIPT) bench/bits.R $(BUILD)/bench/bits.csv README.md

## The search benchmark of the bit-sliced engine before its cells were finished in
## vector lanes and its masks ordered by decision (the baseline of the goals that
## README.md's bits section measures), from that commit's sources with the rows
## that bench/bits.R times beside today's engine.
BITS_BASELINE_COMMIT := f148d83^
BITS_BASELINE := $(abspath $(BUILD)/bits-baseline/build/zelvora_bench)
bits-baseline: $(BITS_BASELINE)
$(BITS_BASELINE): bench/baseline-rows.patch | deps-system
	rm -rf $(BUILD)/bits-baseline && mkdir -p $(BUILD)/bits-baseline
	git archive '$(BITS_BASELINE_COMMIT)' | tar -x -C $(BUILD)/bits-baseline
	patch -d $(BUILD)/bits-baseline -p1 < bench/baseline-rows.patch
	cmake -S $(BUILD)/bits-baseline -B $(BUILD)/bits-baseline/build -DCMAKE_BUILD_TYPE=Release \
	  -DZELVORA_BENCHMARKS=ON >/dev/null
	cmake --build $(BUILD)/bits-baseline/build -j $(JOBS) --target zelvora_bench

## One variable at a time against praznik's miScores, alone (make bench runs it
## too), with the R package built from ONEDIM_BASELINE_COMMIT, the build before
## one variable at a time was counted without masks, timed beside it in the same
## run; writes bench/ONEDIM.md.
ONEDIM_BASELINE_COMMIT := 834e0bf^
ONEDIM_BASELINE := $(abspath $(BUILD)/onedim-baseline/rlib)
ONEDIM_BENCH = R_LIBS=$(RLIB) ZELVORA_BENCH_LIB=$(BENCH_LIB) ZELVORA_BASELINE_LIB=$(ONEDIM_BASELINE) \
  ZELVORA_BASELINE_NAME='the build of $(ONEDIM_BASELINE_COMMIT), before one variable at a time was counted without masks,' \
  $(RSCRIPT) bench/onedim.R --out bench/ONEDIM.md
bench-onedim: r-install onedim-baseline | deps-system
	$(RSCRIPT) bench/install-peers.R $(BENCH_LIB)
	$(ONEDIM_BENCH)
onedim-baseline: $(ONEDIM_BASELINE)/zelvora/DESCRIPTION
$(ONEDIM_BASELINE)/zelvora/DESCRIPTION: | deps-r
	rm -rf $(BUILD)/onedim-baseline && mkdir -p $(BUILD)/onedim-baseline/src $(ONEDIM_BASELINE)
	git archive '$(ONEDIM_BASELINE_COMMIT)' | tar -x -C $(BUILD)/onedim-baseline/src
	MAKEFLAGS=-j$(JOBS) $(R) CMD INSTALL --no-multiarch -l $(ONEDIM_BASELINE) $(BUILD)/onedim-baseline/src \
	  >$(BUILD)/onedim-baseline/install.log 2>&1 || { cat $(BUILD)/onedim-baseline/install.log; exit 1; }

## Decisions of 2 to 4 classes against praznik, and the bit-sliced engine against
## the 8-lane one at each class count, alone (make bench runs it too).
bench-multiclass: r-install
	$(RSCRIPT) bench/install-peers.R $(BENCH_LIB)
	R_LIBS=$(RLIB) ZELVORA_BENCH_LIB=$(BENCH_LIB) $(RSCRIPT) bench/multiclass.R README.md

## The bit-sliced engine on a factor of 8 levels among binary cuts against all binary, alone
## (make bench runs it too); ZELVORA_BASELINE_LIB=<library> times another build beside it.
bench-classes: r-install
	R_LIBS=$(RLIB) $(RSCRIPT) bench/classcounts.R README.md

## Peak memory of a wide sparse matrix against the same matrix dense.
bench-sparse: r-install
	R_LIBS=$(RLIB) $(RSCRIPT) bench/sparse.R

## Calibration of the p-values per variable kind, family-wise error, power, cost next to
## the search and selections on real data (about 15 minutes on 4 worker processes); the
## tables go into bench/RELEVANCE.md and README.md, the accuracies into the vignette;
## PARTS=fwer,real runs some parts and replaces only their sections.
bench-relevance: r-install
	$(RSCRIPT) -e '.libPaths(c("$(BENCH_LIB)", .libPaths())); dir.create("$(BENCH_LIB)", FALSE, TRUE); for (p in c("kernlab", "ranger")) if (!requireNamespace(p, quietly = TRUE)) install.packages(p, lib = "$(BENCH_LIB)", repos = "https://cloud.r-project.org")'
	R_LIBS=$(RLIB):$(BENCH_LIB) $(RSCRIPT) bench/relevance.R --threads 3 --workers 4 \
	  --out bench/RELEVANCE.md --readme README.md $(if $(PARTS),--parts $(PARTS))

## A 12-task Slurm job array through the installed template, on a single-node
## Slurm on loopback that it installs (slurm-wlm, munge) and starts as root:
## tasks killed while they run, the array resubmitted, the merged folder
## compared with the unsharded search. A few minutes; not part of .ci/run.
## Slurm's packages are removed again if this target installed them: an
## unconfigured scontrol makes parallelly warn in every R session here.
SLURM_PACKAGES := slurm-wlm munge
SLURM_REMOVE := slurm-wlm slurmctld slurmd slurm-client slurm-wlm-basic-plugins
slurm-test: r-install
	@had=$$(dpkg -s slurm-client >/dev/null 2>&1 && echo yes); \
	$(call apt_install,$(SLURM_PACKAGES)); \
	bash tests/slurm/slurm-test.sh $(RLIB) $(BUILD)/slurm; status=$$?; \
	if [ -z "$$had" ]; then $(SUDO) apt-get remove -y -qq $(SLURM_REMOVE) >/dev/null; fi; \
	exit $$status

## An interactive R session under tmux: the progress bar of a long search, and Ctrl-C.
terminal-check: r-install
	sh tests/terminal/progress-bar.sh $(RLIB)

## The bundled example through the R API; the plot goes to build/interactions.png.
demo: r-install
	ZELVORA_DEMO_PNG=$(abspath $(BUILD))/interactions.png R_LIBS=$(RLIB) $(RSCRIPT) demo/interactions.R

## R CMD check as CRAN runs it, without the incoming checks that need CRAN's
## servers; fails on any ERROR, WARNING or NOTE. The CPU-to-elapsed thresholds
## are CRAN's: tests and examples must use at most 2 threads. Without LaTeX the
## PDF manual is skipped. OMP_THREAD_LIMIT=2 as on CRAN's check machines: the raw
## entry's tests run on the OpenMP runtime's default count. The installed
## library is stripped of its debug information (strip --strip-debug at
## install), so that the installed size counts the code: with R's default -g it
## exceeds 5 MB.
CHECK_MANUAL := $(if $(shell command -v pdflatex 2>/dev/null),,--no-manual)
check: deps-r $(R_CCACHE) | deps-system
	@rm -rf $(BUILD)/check
	$(call copy_sources,$(BUILD)/check/source)
	cd $(BUILD)/check && $(R_BUILD_ENV) $(R) CMD build source >build.log 2>&1 || { cat $(BUILD)/check/build.log; exit 1; }
	cd $(BUILD)/check && _R_CHECK_CRAN_INCOMING_=false _R_CHECK_FORCE_SUGGESTS_=false \
	  _R_CHECK_SYSTEM_CLOCK_=false _R_SHLIB_STRIP_=true R_STRIP_SHARED_LIB="strip --strip-debug" \
	  TZ=$${TZ:-UTC} \
	  _R_CHECK_TEST_TIMING_CPU_TO_ELAPSED_THRESHOLD_=2.5 OMP_THREAD_LIMIT=2 \
	  _R_CHECK_EXAMPLE_TIMING_CPU_TO_ELAPSED_THRESHOLD_=2.5 \
	  $(R_BUILD_ENV) $(R) CMD check --as-cran $(CHECK_MANUAL) zelvora_*.tar.gz
	@log=$(BUILD)/check/zelvora.Rcheck/00check.log; \
	if grep -qE '^Status: .*(ERROR|WARNING|NOTE)|CPU time .* elapsed' $$log; then \
	  echo "R CMD check found problems, see $$log"; exit 1; fi

clean:
	rm -rf $(BUILD) src/*.o src/*/*.o src/*.so
