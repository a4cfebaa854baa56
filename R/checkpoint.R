# Checkpoint folders: the search record, the shard files and the claims that
# let several sessions or batch tasks share one folder.
#
# A folder on shared storage may be written by others, so nothing in it is
# ever deserialized: every file is a plain record of named, typed vectors
# (read with readBin), closed by the MD5 sum of what comes before, and every
# field is checked before a value is used. The search record is created
# exclusively (a hard link, which fails if the name exists), so that two
# searches cannot both take one folder. A shard file names the search it
# belongs to by the MD5 sum of that record.

checkpoint_magic <- charToRaw("ZELVCKPT")
checkpoint_format <- 1L
field_types <- c(double = 1L, integer = 2L, character = 3L)

# A record (a named list of double, integer or character vectors) as bytes.
encode_record <- function(fields) {
  con <- rawConnection(raw(), "wb")
  on.exit(close(con))
  int <- function(x) writeBin(as.integer(x), con, size = 4L, endian = "little")
  string <- function(s) {
    bytes <- charToRaw(enc2utf8(s))
    int(length(bytes))
    writeBin(bytes, con)
  }
  writeBin(checkpoint_magic, con)
  int(checkpoint_format)
  int(length(fields))
  for (name in names(fields)) {
    value <- fields[[name]]
    type <- field_types[[typeof(value)]]
    string(name)
    int(type)
    int(length(value))
    if (type == 1L) writeBin(value, con, size = 8L, endian = "little")
    if (type == 2L) int(value)
    if (type == 3L) for (s in value) string(s)
  }
  body <- rawConnectionValue(con)
  c(body, charToRaw(md5_of(body)))
}

# The record in `bytes`, or a string that says why they are not one.
decode_record <- function(bytes) {
  size <- length(bytes)
  if (size < length(checkpoint_magic) + 8L + 32L ||
      !identical(bytes[seq_along(checkpoint_magic)], checkpoint_magic)) {
    return(if (size == 0L) "is empty" else "is not a zelvora checkpoint file")
  }
  at <- length(checkpoint_magic)
  end <- size - 32L
  take <- function(n) {
    if (n < 0 || n > end - at) stop("truncated")
    chunk <- bytes[at + seq_len(n)]
    at <<- at + n
    chunk
  }
  int <- function(n = 1L) readBin(take(4 * n), "integer", n, size = 4L, endian = "little")
  string <- function() rawToChar(take(int()))
  format <- readBin(bytes[at + 1:4], "integer", 1L, size = 4L, endian = "little")
  if (format != checkpoint_format) {
    return(paste0("is in checkpoint format ", format, "; this version of zelvora reads ",
                  "format ", checkpoint_format))
  }
  if (!identical(bytes[(end + 1):size], charToRaw(md5_of(bytes[seq_len(end)])))) {
    return("is damaged or truncated: its checksum does not match its contents")
  }
  at <- at + 4L
  parsed <- tryCatch({
    fields <- list()
    for (f in seq_len(int())) {
      name <- string()
      type <- int()
      n <- int()
      fields[[name]] <- switch(
        match(type, field_types) %|% 0L + 1L,
        stop("unknown type"),
        readBin(take(8 * n), "double", n, size = 8L, endian = "little"),
        int(n),
        vapply(seq_len(n), function(j) string(), character(1)))
    }
    if (at != end) stop("trailing bytes")
    fields
  }, error = function(e) NULL)
  if (is.null(parsed)) "is malformed: its fields do not add up to its size" else parsed
}

# The MD5 sum of raw bytes, as 32 hexadecimal digits.
md5_of <- function(bytes) {
  file <- tempfile("zelvora-md5")
  on.exit(unlink(file))
  writeBin(bytes, file)
  unname(tools::md5sum(file))
}

# Reads a whole file as bytes, or NULL if it cannot be read.
read_bytes <- function(path) {
  size <- file.size(path)
  if (is.na(size)) return(NULL)
  tryCatch(readBin(path, "raw", size), error = function(e) NULL)
}

# A fingerprint of the installed build: the MD5 sum of the loaded shared
# object, computed once per session. Two builds of one version differ in it.
build_fingerprint <- local({
  known <- NULL
  function() {
    if (is.null(known)) {
      dll <- getLoadedDLLs()[["zelvora"]]
      path <- if (!is.null(dll)) dll[["path"]]
      known <<- if (!is.null(path) && file.exists(path)) unname(tools::md5sum(path)) else
        paste0("version ", utils::packageVersion("zelvora"))
    }
    known
  }
})

# Who runs this process: "host, process id".
process_owner <- function() paste0(Sys.info()[["nodename"]], ", process ", Sys.getpid())

# ------------------------------------------------------------------ files

record_file <- function(folder) file.path(folder, "search.zelvora")
range_file <- function(folder, i, n) {
  file.path(folder, sprintf("shard-%0*d-of-%d.zelvora", nchar(n), i, n))
}
claim_file <- function(folder, i, n) sub("\\.zelvora$", ".claim", range_file(folder, i, n))

# Writes bytes atomically: a temporary file in the same folder, renamed into
# place. Returns NULL, or the reason the write failed.
write_atomically <- function(bytes, path) {
  temporary <- tempfile(".partial-", tmpdir = dirname(path))
  on.exit(unlink(temporary))
  tryCatch({
    con <- file(temporary, "wb")
    on.exit(close(con), add = TRUE, after = FALSE)
    writeBin(bytes, con)
    close(con)
    on.exit(unlink(temporary))
    if (!identical(file.size(temporary), as.numeric(length(bytes)))) stop("short write")
    if (!file.rename(temporary, path)) stop("could not rename the temporary file")
    NULL
  }, error = function(e) conditionMessage(e), warning = function(w) conditionMessage(w))
}

# Creates `path` with `bytes` unless it exists: TRUE if this call created it,
# FALSE if it was there; a failure to write is an error naming the folder.
create_exclusively <- function(bytes, path) {
  if (file.exists(path)) return(FALSE)
  temporary <- tempfile(".partial-", tmpdir = dirname(path))
  on.exit(unlink(temporary))
  written <- tryCatch({
    writeBin(bytes, temporary)
    identical(file.size(temporary), as.numeric(length(bytes)))
  }, error = function(e) FALSE, warning = function(w) FALSE)
  if (!written) {
    fail("cannot write in the checkpoint folder '", dirname(path), "' (read-only, full or ",
         "missing?); give 'checkpoint' a folder this session can write to")
  }
  if (suppressWarnings(file.link(temporary, path))) return(TRUE)
  if (file.exists(path)) return(FALSE)
  fail("cannot create '", path, "': the file system of the checkpoint folder has no hard ",
       "links, which make its records safe to share; use a folder on another file system")
}

# Moves a file that failed its checks aside, into the folder's "rejected"
# folder, and says so; returns nothing.
reject_file <- function(path, why) {
  aside <- file.path(dirname(path), "rejected")
  dir.create(aside, showWarnings = FALSE)
  target <- file.path(aside, paste0(basename(path), format(Sys.time(), ".%Y%m%d-%H%M%OS3")))
  if (!file.rename(path, target)) {
    fail("the checkpoint file '", path, "' ", why, ", and could not be moved aside to '",
         aside, "'; remove it by hand")
  }
  warning("the checkpoint file '", path, "' ", why, "; moved to '", target,
          "' and computed again", call. = FALSE)
}

# ------------------------------------------------------------------ record

# The record of a search: everything its result depends on, and the names a
# merged result needs.
checkpoint_record <- function(prepared, output_type, gain_threshold, shards) {
  p <- prepared$parameters
  list(result = c("per-variable maxima", "tuple report")[output_type + 1L],
       gain_threshold = if (output_type == 1L) as.double(gain_threshold) else double(),
       objects = nrow(prepared$data), variables = ncol(prepared$data),
       data = data_fingerprint(prepared$data, prepared$decision),
       tuple_size = p$tuple_size, thresholds = unname(p$thresholds),
       discretizations = p$discretizations, seed = p$seed, spread = p$spread,
       pseudo_count = p$pseudo_count, reduction = p$reduction,
       focus = as.character(p$focus), engine = p$engine, shards = as.integer(shards),
       build = build_fingerprint(), labels = as.character(prepared$labels),
       decision = as.character(p$decision), omitted = as.integer(p$omitted %|% 0L))
}

# An MD5 sum of the measurements and the decision, the same whether the
# measurements are a dense or a sparse matrix: blocks of columns are summed
# one at a time as the values in them that are not 0 (NA and NaN included)
# with their places, so neither form is made into the other.
data_fingerprint <- function(data, decision) {
  block <- 256L
  blocks <- vapply(seq(1L, ncol(data), by = block), function(first) {
    columns <- data[, first:min(ncol(data), first + block - 1L), drop = FALSE]
    md5_of(serialize(nonzero_values(columns), NULL, version = 3))
  }, character(1))
  md5_of(serialize(list(dim(data), attr(data, "unordered_levels"), attr(data, "missing_class"),
                        blocks, as.integer(decision)), NULL, version = 3))
}

# The values of a matrix that are not 0 (stored zeros of a sparse one left
# out, -0 being 0), column by column, and their places in it (1-based,
# objects fastest), as doubles.
nonzero_values <- function(x) {
  if (is_sparse(x)) {
    kept <- x@x != 0 | is.na(x@x)
    place <- x@i + 1 + nrow(x) * (stored_columns(x) - 1)
    return(list(place = as.double(place[kept]), value = x@x[kept]))
  }
  place <- which(x != 0 | is.na(x))
  list(place = as.double(place), value = as.vector(x[place]))
}

# The record a folder keeps, checked field by field; an error if it is absent
# or not a search record.
read_record <- function(folder) {
  path <- record_file(folder)
  bytes <- read_bytes(path)
  if (is.null(bytes)) fail("'", folder, "' holds no search record ('", path, "')")
  record <- decode_record(bytes)
  if (is.character(record)) {
    fail("the search record '", path, "' ", record, "; the folder cannot be used: delete ",
         "it or give 'checkpoint' another folder")
  }
  expected <- list(result = "character", gain_threshold = "double", objects = "integer",
                   variables = "integer", data = "character", tuple_size = "integer",
                   seed = "double", focus = "character", engine = "character",
                   shards = "integer", build = "character", labels = "character",
                   decision = "character")
  wrong <- names(expected)[!vapply(names(expected), function(f) {
    identical(typeof(record[[f]]), expected[[f]])
  }, logical(1))]
  if (length(wrong) > 0L || length(record$labels) != record$variables[1] %|% -1L) {
    fail("the search record '", path, "' lacks fields or has fields of the wrong type (",
         paste(c(wrong, "labels")[seq_len(max(1L, length(wrong)))], collapse = ", "),
         "); the folder cannot be used: delete it or give 'checkpoint' another folder")
  }
  record
}

# Refuses what must not become a checkpoint folder: the root, a file, a
# folder of shards without their record or of an older format.
check_checkpoint_folder <- function(folder) {
  if (file.exists(folder) && !dir.exists(folder)) {
    fail("'checkpoint' is the file '", folder, "', not a folder; give the path of a folder ",
         "(it is created if missing)")
  }
  parent <- dirname(folder)
  while (!file.exists(parent) && dirname(parent) != parent) parent <- dirname(parent)
  if (file.exists(parent) && !dir.exists(parent)) {
    fail("'checkpoint' cannot be made at '", folder, "': '", parent, "' is a file, not a folder")
  }
  full <- normalizePath(folder, mustWork = FALSE)
  if (identical(dirname(full), full)) {
    fail("'checkpoint' is the root folder '", full, "'; give a folder of its own, as in ",
         "checkpoint = \"run1\"")
  }
  if (dir.exists(folder) && !file.exists(record_file(folder))) {
    if (file.exists(file.path(folder, "search.rds"))) {
      fail("the checkpoint folder '", folder, "' was written by an older version of ",
           "zelvora, whose files this version does not read; use a new folder")
    }
    shards <- list.files(folder, pattern = "^shard-")
    if (length(shards) > 0L) {
      fail("the checkpoint folder '", folder, "' holds shard files (", quoted(shards, 3L),
           ") but no search record, so nothing says which search they belong to; ",
           "use another folder, or delete those files")
    }
  }
}

# Creates the folder with its record, or checks that the record there is
# this search's; returns the record.
open_checkpoint <- function(folder, prepared, output_type, gain_threshold, shards) {
  check_checkpoint_folder(folder)
  record <- checkpoint_record(prepared, output_type, gain_threshold, shards)
  if (!dir.exists(folder) && !dir.create(folder, recursive = TRUE, showWarnings = FALSE) &&
      !dir.exists(folder)) {
    fail("'checkpoint': could not create the folder '", folder, "'")
  }
  if (create_exclusively(encode_record(record), record_file(folder))) return(record)
  kept <- read_record(folder)
  fields <- union(names(record), names(kept))
  differs <- fields[!vapply(fields, function(f) identical(kept[[f]], record[[f]]), logical(1))]
  if (length(differs) > 0L) {
    shown <- vapply(differs, function(f) {
      paste0(f, " ", show_setting(kept[[f]]), " there, ", show_setting(record[[f]]), " here")
    }, character(1))
    fail("the checkpoint folder '", folder, "' holds shards of a different search (",
         paste(shown, collapse = "; "), "); use another folder, delete this one, or ",
         "repeat the search it was made for")
  }
  remove_stale_partials(folder)
  kept
}

show_setting <- function(x) {
  if (is.null(x) || length(x) == 0L) return("none")
  if (is.character(x) && length(x) == 1L && nchar(x) == 32L) return(substr(x, 1, 8))
  shown <- paste(format(utils::head(x, 3L), scientific = FALSE), collapse = ",")
  if (length(x) > 3L) paste0(shown, ",...") else shown
}

# The temporary files of writes that never finished (a killed process):
# those older than a claim may live.
remove_stale_partials <- function(folder) {
  partial <- list.files(folder, pattern = "^\\.partial-", all.files = TRUE, full.names = TRUE)
  old <- partial[difftime(Sys.time(), file.mtime(partial), units = "secs") > claim_lifetime()]
  unlink(old)
}

# The MD5 sum that names a search in its shard files.
record_hash <- function(record) md5_of(encode_record(record))

# The seed that a checkpoint folder's search used, or NULL.
checkpoint_seed <- function(folder) {
  if (is.null(folder) || !file.exists(record_file(folder))) return(NULL)
  read_record(folder)$seed
}

# ------------------------------------------------------------------ shards

# A range's result as a shard file's bytes.
encode_shard <- function(record, i, range, value) {
  head <- list(kind = "shard", search = record_hash(record), build = value$build,
               worker = value$worker, threads = as.integer(value$threads %|% NA_integer_),
               shard = as.integer(i), shards = record$shards,
               first = as.double(range[["first"]]), count = as.double(range[["count"]]))
  result <- value$result
  body <- if (is.numeric(result)) list(gains = as.double(result)) else
    list(variable = as.integer(result$variable), gain = as.double(result$gain),
         members = as.integer(result$members))
  encode_record(c(head, body))
}

# The result that a shard file holds, or a string that says why it is not
# this range's result of this search.
decode_shard <- function(bytes, record, i, range) {
  shard <- decode_record(bytes)
  if (is.character(shard)) return(shard)
  is_one <- function(f, type) identical(typeof(shard[[f]]), type) && length(shard[[f]]) == 1L
  heads <- c(kind = "character", search = "character", build = "character",
             worker = "character", shard = "integer", shards = "integer", first = "double",
             count = "double")
  wrong <- names(heads)[!mapply(is_one, names(heads), heads)]
  if (length(wrong) > 0L || shard$kind != "shard") {
    return(paste0("is not a shard file (field ", quoted(c(wrong, "kind")[1]), ")"))
  }
  if (shard$search != record_hash(record)) {
    return(paste0("belongs to another search (", substr(shard$search, 1, 8),
                  ", not this folder's ", substr(record_hash(record), 1, 8), ")"))
  }
  if (shard$shard != i || shard$shards != record$shards ||
      shard$first != range[["first"]] || shard$count != range[["count"]]) {
    return(paste0("holds shard ", shard$shard, " of ", shard$shards, " (tuples from ",
                  format(shard$first, scientific = FALSE), "), not shard ", i, " of ",
                  record$shards))
  }
  variables <- record$variables
  if (record$result == "per-variable maxima") {
    gains <- shard$gains
    if (!identical(typeof(gains), "double") || length(gains) != variables) {
      return(paste0("holds ", length(gains), " ", typeof(gains), " gains, not ", variables,
                    " doubles"))
    }
    if (!all(is.finite(gains))) return("holds gains that are not finite numbers")
    return(gains)
  }
  rows <- length(shard$gain)
  k <- record$tuple_size
  if (!identical(typeof(shard$variable), "integer") || length(shard$variable) != rows ||
      !identical(typeof(shard$gain), "double") ||
      !identical(typeof(shard$members), "integer") || length(shard$members) != rows * k) {
    return(paste0("holds a tuple report whose columns do not have ", rows, " rows of ", k,
                  " members"))
  }
  indices <- c(shard$variable, shard$members)
  if (anyNA(indices) || any(indices < 1L | indices > variables)) {
    return(paste0("holds variable numbers outside 1 to ", variables))
  }
  if (!all(is.finite(shard$gain)) || any(shard$gain <= record$gain_threshold)) {
    return("holds gains that are not finite numbers above the threshold")
  }
  list(variable = shard$variable, gain = shard$gain,
       members = matrix(shard$members, rows, k))
}

# The result of range i kept in the folder, or NULL when it is absent; a
# file that fails its checks is moved aside with a warning, and is absent.
read_range <- function(folder, record, i, range) {
  path <- range_file(folder, i, record$shards)
  if (!file.exists(path)) return(NULL)
  bytes <- read_bytes(path)
  result <- if (is.null(bytes)) "cannot be read" else decode_shard(bytes, record, i, range)
  if (is.character(result)) {
    reject_file(path, result)
    return(NULL)
  }
  result
}

# Keeps a range's result; NULL, or the reason it could not be written.
write_range <- function(folder, record, i, range, value) {
  write_atomically(encode_shard(record, i, range, value), range_file(folder, i, record$shards))
}

# ------------------------------------------------------------------ claims

# How long a claim lives without a sign of its owner, in seconds.
claim_lifetime <- function() {
  seconds <- getOption("zelvora.claim_lifetime", 600)
  check_number(seconds, "option zelvora.claim_lifetime", lower = 1, upper = Inf)
}

# Claims range i for this process: TRUE if it holds the claim now (a stale
# claim of another owner is taken over), FALSE if another live owner has it.
claim_range <- function(folder, i, n) {
  path <- claim_file(folder, i, n)
  me <- charToRaw(paste0(process_owner(), "\n", format(Sys.time(), "%Y-%m-%d %H:%M:%S %Z"),
                         "\n"))
  if (create_exclusively(me, path)) return(TRUE)
  if (!claim_is_stale(path)) return(FALSE)
  # Moved aside by rename, which only one of several takers can do.
  aside <- tempfile(".stale-", tmpdir = folder)
  if (!file.rename(path, aside)) return(FALSE)
  unlink(aside)
  create_exclusively(me, path)
}

# A claim is stale when its owner has not touched it for a claim's lifetime,
# or when its owner was a process of this machine that is gone.
claim_is_stale <- function(path) {
  age <- difftime(Sys.time(), file.mtime(path), units = "secs")
  if (is.na(age)) return(FALSE)  # released meanwhile: claimable next time
  if (age > claim_lifetime()) return(TRUE)
  owner <- tryCatch(readLines(path, n = 1L, warn = FALSE), error = function(e) "")
  parts <- regmatches(owner, regexec("^(.*), process ([0-9]+)$", owner))[[1]]
  if (length(parts) != 3L || parts[2] != Sys.info()[["nodename"]] ||
      .Platform$OS.type != "unix") {
    return(FALSE)
  }
  pid <- as.integer(parts[3])
  # /proc sees other users' processes too, which kill(pid, 0) cannot signal.
  alive <- if (dir.exists("/proc/self")) dir.exists(file.path("/proc", pid)) else
    isTRUE(tools::pskill(pid, 0L))
  pid != Sys.getpid() && !alive
}

# Shows that the claims are alive; at most once a tenth of their lifetime.
touch_claims <- local({
  last <- 0
  function(paths, force = FALSE) {
    now <- as.numeric(Sys.time())
    if (length(paths) == 0L || (!force && now - last < claim_lifetime() / 10)) return()
    last <<- now
    Sys.setFileTime(paths[file.exists(paths)], Sys.time())
    invisible()
  }
})

release_claims <- function(paths) unlink(paths)

# Who holds the claim of range i, for a message.
claim_owner <- function(folder, i, n) {
  owner <- tryCatch(readLines(claim_file(folder, i, n), n = 1L, warn = FALSE),
                    error = function(e) character())
  if (length(owner) == 0L) "nobody" else gsub("[^[:print:]]", "?", owner)
}
