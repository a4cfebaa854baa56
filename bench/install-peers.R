# Installs the peer packages that the end-to-end benchmark compares against
# into a private library, and prints one line per peer saying which version
# will be measured or why it is skipped.
#
# Usage: Rscript bench/install-peers.R LIBRARY
# The line "PEER name version note" (or "PEER name - reason") goes to stdout
# and is read back by compare.R through LIBRARY/peers.txt.

repos <- "https://cloud.r-project.org"
peers <- c("praznik", "FSelectorRcpp")

args <- commandArgs(trailingOnly = TRUE)
lib <- if (length(args) >= 1) args[[1]] else "build/bench-lib"
dir.create(lib, recursive = TRUE, showWarnings = FALSE)
lib <- normalizePath(lib)
.libPaths(c(lib, .libPaths()))
options(repos = c(CRAN = repos), warn = 1)
ncpus <- max(1L, min(8L, parallel::detectCores()))
rVersion <- getRversion()

say <- function(...) cat("[peers] ", ..., "\n", sep = "")

# The lowest R version a DESCRIPTION's Depends field asks for, or NA.
requiredR <- function(depends) {
  if (is.null(depends) || is.na(depends)) return(NA_character_)
  m <- regmatches(depends, regexpr("R *\\(>= *[0-9.]+\\)", depends))
  if (length(m) == 0) return(NA_character_)
  sub(".*>= *([0-9.]+).*", "\\1", m)
}
fitsR <- function(req) is.na(req) || rVersion >= package_version(req)

# Package names of a DESCRIPTION field such as Imports.
fieldPackages <- function(field) {
  if (is.null(field) || is.na(field)) return(character(0))
  parts <- trimws(strsplit(gsub("\n", " ", field), ",")[[1]])
  parts <- sub("[ (].*$", "", parts)
  setdiff(parts[nzchar(parts)], c("R", rownames(installed.packages(priority = "base"))))
}

# CRAN's index without the R-version filter, so that a version we cannot use
# is still seen (and reported) rather than silently missing.
index <- tryCatch(available.packages(repos = repos, filters = list()),
                  error = function(e) NULL)
if (is.null(index)) say("CRAN's index could not be read; only installed peers are measured")

installed <- function(pkg) {
  ip <- installed.packages(lib.loc = .libPaths())
  if (pkg %in% rownames(ip)) ip[pkg, "Version"] else NA_character_
}

# The file names of CRAN's archived versions of one package, newest first.
archiveFiles <- function(pkg) {
  url <- sprintf("%s/src/contrib/Archive/%s/", repos, pkg)
  page <- tryCatch(suppressWarnings(readLines(url, warn = FALSE)),
                   error = function(e) character(0))
  files <- unique(regmatches(page, regexpr(sprintf("%s_[0-9][0-9.-]*\\.tar\\.gz", pkg),
                                           page)))
  if (length(files) == 0) return(character(0))
  v <- package_version(sub(sprintf("^%s_(.*)\\.tar\\.gz$", pkg), "\\1", files))
  files[order(v, decreasing = TRUE)]
}

# Downloads one source tarball and returns its path, or NULL.
fetch <- function(url, dir) {
  dest <- file.path(dir, basename(url))
  ok <- tryCatch(suppressWarnings(download.file(url, dest, quiet = TRUE, mode = "wb")) == 0,
                 error = function(e) FALSE)
  if (ok && file.exists(dest)) dest else NULL
}

descriptionOf <- function(tarball, pkg) {
  dir <- tempfile()
  utils::untar(tarball, files = file.path(pkg, "DESCRIPTION"), exdir = dir)
  read.dcf(file.path(dir, pkg, "DESCRIPTION"))[1, ]
}

installTarball <- function(tarball) {
  status <- system2(file.path(R.home("bin"), "R"),
                    c("CMD", "INSTALL", "--no-test-load", "-l", shQuote(lib), shQuote(tarball)),
                    stdout = FALSE, stderr = FALSE)
  status == 0
}

# The packages that `pkgs` need and that are not installed yet, from CRAN's
# index, in no particular order; stops naming one that cannot be had.
missingNeeds <- function(pkgs, seen = character(0)) {
  out <- character(0)
  for (p in pkgs) {
    if (p %in% c(seen, out) || !is.na(installed(p))) next
    if (!(p %in% rownames(index))) stop(sprintf("%s is not in CRAN's index", p))
    row <- index[p, ]
    req <- requiredR(row[["Depends"]])
    if (!fitsR(req)) stop(sprintf("%s %s needs R >= %s", p, row[["Version"]], req))
    out <- c(out, p, missingNeeds(needsOf(row), c(seen, out, p)))
  }
  unique(out)
}
needsOf <- function(desc) {
  field <- function(f) if (f %in% names(desc)) desc[[f]] else NA
  unique(c(fieldPackages(field("Depends")), fieldPackages(field("Imports")),
           fieldPackages(field("LinkingTo"))))
}

# Installs a peer (and what it needs) into the private library. Returns
# list(version, note) on success, or list(version = NA, note = reason).
ensure <- function(pkg) {
  have <- installed(pkg)
  if (!is.na(have)) return(list(version = have, note = previousNote(pkg, have)))
  if (is.null(index) || !(pkg %in% rownames(index)))
    return(list(version = NA, note = "not in CRAN's index"))
  row <- index[pkg, ]
  req <- requiredR(row[["Depends"]])
  if (fitsR(req)) {
    todo <- tryCatch(missingNeeds(pkg), error = function(e) conditionMessage(e))
    if (!(pkg %in% todo)) return(list(version = NA, note = todo[[1]]))
    say("installing ", pkg, " ", row[["Version"]], " from CRAN",
        if (length(todo) > 1) paste0(" with ", paste(setdiff(todo, pkg), collapse = ", ")))
    utils::install.packages(todo, lib = lib, repos = repos, dependencies = FALSE,
                            Ncpus = ncpus, quiet = TRUE)
    have <- installed(pkg)
    if (is.na(have))
      return(list(version = NA, note = sprintf("%s %s failed to build", pkg, row[["Version"]])))
    return(list(version = have, note = ""))
  }

  # The newest version needs a newer R: take the newest archived one that fits.
  why <- sprintf("newest %s %s needs R >= %s, this R is %s", pkg, row[["Version"]], req, rVersion)
  say(why, "; looking in CRAN's archive")
  work <- tempfile("archive")
  dir.create(work)
  files <- archiveFiles(pkg)
  for (f in files) {
    tarball <- fetch(sprintf("%s/src/contrib/Archive/%s/%s", repos, pkg, f), work)
    if (is.null(tarball)) next
    desc <- descriptionOf(tarball, pkg)
    if (!fitsR(requiredR(if ("Depends" %in% names(desc)) desc[["Depends"]] else NA))) next
    installNeeds(needsOf(desc))
    say("installing archived ", pkg, " ", desc[["Version"]])
    if (installTarball(tarball))
      return(list(version = installed(pkg), note = sprintf("archived version (%s)", why)))
  }
  if (length(files) == 0) say("CRAN's archive listing for ", pkg, " could not be read")

  # Last resort, only for a package whose one newer-R need is known and small.
  shim <- compatibilityShims[[pkg]]
  if (!is.null(shim)) {
    tarball <- fetch(sprintf("%s/src/contrib/%s_%s.tar.gz", repos, pkg, row[["Version"]]), work)
    if (!is.null(tarball)) {
      installNeeds(needsOf(row))
      built <- shim$apply(tarball, work)
      if (!is.null(built) && installTarball(built))
        return(list(version = installed(pkg),
                    note = sprintf("%s; no archived version reachable, built %s %s with %s",
                                   why, pkg, row[["Version"]], shim$what)))
    }
  }
  list(version = NA, note = why)
}

# What an archived or rebuilt version needs, from CRAN, in one go.
installNeeds <- function(needs) {
  todo <- tryCatch(missingNeeds(needs), error = function(e) character(0))
  if (length(todo) > 0)
    utils::install.packages(todo, lib = lib, repos = repos, dependencies = FALSE,
                            Ncpus = ncpus, quiet = TRUE)
}

# The note recorded when an installed peer was first installed.
previousNote <- function(pkg, version) {
  f <- file.path(lib, "peers.txt")
  if (!file.exists(f)) return("")
  rows <- strsplit(readLines(f), "\t")
  for (r in rows) if (length(r) >= 3 && r[[1]] == pkg && r[[2]] == version) return(r[[3]])
  ""
}

# praznik 12.0 replaced R's isFrame with isDataFrame, which R gained in 4.5.0;
# that rename is the whole of its newer-R need. Mapping the name back lets the
# current source build on an older R without touching what it computes.
compatibilityShims <- list(praznik = list(
  what = "its R requirement lowered and isDataFrame mapped to isFrame",
  apply = function(tarball, work) {
    src <- file.path(work, "src")
    dir.create(src, showWarnings = FALSE)
    utils::untar(tarball, exdir = src)
    root <- file.path(src, "praznik")
    dfile <- file.path(root, "DESCRIPTION")
    d <- readLines(dfile)
    d <- sub("R \\(>= *[0-9.]+\\)", sprintf("R (>= %s)", rVersion), d)
    writeLines(d, dfile)
    mk <- file.path(root, "src", "Makevars")
    writeLines(c("PKG_CPPFLAGS=-DisDataFrame=isFrame", readLines(mk)), mk)
    out <- file.path(work, "praznik-shimmed.tar.gz")
    old <- setwd(src)
    on.exit(setwd(old))
    utils::tar(out, "praznik", compression = "gzip", tar = "internal")
    out
  }))

lines <- character(0)
for (p in peers) {
  r <- tryCatch(ensure(p), error = function(e) list(version = NA, note = conditionMessage(e)))
  if (is.na(r$version)) {
    say("SKIPPED ", p, ": ", r$note)
    lines <- c(lines, sprintf("%s\t-\t%s", p, r$note))
  } else {
    say(p, " ", r$version, " will be measured", if (nzchar(r$note)) paste0(" (", r$note, ")"))
    lines <- c(lines, sprintf("%s\t%s\t%s", p, r$version, r$note))
  }
}
writeLines(lines, file.path(lib, "peers.txt"))
