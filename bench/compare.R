# End-to-end benchmark: zelvora's three implementations against the peer
# packages, on the same data in the same R session, at one thread and at all
# threads, followed by a check that the peers do the same work.
#
# Usage: Rscript bench/compare.R [--out FILE] [--kernels CSV] [--budget SECONDS]
#                                [--threads N] [--quick]
# The package must be installed where R_LIBS points, the peers where
# install-peers.R put them (ZELVORA_BENCH_LIB, default build/bench-lib).
#
# The parent process runs one child process per thread count (OpenMP reads its
# thread count once, from OMP_NUM_THREADS), collects their measurements,
# prints one table per workload and writes FILE (Markdown).

arg <- function(name, default = NULL) {
  a <- commandArgs(trailingOnly = TRUE)
  i <- match(name, a)
  if (is.na(i)) return(default)
  if (i == length(a) || startsWith(a[[i + 1]], "--")) return(TRUE)
  a[[i + 1]]
}
benchLib <- normalizePath(Sys.getenv("ZELVORA_BENCH_LIB", "build/bench-lib"), mustWork = FALSE)
.libPaths(unique(c(benchLib, .libPaths())))
suppressMessages(library(zelvora))

quick <- isTRUE(arg("--quick", FALSE))
cores <- parallel::detectCores()
allThreads <- as.integer(arg("--threads", cores))
lanes <- c(`0` = 1L, `1` = 4L, `2` = 8L)
implName <- c(`0` = "zelvora 0 (scalar)", `1` = "zelvora 1 (4 lanes, AVX)",
              `2` = "zelvora 2 (8 lanes, AVX2)")
seed <- 42L
spread <- 0.5

# ---------------------------------------------------------------- workloads

# Every timed configuration. `grid` rows are what one table shows.
workloads <- function(allThreads) {
  w <- list(
    list(id = "1d", title = "1D",
         objects = 1000L, variables = 10000L, k = 1L, grid = expand.grid(t = 1L, D = c(1L, 32L)),
         peers = c("praznik::miScores", "FSelectorRcpp::information_gain"), threads = "both",
         share = c(one = 0.24, all = 0.18)),
    list(id = "2d", title = "2D",
         objects = 1000L, variables = 1000L, k = 2L,
         grid = expand.grid(t = c(1L, 2L), D = c(1L, 16L)),
         peers = "praznik::icmiMatrix", threads = "both", share = c(one = 0.61, all = 0.24)),
    list(id = "3d", title = "3D",
         objects = 500L, variables = 100L, k = 3L, grid = expand.grid(t = 1L, D = 8L),
         peers = character(0), threads = "both", share = c(one = 0.15, all = 0.05)),
    list(id = "vars", title = "Scaling with the number of variables, 2D, all threads",
         objects = 1000L, variables = c(250L, 500L, 1000L, 2000L), k = 2L,
         grid = expand.grid(t = 1L, D = 16L),
         peers = "praznik::icmiMatrix", threads = "all", share = c(one = 0, all = 0.26)),
    list(id = "disc", title = "Scaling with the number of discretizations, 2D, all threads",
         objects = 1000L, variables = 1000L, k = 2L,
         grid = expand.grid(t = 1L, D = as.integer(2^(0:6))),
         peers = character(0), threads = "all", share = c(one = 0, all = 0.27)))
  if (quick) {
    for (i in seq_along(w)) {
      w[[i]]$variables <- pmax(10L, w[[i]]$variables %/% 20L)
      w[[i]]$grid$D <- pmin(w[[i]]$grid$D, 8L)
      w[[i]]$grid <- unique(w[[i]]$grid)
    }
  }
  w
}

# The data of one workload: uniform measurements; the decision is the
# exclusive-or of variables 1 and 2, flipped for a fifth of the objects, so
# that the searches have a real interaction to find.
makeData <- function(objects, variables) {
  set.seed(objects * 7919 + variables)
  x <- matrix(runif(objects * variables), objects, variables,
              dimnames = list(NULL, sprintf("V%d", seq_len(variables))))
  y <- as.integer((x[, 1] > 0.5) != (x[, 2] > 0.5))
  flip <- runif(objects) < 0.2
  y[flip] <- 1L - y[flip]
  list(x = x, y = y)
}

# ------------------------------------------------------------------ probes

statusKB <- function(field) {
  s <- readLines("/proc/self/status")
  as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", s[startsWith(s, paste0(field, ":"))]))
}
canResetPeak <- function() {
  ok <- tryCatch({ cat("5", file = "/proc/self/clear_refs"); TRUE }, error = function(e) FALSE)
  ok && length(statusKB("VmHWM")) == 1
}

# Busy clock ticks of the whole machine and of this process, so that the
# cores that other processes kept busy during a run can be told apart.
cpuTicks <- function() {
  all <- as.numeric(strsplit(trimws(sub("^cpu", "", readLines("/proc/stat", n = 1))), " +")[[1]])
  self <- strsplit(sub(".*\\) ", "", readLines("/proc/self/stat")), " ")[[1]]
  c(busy = sum(all[1:8]) - all[4] - all[5], self = as.numeric(self[12]) + as.numeric(self[13]))
}
ticksPerSecond <- as.numeric(tryCatch(system("getconf CLK_TCK", intern = TRUE), error = function(e) "100"))

# Runs f once; returns elapsed seconds and the growth of the peak resident set
# over the resident set at the start, in MB (NA where /proc cannot tell).
runOnce <- function(f, peakOk) {
  invisible(gc(FALSE))
  if (peakOk) {
    cat("5", file = "/proc/self/clear_refs")
    base <- statusKB("VmRSS")
  }
  ticks0 <- cpuTicks()
  t0 <- proc.time()[["elapsed"]]
  f()
  elapsed <- proc.time()[["elapsed"]] - t0
  ticks <- cpuTicks() - ticks0
  others <- max(0, (ticks[["busy"]] - ticks[["self"]]) / ticksPerSecond / max(elapsed, 0.01))
  peak <- if (peakOk) (statusKB("VmHWM") - base) / 1024 else NA_real_
  c(seconds = elapsed, peakMB = peak, others = others)
}

# Repetitions: as many as fit, from 5 for short runs down to 1 for long ones.
repsFor <- function(first, left) {
  want <- if (first < 0.5) 5 else if (first < 2) 3 else if (first < 6) 2 else 1
  max(1, min(want, floor(left / max(first, 1e-3))))
}

# ------------------------------------------------------------ the contenders

ourCall <- function(impl, data, k, t, D, spreadValue = spread, pseudo = 0) {
  x <- data$x
  .C("Zelvora", as.integer(impl), 0L, nrow(x), ncol(x), as.integer(k), as.integer(t),
     as.integer(D), seed, as.double(spreadValue), as.double(pseudo), 0L, 0,
     integer(0), 0L, as.double(x), data$y, double(ncol(x)), PACKAGE = "zelvora")[[17]]
}

# The classes of discretization d as a data frame of factors, as the peers
# take them.
classFrame <- function(classes, d, t) {
  n <- dim(classes)[1]
  cols <- lapply(seq_len(dim(classes)[2]), function(v)
    structure(classes[, v, d] + 1L, levels = as.character(0:t), class = "factor"))
  structure(cols, names = sprintf("V%d", seq_along(cols)), row.names = c(NA, -n),
            class = "data.frame")
}

peerCall <- function(peer, frame, yf, threads) {
  switch(peer,
         "praznik::miScores" = praznik::miScores(frame, yf, threads = threads),
         "praznik::icmiMatrix" = praznik::icmiMatrix(frame, yf, threads = threads),
         "FSelectorRcpp::information_gain" =
           FSelectorRcpp::information_gain(x = frame, y = yf, threads = threads)$importance)
}
peerPackage <- function(peer) sub("::.*", "", peer)

peerInfo <- function() {
  f <- file.path(benchLib, "peers.txt")
  rows <- if (file.exists(f)) strsplit(readLines(f), "\t") else list()
  info <- list()
  for (r in rows) info[[r[[1]]]] <- list(version = r[[2]], note = if (length(r) > 2) r[[3]] else "")
  for (p in c("praznik", "FSelectorRcpp")) {
    ok <- requireNamespace(p, quietly = TRUE)
    if (is.null(info[[p]])) info[[p]] <- list(version = if (ok) as.character(packageVersion(p)) else "-", note = "")
    info[[p]]$available <- ok
  }
  info
}

# --------------------------------------------------------------- child side

child <- function(threads, budget, out) {
  Sys.setenv(OMP_NUM_THREADS = threads)
  started <- proc.time()[["elapsed"]]
  deadline <- started + budget
  left <- function() deadline - proc.time()[["elapsed"]]
  # Seconds and units of the last run of each implementation in a workload,
  # to predict whether the next, larger one fits.
  last <- list()
  peakOk <- canResetPeak()
  peers <- peerInfo()
  hasDiscretize <- exists("discretize", envir = asNamespace("zelvora"), inherits = FALSE)
  rows <- list()
  checks <- list()
  note <- function(...) message(sprintf("[T=%d %5.0fs left] ", threads, left()), ...)

  record <- function(...) rows[[length(rows) + 1]] <<- data.frame(..., stringsAsFactors = FALSE)

  # Our implementations on one configuration.
  timeOurs <- function(w, p, data, t, D, cap) {
    for (impl in 0:2) {
      key <- as.character(impl)
      if (left() < 1) {
        record(workload = w$id, variables = p, t = t, D = D, threads = threads,
               method = implName[[key]], impl = impl, reps = 0L, seconds = NA,
               peakMB = NA, others = NA, searchedD = NA, note = "skipped: time budget spent")
        next
      }
      searched <- (D %/% lanes[[key]]) * lanes[[key]]
      units <- choose(p, w$k) * w$objects * max(searched, 1)
      prev <- last[[paste(w$id, key)]]
      # Only along a scaling series is the time close to proportional to the units.
      predicted <- if (is.null(prev) || !(w$id %in% c("vars", "disc"))) 0
                   else prev[["seconds"]] * units / prev[["units"]]
      if (predicted > left()) {
        record(workload = w$id, variables = p, t = t, D = D, threads = threads,
               method = implName[[key]], impl = impl, reps = 0L, seconds = NA,
               peakMB = NA, others = NA, searchedD = searched,
               note = sprintf("skipped: about %.0f s expected, %.0f s of this workload's time left", predicted, max(0, left())))
        next
      }
      runCap <- min(cap, left())
      first <- tryCatch({
        setTimeLimit(elapsed = runCap, transient = TRUE)
        runOnce(function() ourCall(impl, data, w$k, t, D), peakOk)
      }, error = function(e) NULL)
      setTimeLimit(elapsed = Inf)
      if (is.null(first)) note("(an elapsed-time-limit message just above is this cap stopping the run)")
      if (is.null(first)) {
        record(workload = w$id, variables = p, t = t, D = D, threads = threads,
               method = implName[[key]], impl = impl, reps = 0L, seconds = NA,
               peakMB = NA, others = NA, searchedD = searched,
               note = sprintf("stopped after %.0f s", runCap))
        next
      }
      runs <- list(first)
      reps <- repsFor(first[["seconds"]], min(left(), cap) - first[["seconds"]])
      while (length(runs) < reps) runs[[length(runs) + 1]] <- runOnce(function() ourCall(impl, data, w$k, t, D), peakOk)
      m <- do.call(rbind, runs)
      if (searched > 0) last[[paste(w$id, key)]] <<- c(seconds = median(m[, "seconds"]), units = units)
      record(workload = w$id, variables = p, t = t, D = D, threads = threads,
             method = implName[[key]], impl = impl, reps = nrow(m),
             seconds = median(m[, "seconds"]), peakMB = max(m[, "peakMB"]),
             others = mean(m[, "others"]), searchedD = searched,
             note = if (searched == 0) sprintf("fewer than %d discretizations: nothing searched", lanes[[key]]) else "")
      note(sprintf("%s %s p=%d t=%d D=%d: %.3f s x%d", w$id, implName[[key]], p, t, D,
                   median(m[, "seconds"]), nrow(m)))
    }
  }

  # A peer, one call per discretization on the same classes; when the calls
  # would not fit, the first few are timed and the total scaled to D calls.
  timePeer <- function(w, p, peer, classes, yf, t, D, cap) {
    pkg <- peerPackage(peer)
    if (!isTRUE(peers[[pkg]]$available)) {
      record(workload = w$id, variables = p, t = t, D = D, threads = threads,
             method = peer, impl = NA, reps = 0L, seconds = NA, peakMB = NA, others = NA, searchedD = D,
             note = sprintf("skipped: %s not installed (%s)", pkg, peers[[pkg]]$note))
      return(invisible())
    }
    if (left() < 1) {
      record(workload = w$id, variables = p, t = t, D = D, threads = threads,
             method = peer, impl = NA, reps = 0L, seconds = NA, peakMB = NA, others = NA, searchedD = D,
             note = "skipped: time budget spent")
      return(invisible())
    }
    calls <- list()
    spent <- 0
    d <- 0L
    repeat {
      d <- d + 1L
      frame <- classFrame(classes, (d - 1L) %% D + 1L, t)
      r <- runOnce(function() peerCall(peer, frame, yf, threads), peakOk)
      calls[[length(calls) + 1]] <- r
      spent <- spent + r[["seconds"]]
      enough <- if (D == 1) length(calls) >= repsFor(calls[[1]][["seconds"]], min(cap, left()))
                else d >= D || (d >= 2 && spent + r[["seconds"]] > min(cap / 3, left())) ||
                  spent + r[["seconds"]] > min(cap, left())
      if (enough) break
    }
    m <- do.call(rbind, calls)
    timed <- if (D == 1) 1L else nrow(m)
    record(workload = w$id, variables = p, t = t, D = D, threads = threads,
           method = peer, impl = NA, reps = nrow(m),
           seconds = median(m[, "seconds"]) * D, peakMB = max(m[, "peakMB"]),
           others = mean(m[, "others"]), searchedD = D,
           note = if (timed < D) sprintf("%d of %d calls timed, median x %d", timed, D, D) else "")
    note(sprintf("%s %s p=%d t=%d D=%d: %.3f s", w$id, peer, p, t, D, median(m[, "seconds"]) * D))
  }

  # The fairness checks: our per-variable maxima against the peers' scores of
  # the same classes, converted to bits times objects.
  crossCheck <- function() {
    wl <- workloads(allThreads)
    if (!hasDiscretize) {
      checks[[1]] <<- list(name = "2D", status = "NOT RUN", detail = "zelvora::discretize is not available")
      return(invisible())
    }
    d2 <- wl[[2]]
    data <- makeData(d2$objects, d2$variables)
    cls <- zelvora::discretize(data$x, thresholds = 1, discretizations = 1, seed = seed, spread = 0)
    yf <- factor(data$y)
    n <- d2$objects
    # 2D: strictly relative. 1D: most single variables carry almost nothing, and
    # a gain is the difference of two float sums of about N bits each, whose
    # rounding leaves up to ~1e-4 bits: there 1e-3 bits absolute also passes.
    rel <- function(a, b) max(abs(a - b) / pmax(abs(b), 1e-12))
    within1D <- function(a, b) all(abs(a - b) <= pmax(1e-4 * abs(b), 1e-3))
    detail1D <- function(a, b, what) sprintf(
      "max absolute difference %.2g bits, max relative difference %.2g on gains above 0.1 bit, from %s x %d / ln 2 (limit: 1e-4 relative or 1e-3 bits)",
      max(abs(a - b)), max(c(0, (abs(a - b) / abs(b))[abs(b) > 0.1])), what, wide$objects)
    if (isTRUE(peers$praznik$available)) {
      cmi <- praznik::icmiMatrix(classFrame(cls, 1, 1L), yf, threads = threads)
      expect <- apply(cmi, 1, max) * n / log(2)
      for (impl in 0:2) {
        D <- if (impl == 0) 1L else 8L  # spread 0: every discretization is the same cut
        ours <- ourCall(impl, data, 2L, 1L, D, spreadValue = 0, pseudo = 0)
        e <- rel(ours, expect)
        checks[[length(checks) + 1]] <<- list(
          name = sprintf("2D, %s, %d discretization%s", implName[[as.character(impl)]], D, if (D > 1) "s (all the same cut)" else ""),
          status = if (e <= 1e-4) "PASS" else "FAIL",
          detail = sprintf("max relative difference %.2g from max_b praznik::icmiMatrix[a, b] x %d / ln 2", e, n))
      }
      wide <- wl[[1]]
      data1 <- makeData(wide$objects, wide$variables)
      cls1 <- zelvora::discretize(data1$x, thresholds = 1, discretizations = 1, seed = seed, spread = 0)
      frame1 <- classFrame(cls1, 1, 1L)
      ours1 <- ourCall(0L, data1, 1L, 1L, 1L, spreadValue = 0, pseudo = 0)
      mi <- praznik::miScores(frame1, factor(data1$y), threads = threads) * wide$objects / log(2)
      checks[[length(checks) + 1]] <<- list(name = "1D, zelvora 0, 1 discretization",
        status = if (within1D(ours1, mi)) "PASS" else "FAIL",
        detail = detail1D(ours1, mi, "praznik::miScores"))
      if (isTRUE(peers$FSelectorRcpp$available)) {
        ig <- FSelectorRcpp::information_gain(x = frame1, y = factor(data1$y))$importance * wide$objects / log(2)
        checks[[length(checks) + 1]] <<- list(name = "1D, zelvora 0, 1 discretization",
          status = if (within1D(ours1, ig)) "PASS" else "FAIL",
          detail = detail1D(ours1, ig, "FSelectorRcpp::information_gain"))
      }
    } else {
      checks[[1]] <<- list(name = "2D", status = "NOT RUN", detail = "praznik is not installed")
    }
  }

  if (threads == allThreads) crossCheck()
  started <- proc.time()[["elapsed"]]  # the check's time is not the workloads'

  # Per-measurement cap: long runs are not repeated, and a run that could not
  # finish is stopped rather than eat the others' time.
  cap <- max(10, budget / 10)
  spentShare <- 0
  for (w in workloads(allThreads)) {
    if (w$threads == "all" && threads != allThreads) next
    # Each workload may use its share of the budget and what the earlier ones left.
    spentShare <- spentShare + w$share[[if (threads == 1) "one" else "all"]]
    deadline <- started + budget * spentShare
    for (p in w$variables) {
      data <- makeData(w$objects, p)
      yf <- factor(data$y)
      for (t in unique(w$grid$t)) {
        Ds <- w$grid$D[w$grid$t == t]
        usePeers <- length(w$peers) > 0 && hasDiscretize
        classes <- if (usePeers)
          zelvora::discretize(data$x, thresholds = t, discretizations = max(Ds), seed = seed, spread = spread)
        for (D in Ds) {
          timeOurs(w, p, data, t, D, cap)
          for (peer in w$peers) {
            if (usePeers) timePeer(w, p, peer, classes, yf, t, D, cap)
            else record(workload = w$id, variables = p, t = t, D = D, threads = threads,
                        method = peer, impl = NA, reps = 0L, seconds = NA, peakMB = NA,
                        others = NA, searchedD = D, note = "skipped: zelvora::discretize is not available")
          }
        }
        rm(classes)
      }
    }
  }
  saveRDS(list(rows = do.call(rbind, rows), checks = checks, peakOk = peakOk,
               load = readLines("/proc/loadavg")), out)
}

# -------------------------------------------------------------- parent side

fmt <- function(x, digits = 3) ifelse(is.na(x), "-", formatC(x, digits = digits, format = "fg", flag = "#"))
fmtRatio <- function(x) ifelse(is.na(x) | !is.finite(x), "-", sprintf("%.2fx", x))

# Tuples searched per discretization.
tuplesOf <- function(p, k) choose(p, k)

# Threads that can get work at all: a vector implementation has nothing to
# share out below one full lane block.
threadUse <- function(impl, D, threads) {
  if (!is.na(impl) && D %/% lanes[[as.character(impl)]] == 0) return(sprintf("0 of %d (no lane block)", threads))
  sprintf("%d", threads)
}

buildTables <- function(rows, workloadsList, peers) {
  rows$units <- tuplesOf(rows$variables, vapply(rows$workload, function(id)
    Filter(function(w) w$id == id, workloadsList)[[1]]$k, 1L)) *
    vapply(rows$workload, function(id) Filter(function(w) w$id == id, workloadsList)[[1]]$objects, 1L) *
    ifelse(is.na(rows$searchedD), rows$D, rows$searchedD)
  rows$ns <- ifelse(rows$units > 0 & !is.na(rows$searchedD), rows$seconds * 1e9 / rows$units, NA)
  key <- paste(rows$workload, rows$variables, rows$t, rows$D, rows$threads)
  base0 <- rows$seconds[!is.na(rows$impl) & rows$impl == 0]
  names(base0) <- key[!is.na(rows$impl) & rows$impl == 0]
  rows$vsImpl0 <- base0[key] / rows$seconds
  isPeer <- is.na(rows$impl)
  bestPeer <- tapply(rows$seconds[isPeer], key[isPeer], function(s) if (all(is.na(s))) NA else min(s, na.rm = TRUE))
  rows$vsPeer <- bestPeer[key] / rows$seconds
  one <- rows$seconds[rows$threads == 1]
  names(one) <- paste(rows$workload, rows$variables, rows$t, rows$D, rows$method)[rows$threads == 1]
  rows$vsOne <- one[paste(rows$workload, rows$variables, rows$t, rows$D, rows$method)] / rows$seconds
  rows$vsOne[rows$threads == 1] <- NA
  nothing <- !is.na(rows$searchedD) & rows$searchedD == 0
  rows$vsImpl0[nothing] <- NA
  rows$vsPeer[nothing] <- NA
  rows$vsOne[nothing] <- NA
  rows
}

tableText <- function(r) {
  header <- c("method", "threads", "threads with work", "reps", "seconds", "ns/unit", "peak MB",
              "vs zelvora 0", "vs best peer", "vs 1 thread", "thread efficiency", "others' cores", "note")
  eff <- ifelse(r$threads > 1 & !is.na(r$vsOne), sprintf("%.0f%%", 100 * r$vsOne / r$threads), "-")
  body <- cbind(r$method, r$threads, mapply(threadUse, r$impl, r$D, r$threads),
                r$reps, fmt(r$seconds), fmt(r$ns), fmt(r$peakMB, 3), fmtRatio(r$vsImpl0),
                fmtRatio(r$vsPeer), fmtRatio(r$vsOne), eff,
                ifelse(is.na(r$others), "-", sprintf("%.1f", r$others)), r$note)
  lines <- c(paste("|", paste(header, collapse = " | "), "|"),
             paste("|", paste(rep("---", length(header)), collapse = " | "), "|"),
             apply(body, 1, function(b) paste("|", paste(b, collapse = " | "), "|")))
  lines
}

parent <- function() {
  outFile <- arg("--out", "bench/RESULTS.md")
  kernelsCsv <- arg("--kernels", "build/bench/kernels.csv")
  budget <- as.numeric(arg("--budget", Sys.getenv("ZELVORA_BENCH_BUDGET", "570")))
  started <- Sys.time()
  peers <- peerInfo()
  for (p in names(peers)) {
    if (isTRUE(peers[[p]]$available)) {
      cat(sprintf("peer %s %s measured%s\n", p, peers[[p]]$version,
                  if (nzchar(peers[[p]]$note)) paste0(" (", peers[[p]]$note, ")") else ""))
    } else cat(sprintf("peer %s SKIPPED: %s\n", p, peers[[p]]$note))
  }
  threadCounts <- unique(c(1L, allThreads))
  shares <- if (length(threadCounts) == 2) c(0.45, 0.55) else 1
  results <- list()
  self <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
  for (i in seq_along(threadCounts)) {
    th <- threadCounts[[i]]
    rds <- tempfile(fileext = ".rds")
    cat(sprintf("\n== end to end at %d thread%s (budget %.0f s)\n", th, if (th > 1) "s" else "", budget * shares[[i]]))
    status <- system2(file.path(R.home("bin"), "Rscript"),
                      c(self, "--child", th, "--budget", budget * shares[[i]], "--rds", rds,
                        "--threads", allThreads, if (quick) "--quick"),
                      env = c(sprintf("OMP_NUM_THREADS=%d", th),
                              sprintf("ZELVORA_BENCH_LIB=%s", benchLib)))
    if (status != 0 || !file.exists(rds)) stop("the benchmark at ", th, " threads failed")
    results[[i]] <- readRDS(rds)
  }
  rows <- do.call(rbind, lapply(results, `[[`, "rows"))
  checks <- unlist(lapply(results, `[[`, "checks"), recursive = FALSE)
  wl <- workloads(allThreads)
  rows <- buildTables(rows, wl, peers)

  md <- character(0)
  add <- function(...) md <<- c(md, ...)
  cpu <- tryCatch(sub(".*: ", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1]),
                  error = function(e) "unknown")
  machine <- sprintf("%s, %d cores, R %s, %s", cpu, cores, getRversion(), format(started, "%Y-%m-%d"))
  add("# Benchmark results", "",
      sprintf("Produced by `make bench` on %s.", machine), "",
      sprintf("Peers: %s.", paste(vapply(names(peers), function(p)
        if (isTRUE(peers[[p]]$available)) sprintf("%s %s%s", p, peers[[p]]$version,
          if (nzchar(peers[[p]]$note)) sprintf(" (%s)", peers[[p]]$note) else "")
        else sprintf("%s skipped (%s)", p, peers[[p]]$note), ""), collapse = "; ")), "",
      "How to read the tables:", "",
      "- seconds: median wall time of one whole call (zelvora: the `.C` entry, which copies and discretizes the data, then searches; peers: the sum of one call per discretization on the same classes given as factors, whose preparation is not timed).",
      "- reps: repetitions of the whole call (for a peer: the calls timed, one per discretization); the median is shown.",
      "- ns/unit: nanoseconds per (tuple x object x searched discretization); tuples are unordered, so a pair is counted once for every method.",
      if (isTRUE(results[[1]]$peakOk))
        "- peak MB: growth of the process's peak resident set during the call (VmHWM, reset through /proc/self/clear_refs just before it) over the resident set at its start; the largest over the repetitions."
      else "- peak MB: not available (this system does not let a process reset its peak resident set).",
      "- vs zelvora 0, vs best peer, vs 1 thread: that method's time divided into the other's at the same thread count (above 1x: this row is faster).",
      "- threads with work: the vector implementations need at least one full lane block (4 or 8 discretizations) and search nothing below that; thread efficiency: the speed-up over one thread divided by the thread count, so the share of the threads' time that went into the search.",
      "- others' cores: cores that other processes kept busy during the run, on average (machine-wide busy time from /proc/stat less this process's own, over the wall time; mean over the repetitions). A run at all threads while others' cores is well above 0 shared its cores: OpenMP's spinning barriers then wait for descheduled threads, and its time says more about the neighbours than about the code.",
      sprintf("- load average at the end of each thread count's runs: %s.", paste(vapply(results, function(r) r$load, ""), collapse = " / ")),
      "")

  add("## Fairness check", "")
  if (length(checks) == 0) add("Not run.") else
    for (ch in checks) add(sprintf("- **%s**: %s, %s.", ch$status, ch$name, ch$detail))
  add("")
  allPass <- length(checks) > 0 && all(vapply(checks, function(ch) ch$status == "PASS", TRUE))

  summary <- character(0)
  for (w in wl) {
    r <- rows[rows$workload == w$id, ]
    add(sprintf("## %s: %d objects x %s variables, pseudoCount 0%s", w$title, w$objects,
                paste(format(w$variables, big.mark = ","), collapse = " to "),
                if (length(w$peers)) paste0("; peers: ", paste(w$peers, collapse = ", ")) else "; no peer"), "")
    groups <- unique(r[, c("variables", "t", "D")])
    for (g in seq_len(nrow(groups))) {
      s <- r[r$variables == groups$variables[g] & r$t == groups$t[g] & r$D == groups$D[g], ]
      s <- s[order(s$threads, is.na(s$impl), s$impl), ]
      add(sprintf("**%d variables, thresholdCount %d, %d discretization%s** (%s units)",
                  groups$variables[g], groups$t[g], groups$D[g], if (groups$D[g] > 1) "s" else "",
                  format(max(s$units, na.rm = TRUE), big.mark = ",", scientific = FALSE)), "",
          tableText(s), "")
    }
    if (w$id %in% c("1d", "2d", "3d")) {
      for (g in seq_len(nrow(groups))) {
        s <- r[r$variables == groups$variables[g] & r$t == groups$t[g] & r$D == groups$D[g], ]
        cell <- function(th, impl = NULL) {
          z <- s[s$threads == th & (if (is.null(impl)) is.na(s$impl) else (!is.na(s$impl) & s$impl == impl)), ]
          if (nrow(z) == 0 || all(is.na(z$ns))) return("-")
          if (is.null(impl)) { z <- z[which.min(z$seconds), ]; return(sprintf("%s (%s)", fmt(z$ns), sub("::.*", "", z$method))) }
          fmt(z$ns)
        }
        # Our fastest implementation that searched anything, against the fastest peer.
        edge <- function(th) {
          ours <- s[s$threads == th & !is.na(s$impl) & !is.na(s$searchedD) & s$searchedD > 0 & !is.na(s$seconds), ]
          theirs <- s[s$threads == th & is.na(s$impl) & !is.na(s$seconds), ]
          if (nrow(ours) == 0 || nrow(theirs) == 0) return("-")
          fmtRatio(min(theirs$seconds) / min(ours$seconds))
        }
        summary <- c(summary, paste("|", paste(c(
          sprintf("%s t=%d D=%d", toupper(w$id), groups$t[g], groups$D[g]),
          unlist(lapply(threadCounts, function(th) c(cell(th, 0), cell(th, 1), cell(th, 2), cell(th), edge(th))))),
          collapse = " | "), "|"))
      }
    }
  }
  sumHeader <- unlist(lapply(threadCounts, function(th)
    sprintf(c("impl 0, %d thr", "impl 1, %d thr", "impl 2, %d thr", "best peer, %d thr",
              "zelvora's best vs best peer, %d thr"), th)))
  summaryBlock <- c(
    sprintf("Last run of `make bench`: %s.", machine),
    "Nanoseconds per (tuple x object x searched discretization), median wall time of whole calls;",
    "impl 1 and 2 search nothing below 4 and 8 discretizations (shown as -); the ratio is the best peer's",
    "time over zelvora's fastest implementation's (above 1x: zelvora is faster).", "",
    paste("| workload |", paste(sumHeader, collapse = " | "), "|"),
    paste("|", paste(rep("---", length(sumHeader) + 1), collapse = " | "), "|"),
    summary, "",
    sprintf("Fairness check (per-variable maximum against praznik's I(Y; Xa | Xb), %s): %s.",
            "2D, spread 0, pseudoCount 0", if (allPass) "passed" else "NOT passed"),
    "Full tables, kernel timings and method: [bench/RESULTS.md](bench/RESULTS.md).")
  md <- c(md[1:2], "<!-- summary:start -->", summaryBlock, "<!-- summary:end -->", "", md[-(1:2)])

  if (file.exists(kernelsCsv)) add("## Kernels (Google Benchmark, one thread)", "", kernelTable(kernelsCsv), "")

  writeLines(md, outFile)
  cat("\n")
  cat(md, sep = "\n")
  cat(sprintf("\nwritten to %s in %.0f s\n", outFile, as.numeric(difftime(Sys.time(), started, units = "secs"))))
  if (!allPass) {
    cat("\nFAIRNESS CHECK NOT PASSED: the figures above do not compare the same work.\n")
    quit(status = 1)
  }
}

# Nanoseconds per item of every kernel benchmark, one column per object count.
kernelTable <- function(csv) {
  lines <- readLines(csv)
  start <- grep("^name,", lines)[1]
  if (is.na(start)) return("No kernel results.")
  k <- read.csv(text = lines[start:length(lines)], stringsAsFactors = FALSE)
  k <- k[!is.na(k$items_per_second), ]
  k$ns <- 1e9 / k$items_per_second
  parts <- strsplit(gsub("\"", "", k$name), "/")
  k$kernel <- vapply(parts, `[`, "", 1)
  getArg <- function(p, a) { v <- grep(paste0("^", a, ":"), p, value = TRUE); if (length(v)) sub(".*:", "", v) else "" }
  k$objects <- vapply(parts, getArg, "", "objects")
  k$rest <- vapply(parts, function(p) paste(p[-1][!grepl("^objects:", p[-1])], collapse = ", "), "")
  objs <- sort(unique(as.integer(k$objects[nzchar(k$objects)])))
  out <- c("Nanoseconds per item (counter kernels: per cell; counting loop, one-tuple search and discretize: per object).", "",
           paste("| kernel | arguments |", paste(sprintf("%d objects", objs), collapse = " | "), "|"),
           paste("|", paste(rep("---", length(objs) + 2), collapse = " | "), "|"))
  for (g in unique(paste(k$kernel, k$rest, sep = "\r"))) {
    s <- k[paste(k$kernel, k$rest, sep = "\r") == g, ]
    vals <- vapply(objs, function(o) { z <- s$ns[s$objects == as.character(o)]; if (length(z)) fmt(z[1]) else "-" }, "")
    out <- c(out, paste("|", s$kernel[1], "|", gsub(":", " ", s$rest[1]), "|", paste(vals, collapse = " | "), "|"))
  }
  out
}

if (!is.null(arg("--child"))) {
  child(as.integer(arg("--child")), as.numeric(arg("--budget", 300)), arg("--rds"))
} else {
  parent()
}
